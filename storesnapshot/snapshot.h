#ifndef STORESNAPSHOT_SNAPSHOT_H
#define STORESNAPSHOT_SNAPSHOT_H

// The snapshot document: everything that storeusage and storedetail would
// print for every tablespace, from one load of each report, as one line of
// compact JSON:
//
//   {"usage":{"USERS":{"used":"512","free":"100","total":"612","pctfree":"16.34"}},
//    "status":{"USERS":"ONLINE"}}
//
// "usage" holds each distinct name of the usage report's data records (the
// name field through TrimBlanks, in the order in which the names first
// appear) with the line that `storeusage NAME WORD` prints for each of the
// four words, less its line feed; "status" holds each distinct name of the
// info report with the line that `storedetail NAME` prints. A lookup that
// fails for a name ("Error: ... needs N fields per record ...") has that
// failure line as its value. A name that is not in a report is not in its
// object: the lookup would print an empty line.
//
// A report that fails for every name, because it cannot be loaded or (the
// info report) has no name field, gives its failure line in "usage_error" or
// "info_error", written just before its object, and the object is empty.
// The two reports never hide each other: a failure of one leaves the other's
// object whole.

#include "report/json_text.h"
#include "report/kernels.h"
#include "report/report_table.h"

#include <expected>
#include <string>

namespace storesnapshot {

using LoadResult = std::expected<report::ReportTable, report::LoadFailure>;

// The document for the two load results, or the reason it cannot be encoded
// (memory ran out).
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeSnapshot(const LoadResult &Usage,
                                                                            const LoadResult &Info);

// One part of the document, for an agent that takes no more than some
// hundred kilobytes from a program and for dependent items that take their
// value with one JSONPath query: a flat object of each name with its figure
// report::UsageMetrics[Figure], {"USERS":"512","TEMP":"0"}, or with its status,
// {"USERS":"ONLINE"}. When the report fails for every name, the object holds
// the failure line alone, under the key " error", which no name can be (a
// trimmed name never begins with a blank):
// {" error":"Error: open /tmp/oracle/storeusage.csv: no such file or directory"}.
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeFigure(const LoadResult &Usage,
                                                                          std::size_t Figure);
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeStatus(const LoadResult &Info);

// The same with the quick loop of the given kernel, which must be one of
// report::SupportedKernels() (the portable kernel has none): for the tests
// and fuzzers that hold every kernel to the same bytes.
[[nodiscard]] std::expected<report::TextBuffer, std::string>
EncodeSnapshotWith(const LoadResult &Usage, const LoadResult &Info, report::Kernel Loop);
[[nodiscard]] std::expected<report::TextBuffer, std::string>
EncodeFigureWith(const LoadResult &Usage, std::size_t Figure, report::Kernel Loop);
[[nodiscard]] std::expected<report::TextBuffer, std::string>
EncodeStatusWith(const LoadResult &Info, report::Kernel Loop);

} // namespace storesnapshot

#endif // STORESNAPSHOT_SNAPSHOT_H
