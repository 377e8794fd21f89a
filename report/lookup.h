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
// argument of storeusage and storesnapshot), its field, its key in
// storesnapshot's document, which JSON writes as it stands (letters only),
// its column's heading in the report's first record (as the SQL names the
// column) and how the job writes it. Adding a figure is adding its row (and
// its column to the job's SQL); the code that lists the figures, the job's
// checks and its heading records are derived from this table.
inline constexpr std::size_t UsageNameField = 0;
inline constexpr std::string_view UsageNameHeading = "TABLESPACE_NAME";
// How a figure is written: a whole number of bytes, or a percentage with
// two decimals after a '.'.
enum class FigureForm { Bytes, Percent };
struct UsageMetric {
  std::string_view Word;
  std::size_t Field;
  std::string_view Key;
  std::string_view Heading;
  FigureForm Form;
};
inline constexpr std::array<UsageMetric, 4> UsageMetrics = {{
    {"used", 1, "used", "USED", FigureForm::Bytes},
    {"free", 2, "free", "FREE", FigureForm::Bytes},
    {"total", 3, "total", "TOTAL", FigureForm::Bytes},
    {"pctfree", 4, "pctfree", "PCTFREE", FigureForm::Percent},
}};
static_assert([] {
  for (std::size_t Figure = 0; Figure < UsageMetrics.size(); ++Figure) {
    if (UsageMetrics[Figure].Field != UsageNameField + 1 + Figure || // one after another
        UsageMetrics[Figure].Key.empty() || UsageMetrics[Figure].Heading.empty())
      return false;
    for (const char Letter : UsageMetrics[Figure].Heading)
      if (!((Letter >= 'A' && Letter <= 'Z') || Letter == '_'))
        return false;
    for (const char Letter : UsageMetrics[Figure].Key)
      if (!(Letter >= 'a' && Letter <= 'z'))
        return false;
  }
  return true;
}());

// After the figures the job writes the limit that binds each tablespace's
// TOTAL ("maxbytes", "storage" or "pdb", storage::BindingWord) and the
// storage unit that binds it where that is one (else empty): fields the
// figure programs never read. A report the job wrote before them has the
// figures alone.
inline constexpr std::size_t UsageLimitField = UsageNameField + 1 + UsageMetrics.size();
inline constexpr std::size_t UsageUnitField = UsageLimitField + 1;
inline constexpr std::array<std::string_view, 2> UsageLimitHeadings = {"LIMIT", "UNIT"};

// The columns of the info report: field 1 the name, field 2 the value, and
// the headings of its three columns.
inline constexpr std::size_t InfoNameField = 1;
inline constexpr std::size_t InfoValueField = 2;
inline constexpr std::array<std::string_view, 3> InfoHeadings = {"CONTENTS", UsageNameHeading,
                                                                 "STATUS"};
static_assert(InfoNameField < InfoHeadings.size() && InfoValueField < InfoHeadings.size());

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
