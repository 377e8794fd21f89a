// storesnapshot: what storeusage and storedetail would print for every
// tablespace, from one load of each report, as one line of JSON. Takes no
// arguments; writes one line and exits 0.

#include "report/console.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "storesnapshot/snapshot.h"

int main() {
  const auto Usage = report::LoadReport(report::UsageReportPath);
  const auto Info = report::LoadReport(report::InfoReportPath);
  const auto Document = storesnapshot::EncodeSnapshot(Usage, Info);
  if (!Document) {
    report::PrintLine({report::JsonLabel, Document.error()});
    return 0;
  }
  report::PrintLine({Document->Text()});
  return 0;
}
