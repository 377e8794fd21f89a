#ifndef STORELIST_DISCOVERY_H
#define STORELIST_DISCOVERY_H

// The low-level discovery document: one line of compact JSON that lists every
// tablespace of the usage report as an object holding the macro
// "{#TABLESPACE}", such as
//   {"data":[{"{#TABLESPACE}":"USERS"},{"{#TABLESPACE}":"TEMP"}]}
// and {"data":null} for a report without data records.

#include "report/large_block.h"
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

// The text of the document, in a block that grows without holding two
// copies of the text.
class TextBuffer {
public:
  // Room for Extra more bytes at Tail(); false when memory is out.
  [[nodiscard]] bool Reserve(std::size_t Extra);
  // Has the next Length bytes at Tail() backed by memory in one call, for
  // text about to be written there (LargeBlock::Prefault); bytes asked for
  // before are not asked for again, nor is a page or less.
  void Prefault(std::size_t Length);
  char *Tail() { return Block.Data() + Size; }
  void Grow(char *NewTail) { Size = static_cast<std::size_t>(NewTail - Block.Data()); }
  [[nodiscard]] std::string_view Text() const { return {Block.Data(), Size}; }
  // Puts Byte in the place of the byte at At < Text().size().
  void Replace(std::size_t At, char Byte) { Block.Data()[At] = Byte; }

private:
  report::LargeBlock Block;
  std::size_t Size = 0;
  std::size_t Backed = 0; // bytes before this offset were prefaulted
};

// The most bytes that AppendJsonString writes for a text of Length bytes.
[[nodiscard]] constexpr std::size_t JsonStringBound(std::size_t Length) { return 2 + 6 * Length; }

// Writes Text at Out as a JSON string, quotation marks included, and returns
// the end of what it wrote; Out must have room for JsonStringBound bytes.
// Quotation mark, reverse solidus, LF, CR and tab get their short escapes;
// the other characters below U+0020, '<', '>', '&', U+2028 and U+2029 are
// written as \u00XX or \u202X with lower-case digits; each byte at which no
// well-formed UTF-8 sequence begins is written as \ufffd; every other byte
// is copied.
char *AppendJsonString(char *Out, std::string_view Text);

// The same, appended to Out.
void AppendJsonString(std::string &Out, std::string_view Text);

// The discovery document of Slice, or the reason it cannot be encoded.
[[nodiscard]] std::expected<TextBuffer, std::string> EncodeServerslice(const Serverslice &Slice);

} // namespace storelist

#endif // STORELIST_DISCOVERY_H
