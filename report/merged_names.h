#ifndef REPORT_MERGED_NAMES_H
#define REPORT_MERGED_NAMES_H

// Names that loading made one. Every byte that does not decode is read as
// U+FFFD, so A\xFF and A\xFE in the file are both "A\uFFFD" in the table:
// two tablespaces under one name, which no lookup can tell apart.

#include "report/report_table.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace report {

// The data records, in file order, whose name field (NameField, through
// TrimBlanks) holds the text of an earlier data record's while the two
// differ in the file, quoting aside: listed by name, each would list that
// name once more. Empty, at the cost of one test, when no byte of the table
// failed to decode. Throws std::bad_alloc when memory is out.
[[nodiscard]] std::vector<std::size_t> LaterRecordsOfMergedNames(const ReportTable &Table,
                                                                 std::size_t NameField);

// True when Name is the text of data records whose name fields differ in the
// file: an answer for it would be one of several tablespaces'. Also true
// when memory runs out before it is known.
[[nodiscard]] bool IsMergedName(const ReportTable &Table, std::size_t NameField,
                                std::string_view Name);

} // namespace report

#endif // REPORT_MERGED_NAMES_H
