#ifndef REPORT_LOOKUP_H
#define REPORT_LOOKUP_H

// Finding a tablespace among the data records of a report, and the failure
// line of a report too narrow for what is asked of it.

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

// "PATH: WHAT needs N fields per record, the report has M": the reason given
// when a report has too few fields for a query.
[[nodiscard]] std::string NarrowReportReason(std::string_view Path, std::string_view What,
                                             std::size_t Needed, std::size_t Has);

} // namespace report

#endif // REPORT_LOOKUP_H
