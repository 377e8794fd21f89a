// storedetail NAME: the value that the info report holds for a tablespace,
// exactly as the report holds it. Writes one line and exits 0.

#include "report/console.h"
#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/report_paths.h"
#include "report/report_table.h"

#include <string_view>

namespace {

constexpr std::size_t NameField = 1;
constexpr std::size_t ValueField = 2;

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    report::PrintLine({report::ArgumentsLabel});
    return 0;
  }
  const std::string_view Name = argv[1];

  const auto Table = report::LoadReport(report::InfoReportPath);
  if (!Table) {
    report::PrintLine({report::ErrorLabel, Table.error().Reason});
    return 0;
  }
  // The line for a report too narrow to hold Field (numbered from 0).
  const auto Narrow = [&](std::string_view What, std::size_t Field) {
    report::PrintLine({report::ErrorLabel,
                       report::NarrowReportReason(report::InfoReportPath, What, Field + 1,
                                                  Table->FieldCount())});
  };
  if (Table->RecordCount() <= report::FirstDataRecord) {
    report::PrintLine({""});
    return 0;
  }
  if (NameField >= Table->FieldCount()) {
    Narrow("the tablespace name", NameField);
    return 0;
  }

  const auto Record = report::FindLastRecord(*Table, NameField, Name);
  if (!Record) {
    report::PrintLine({""});
    return 0;
  }
  if (ValueField >= Table->FieldCount()) {
    Narrow("the value", ValueField);
    return 0;
  }
  // The value is written as loaded: white space at its ends stays.
  report::PrintLine({Table->Field(*Record, ValueField)});
  return 0;
}
