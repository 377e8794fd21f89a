// reportcell REPORT: the first field of the first data record of the report
// /tmp/oracle/REPORT.csv, trimmed. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/report_paths.h"
#include "report/report_table.h"
#include "report/trim_blanks.h"

#include <string>
#include <string_view>

int main(int argc, char **argv) {
  if (argc < 2) {
    report::PrintFailure({report::FailureKind::Arguments, {}});
    return 0;
  }
  const std::string_view Name = argv[1];

  // A report lies directly inside the data directory: a name with a slash
  // could lead out of it, so it names no report and nothing is opened.
  if (Name.find('/') != std::string_view::npos) {
    report::PrintFailure({report::FailureKind::NotOpened, report::SlashInReportNameReason(Name)});
    return 0;
  }

  const std::string Path = report::ReportPath(Name);
  const auto Table = report::LoadReport(Path.c_str());
  if (!Table) {
    report::PrintFailure(report::FailureOf(Table.error(), report::OpenFailureTold::AsNotOpened));
    return 0;
  }
  if (Table->RecordCount() <= report::FirstDataRecord) {
    report::PrintFailure(
        {report::FailureKind::Unusable, report::NoDataRecordReason(Path, Table->RecordCount())});
    return 0;
  }
  report::PrintLine({report::TrimBlanks(Table->Field(report::FirstDataRecord, 0))});
  return 0;
}
