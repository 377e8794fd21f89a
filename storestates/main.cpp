// storestates [storage|limits]: every record of the report job's state
// report, /tmp/oracle/databases.csv, as one line of JSON, with the report's
// failure line in a field of its own when it cannot be used. "storage" gives
// the storage report, /tmp/oracle/storage.csv, so; "limits" each tablespace
// of the usage report with the limit that binds its TOTAL. Any other
// argument is ignored. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "storestates/states.h"

#include <string>
#include <string_view>

int main(int argc, char **argv) {
  const std::string_view Part = argc >= 2 ? argv[1] : "";
  std::expected<report::TextBuffer, std::string> Document;
  if (Part == "storage") {
    const std::string Path = report::ReportPath("storage");
    Document = storestates::EncodeStorage(report::LoadReport(Path.c_str()), Path.c_str());
  } else if (Part == "limits") {
    Document = storestates::EncodeLimits(report::LoadReport(report::UsageReportPath));
  } else {
    const std::string Path = report::ReportPath("databases");
    Document = storestates::EncodeStates(report::LoadReport(Path.c_str()), Path.c_str());
  }
  if (!Document)
    report::PrintFailure({report::FailureKind::NotEncoded, Document.error()});
  else
    report::PrintLine({Document->Text()});
  return 0;
}
