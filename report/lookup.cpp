#include "report/lookup.h"

#include "report/failure_lines.h"
#include "report/report_paths.h"
#include "report/trim_blanks.h"

namespace report {

namespace {

// True when the unquoted field at At starts with a visible ASCII character
// and yet its bytes do not start with Name: its trimmed text starts at that
// character, so it cannot equal Name. Only for fields whose text is their
// bytes.
bool CannotHold(std::string_view Bytes, std::size_t At, std::string_view Name) {
  if (At >= Bytes.size())
    return false;
  const char First = Bytes[At];
  if (!IsVisibleAscii(First) || First == '"' || First == ',')
    return false;
  return Bytes.substr(At, Name.size()) != Name || Name.empty();
}

} // namespace

std::optional<std::size_t> FindLastRecord(const ReportTable &Table, std::size_t NameField,
                                          std::string_view Name) {
  // The whole report has been parsed already, so the last match is found
  // first from the end. The name field of most records can be told apart
  // from Name by its first bytes, before it is scanned and trimmed.
  const bool Quick = NameField == 0 && Table.FieldsAsInFile();
  for (std::size_t Record = Table.RecordCount(); Record > FirstDataRecord;) {
    --Record;
    if (Quick && CannotHold(Table.FileBytes(), Table.RecordStart(Record), Name))
      continue;
    if (TrimBlanks(Table.Field(Record, NameField)) == Name)
      return Record;
  }
  return std::nullopt;
}

std::string NarrowUsageReason(const UsageMetric &Metric, std::size_t Has) {
  return NarrowReportReason(UsageReportPath, Metric.Word, Metric.Field + 1, Has);
}

std::string NarrowInfoNameReason(std::size_t Has) {
  return NarrowReportReason(InfoReportPath, "the tablespace name", InfoNameField + 1, Has);
}

std::string NarrowInfoValueReason(std::size_t Has) {
  return NarrowReportReason(InfoReportPath, "the value", InfoValueField + 1, Has);
}

LookupLine UsageLookup(const ReportTable &Usage, std::string_view Name, std::string_view Word) {
  const UsageMetric *Selected = nullptr;
  for (const UsageMetric &Each : UsageMetrics)
    if (Each.Word == Word)
      Selected = &Each;
  if (Selected == nullptr)
    return {};
  const auto Record = FindLastRecord(Usage, UsageNameField, Name);
  if (!Record)
    return {};
  if (Selected->Field >= Usage.FieldCount())
    return {{}, NarrowUsageReason(*Selected, Usage.FieldCount()), true};
  return {TrimBlanks(Usage.Field(*Record, Selected->Field)), {}, false};
}

LookupLine DetailLookup(const ReportTable &Info, std::string_view Name) {
  if (Info.RecordCount() <= FirstDataRecord)
    return {};
  if (InfoNameField >= Info.FieldCount())
    return {{}, NarrowInfoNameReason(Info.FieldCount()), true};
  const auto Record = FindLastRecord(Info, InfoNameField, Name);
  if (!Record)
    return {};
  if (InfoValueField >= Info.FieldCount())
    return {{}, NarrowInfoValueReason(Info.FieldCount()), true};
  // The value is taken as loaded: white space at its ends stays.
  return {Info.Field(*Record, InfoValueField), {}, false};
}

} // namespace report
