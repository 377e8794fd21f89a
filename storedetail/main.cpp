// storedetail NAME: the value that the info report holds for a tablespace,
// exactly as the report holds it. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/merged_names.h"
#include "report/report_paths.h"
#include "report/report_table.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    report::PrintFailure({report::FailureKind::Arguments, {}});
    return 0;
  }
  const auto Table = report::LoadReport(report::InfoReportPath);
  if (!Table) {
    report::PrintFailure(report::FailureOf(Table.error()));
    return 0;
  }
  const report::LookupLine Line = report::DetailLookup(*Table, argv[1]);
  if (Line.Failed)
    report::PrintFailure({report::FailureKind::Unusable, Line.Reason});
  else if (report::IsMergedName(*Table, report::InfoNameField, argv[1]))
    report::PrintFailure(
        {report::FailureKind::Unusable, report::MergedNameReason(report::InfoReportPath, argv[1])});
  else
    report::PrintLine({Line.Value});
  return 0;
}
