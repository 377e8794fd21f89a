#ifndef STORELIST_DISCOVERY_H
#define STORELIST_DISCOVERY_H

// The low-level discovery document: one line of compact JSON that lists every
// tablespace of the usage report as an object holding the macro
// "{#TABLESPACE}", such as
//   {"data":[{"{#TABLESPACE}":"USERS"},{"{#TABLESPACE}":"TEMP"}]}
// and {"data":null} for a report without data records. A name that loading
// made of names that differ only in bytes that do not decode
// (report/merged_names.h) is listed once, where it first appears.

#include "report/json_text.h"
#include "report/kernels.h"
#include "report/report_table.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace storelist {

struct Server {
  std::string_view ObjectName; // "{#TABLESPACE}"
};

// The servers of a discovery, one for each data record of the usage report in
// file order, each made from its record's name field (through TrimBlanks)
// when it is read. The list refers to the table instead of holding a copy of
// every name, so a large report is not copied once more.
struct ServerList {
  const report::ReportTable *Table;

  [[nodiscard]] std::size_t Size() const;
  [[nodiscard]] Server operator[](std::size_t Index) const;
};

// Data is absent while the report has no data record; an absent list is
// written as null, so a list never exists with no elements.
struct Serverslice {
  std::optional<ServerList> Data; // "data"
};

// The servers of a usage report: absent without data records.
[[nodiscard]] Serverslice ServersOf(const report::ReportTable &Table);

// The discovery document of Slice, or the reason it cannot be encoded.
[[nodiscard]] std::expected<report::TextBuffer, std::string>
EncodeServerslice(const Serverslice &Slice);

// The same with the quick loop of the given kernel, which must be one of
// report::SupportedKernels() (the portable kernel has none): for the tests
// and fuzzers that hold every kernel to the same bytes.
[[nodiscard]] std::expected<report::TextBuffer, std::string>
EncodeServersliceWith(const Serverslice &Slice, report::Kernel Loop);

} // namespace storelist

#endif // STORELIST_DISCOVERY_H
