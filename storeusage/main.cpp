// storeusage NAME METRIC: one space figure of one tablespace from the usage
// report. METRIC is used, free, total or pctfree; any other word gives an
// empty line. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/merged_names.h"
#include "report/report_paths.h"
#include "report/report_table.h"

int main(int argc, char **argv) {
  // The report is loaded before the arguments are looked at: a load failure
  // is reported whatever the command line holds.
  const auto Table = report::LoadReport(report::UsageReportPath);
  if (!Table) {
    report::PrintFailure(report::FailureOf(Table.error()));
    return 0;
  }
  if (argc < 3) {
    report::PrintFailure({report::FailureKind::Arguments, {}});
    return 0;
  }
  const report::LookupLine Line = report::UsageLookup(*Table, argv[1], argv[2]);
  if (Line.Failed)
    report::PrintFailure({report::FailureKind::Unusable, Line.Reason});
  else if (report::IsMergedName(*Table, report::UsageNameField, argv[1]))
    report::PrintFailure({report::FailureKind::Unusable,
                          report::MergedNameReason(report::UsageReportPath, argv[1])});
  else
    report::PrintLine({Line.Value});
  return 0;
}
