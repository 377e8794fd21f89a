#include "tests/reference/compare.h"

#include "report/failure_lines.h"
#include "report/report_table.h"
#include "tests/reference/reference_parser.h"

namespace reference {

std::string DifferenceFromReference(std::string_view Bytes, report::Kernel Loop) {
  const Table Expected = Parse(Bytes);
  const auto Got = report::ParseReportWith(Bytes, Loop);
  if (!Got) {
    const std::string Reason = report::FormatParseError(Got.error());
    if (Expected.Loaded)
      return "failed, reference loaded: " + Reason;
    if (Reason != Expected.Reason)
      return Reason + " vs " + Expected.Reason;
    return "";
  }
  if (!Expected.Loaded)
    return "loaded, reference failed: " + Expected.Reason;
  if (Got->RecordCount() != Expected.Records.size())
    return "record count " + std::to_string(Got->RecordCount()) + " vs " +
           std::to_string(Expected.Records.size());
  for (std::size_t Record = 0; Record < Got->RecordCount(); ++Record) {
    if (Got->FieldCount() != Expected.Records[Record].size())
      return "field count of record " + std::to_string(Record);
    for (std::size_t Field = 0; Field < Got->FieldCount(); ++Field)
      if (Got->Field(Record, Field) != Expected.Records[Record][Field])
        return "text of record " + std::to_string(Record) + ", field " + std::to_string(Field);
  }
  return "";
}

} // namespace reference
