// storeusage NAME METRIC: one space figure of one tablespace from the usage
// report. METRIC is used, free, total or pctfree; any other word gives an
// empty line. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "report/trim_blanks.h"

#include <array>
#include <string_view>

namespace {

struct Metric {
  std::string_view Word;
  std::size_t Field;
};

constexpr std::array<Metric, 4> Metrics = {{
    {"used", 1},
    {"free", 2},
    {"total", 3},
    {"pctfree", 4},
}};

} // namespace

int main(int argc, char **argv) {
  // The report is loaded before the arguments are looked at: a load failure
  // is reported whatever the command line holds.
  const auto Table = report::LoadReport(report::UsageReportPath);
  if (!Table) {
    report::PrintLine({report::ErrorLabel, Table.error().Reason});
    return 0;
  }
  if (argc < 3) {
    report::PrintLine({report::ArgumentsLabel});
    return 0;
  }
  const std::string_view Name = argv[1];
  const std::string_view Word = argv[2];

  const Metric *Selected = nullptr;
  for (const Metric &Each : Metrics)
    if (Each.Word == Word)
      Selected = &Each;
  if (Selected == nullptr) {
    report::PrintLine({""});
    return 0;
  }

  const auto Record = report::FindLastRecord(*Table, 0, Name);
  if (!Record) {
    report::PrintLine({""});
    return 0;
  }
  if (Selected->Field >= Table->FieldCount()) {
    report::PrintLine({report::ErrorLabel,
                       report::NarrowReportReason(report::UsageReportPath, Selected->Word,
                                                  Selected->Field + 1, Table->FieldCount())});
    return 0;
  }
  report::PrintLine({report::TrimBlanks(Table->Field(*Record, Selected->Field))});
  return 0;
}
