#ifndef REPORT_LOOKUP_H
#define REPORT_LOOKUP_H

// Finding a tablespace among the data records of a report, and the lines of
// the two lookups: what storeusage and storedetail print for a name on a
// loaded report.

#include "report/report_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// The last data record (record 2 onward, in file order) whose name field,
// through TrimBlanks, holds exactly the bytes of Name. Name is not trimmed
// and case matters; when several records match, the last one wins.
// Requires NameField < Table.FieldCount().
[[nodiscard]] std::optional<std::size_t>
FindLastRecord(const ReportTable &Table, std::size_t NameField, std::string_view Name);

// The columns of the usage report: field 0 the name, then one field per
// figure. The one table of the figures: each figure's metric word (the
// argument of storeusage and storesnapshot), its field, and its key in
// storesnapshot's document, which JSON writes as it stands (letters only).
// Adding a figure is adding its row (and its column to the job's SQL); the
// code that lists the figures is derived from this table.
inline constexpr std::size_t UsageNameField = 0;
struct UsageMetric {
  std::string_view Word;
  std::size_t Field;
  std::string_view Key;
};
inline constexpr std::array<UsageMetric, 4> UsageMetrics = {{
    {"used", 1, "used"},
    {"free", 2, "free"},
    {"total", 3, "total"},
    {"pctfree", 4, "pctfree"},
}};
static_assert([] {
  for (std::size_t Figure = 0; Figure < UsageMetrics.size(); ++Figure) {
    if (UsageMetrics[Figure].Field != UsageNameField + 1 + Figure || // one after another
        UsageMetrics[Figure].Key.empty())
      return false;
    for (const char Letter : UsageMetrics[Figure].Key)
      if (!(Letter >= 'a' && Letter <= 'z'))
        return false;
  }
  return true;
}());

// The columns of the info report: field 1 the name, field 2 the value.
inline constexpr std::size_t InfoNameField = 1;
inline constexpr std::size_t InfoValueField = 2;

// The answer of a lookup on a loaded report: a value, which points into the
// table, or the reason of an "Error:" line.
struct LookupLine {
  std::string_view Value;
  std::string Reason;
  bool Failed = false;
};

// What storeusage NAME WORD prints once the usage report has loaded: the
// trimmed figure of the last record named Name; empty for a name that is not
// in the report or a word that is none of UsageMetrics; a failure when the
// matching record lacks the figure's field.
[[nodiscard]] LookupLine UsageLookup(const ReportTable &Usage, std::string_view Name,
                                     std::string_view Word);

// What storedetail NAME prints once the info report has loaded: the value
// field of the last record named Name, as loaded; empty for a report without
// data records or a name it does not hold; a failure when the report has no
// name field, or when the matching record lacks the value field.
[[nodiscard]] LookupLine DetailLookup(const ReportTable &Info, std::string_view Name);

// The reasons of those failures, the same for every name.
[[nodiscard]] std::string NarrowUsageReason(const UsageMetric &Metric, std::size_t Has);
[[nodiscard]] std::string NarrowInfoNameReason(std::size_t Has);
[[nodiscard]] std::string NarrowInfoValueReason(std::size_t Has);

} // namespace report

#endif // REPORT_LOOKUP_H
