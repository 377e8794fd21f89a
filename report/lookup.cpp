#include "report/lookup.h"

#include "report/trim_blanks.h"

namespace report {

std::optional<std::size_t> FindLastRecord(const ReportTable &Table, std::size_t NameField,
                                          std::string_view Name) {
  // The whole report has been parsed already, so the last match is found
  // first from the end.
  for (std::size_t Record = Table.RecordCount(); Record > FirstDataRecord;) {
    --Record;
    if (TrimBlanks(Table.Field(Record, NameField)) == Name)
      return Record;
  }
  return std::nullopt;
}

std::string NarrowReportReason(std::string_view Path, std::string_view What, std::size_t Needed,
                               std::size_t Has) {
  std::string Reason(Path);
  Reason += ": ";
  Reason += What;
  Reason += " needs ";
  Reason += std::to_string(Needed);
  Reason += " fields per record, the report has ";
  Reason += std::to_string(Has);
  return Reason;
}

} // namespace report
