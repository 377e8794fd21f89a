// storestates: every record of the report job's state report,
// /tmp/oracle/databases.csv, as one line of JSON, with the report's failure
// line in a field of its own when it cannot be used. Arguments are ignored.
// Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "storestates/states.h"

#include <string>

int main() {
  const std::string Path = report::ReportPath("databases");
  const auto Document = storestates::EncodeStates(report::LoadReport(Path.c_str()), Path.c_str());
  if (!Document)
    report::PrintFailure({report::FailureKind::NotEncoded, Document.error()});
  else
    report::PrintLine({Document->Text()});
  return 0;
}
