#ifndef REPORT_LOOKUP_H
#define REPORT_LOOKUP_H

// Finding a tablespace among the data records of a report.

#include "report/report_table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// The last data record (record 2 onward, in file order) whose name field,
// through TrimBlanks, holds exactly the bytes of Name. Name is not trimmed
// and case matters; when several records match, the last one wins.
// Requires NameField < Table.FieldCount().
[[nodiscard]] std::optional<std::size_t> FindLastRecord(const ReportTable &Table,
                                                        std::size_t NameField,
                                                        std::string_view Name);

} // namespace report

#endif // REPORT_LOOKUP_H
