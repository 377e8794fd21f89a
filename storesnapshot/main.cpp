// storesnapshot [PART]: what storeusage and storedetail would print for every
// tablespace, from one load of each report, as one line of JSON. PART, one
// of the metric words or "status", gives that part alone as a flat object of
// names and values, and only its report is read; any other argument is
// ignored. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "storesnapshot/snapshot.h"

#include <string_view>

namespace {

void Print(const std::expected<report::TextBuffer, std::string> &Document) {
  if (!Document)
    report::PrintFailure({report::FailureKind::NotEncoded, Document.error()});
  else
    report::PrintLine({Document->Text()});
}

} // namespace

int main(int argc, char **argv) {
  const std::string_view Part = argc >= 2 ? argv[1] : "";
  if (Part == "status") {
    Print(storesnapshot::EncodeStatus(report::LoadReport(report::InfoReportPath)));
    return 0;
  }
  for (std::size_t Figure = 0; Figure < report::UsageMetrics.size(); ++Figure)
    if (Part == report::UsageMetrics[Figure].Word) {
      Print(storesnapshot::EncodeFigure(report::LoadReport(report::UsageReportPath), Figure));
      return 0;
    }
  const auto Usage = report::LoadReport(report::UsageReportPath);
  const auto Info = report::LoadReport(report::InfoReportPath);
  Print(storesnapshot::EncodeSnapshot(Usage, Info));
  return 0;
}
