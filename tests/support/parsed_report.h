#ifndef TESTS_SUPPORT_PARSED_REPORT_H
#define TESTS_SUPPORT_PARSED_REPORT_H

// A report given as bytes, as the documents take a loaded one: its table, or
// the load failure that a report which does not parse would be.

#include "report/failure_lines.h"
#include "report/report_table.h"

#include <deque>
#include <expected>
#include <string>
#include <string_view>

namespace parsed_report {

using Loaded = std::expected<report::ReportTable, report::LoadFailure>;

// The table points into Bytes: the caller keeps them.
inline Loaded Load(std::string_view Bytes) {
  auto Table = report::ParseReport(Bytes);
  if (!Table)
    return std::unexpected(report::LoadFailure{report::LoadFailureKind::Parse,
                                               report::FormatParseError(Table.error())});
  return std::move(*Table);
}

// The same, the bytes kept here to the end of the test.
inline Loaded Parsed(std::string Bytes) {
  static std::deque<std::string> Kept;
  return Load(Kept.emplace_back(std::move(Bytes)));
}

} // namespace parsed_report

#endif // TESTS_SUPPORT_PARSED_REPORT_H
