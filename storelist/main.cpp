// storelist: the tablespaces of the usage report as a low-level discovery
// document. Takes no arguments; writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "storelist/discovery.h"

int main() {
  const auto Table = report::LoadReport(report::UsageReportPath);
  if (!Table) {
    report::PrintFailure(report::FailureOf(Table.error()));
    return 0;
  }

  const auto Document = storelist::EncodeServerslice(storelist::ServersOf(*Table));
  if (!Document) {
    report::PrintFailure({report::FailureKind::NotEncoded, Document.error()});
    report::PrintLine({""});
    return 0;
  }
  report::PrintLine({Document->Text()});
  return 0;
}
