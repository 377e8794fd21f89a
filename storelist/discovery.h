#ifndef STORELIST_DISCOVERY_H
#define STORELIST_DISCOVERY_H

// The low-level discovery document: one line of compact JSON that lists every
// tablespace of the usage report as an object holding the macro
// "{#TABLESPACE}", such as
//   {"data":[{"{#TABLESPACE}":"USERS"},{"{#TABLESPACE}":"TEMP"}]}
// and {"data":null} for a report without data records.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storelist {

struct Server {
  std::string_view ObjectName; // "{#TABLESPACE}"
};

// Data is absent until its first element is appended; an absent list is
// written as null, so a list never exists with no elements.
struct Serverslice {
  std::optional<std::vector<Server>> Data; // "data"
};

// Appends Text to Out as a JSON string, quotation marks included. Quotation
// mark, reverse solidus, LF, CR and tab get their short escapes; the other
// characters below U+0020, '<', '>', '&', U+2028 and U+2029 are written as
// \u00XX or \u202X with lower-case digits; each byte at which no well-formed
// UTF-8 sequence begins is written as \ufffd; everything else is copied.
void AppendJsonString(std::string &Out, std::string_view Text);

// The discovery document of Slice, or the reason it cannot be encoded.
[[nodiscard]] std::expected<std::string, std::string> EncodeServerslice(const Serverslice &Slice);

} // namespace storelist

#endif // STORELIST_DISCOVERY_H
