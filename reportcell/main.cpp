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
    report::PrintLine({report::ArgumentsLabel});
    return 0;
  }
  const std::string_view Name = argv[1];

  // A report lies directly inside the data directory: a name with a slash
  // could lead out of it, so it names no report and nothing is opened.
  if (Name.find('/') != std::string_view::npos) {
    report::PrintLine({report::OpenLabel, report::SlashInReportNameReason(Name)});
    return 0;
  }

  const std::string Path = report::ReportPath(Name);
  const auto Table = report::LoadReport(Path.c_str());
  if (!Table) {
    const bool Opened = Table.error().Kind != report::LoadFailureKind::Open;
    report::PrintLine({Opened ? report::ErrorLabel : report::OpenLabel, Table.error().Reason});
    return 0;
  }
  if (Table->RecordCount() <= report::FirstDataRecord) {
    report::PrintLine({report::ErrorLabel, report::NoDataRecordReason(Path, Table->RecordCount())});
    return 0;
  }
  report::PrintLine({report::TrimBlanks(Table->Field(report::FirstDataRecord, 0))});
  return 0;
}
