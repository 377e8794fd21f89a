#ifndef REPORT_JSON_TEXT_H
#define REPORT_JSON_TEXT_H

// Writing JSON text: the block a document grows in and the strings in it,
// for the documents of storelist and storesnapshot.

#include "report/large_block.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace report {

// The text of a document, in a block that grows without holding two copies
// of the text.
class TextBuffer {
public:
  // Room for Extra more bytes at Tail(); false when memory is out.
  [[nodiscard]] bool Reserve(std::size_t Extra) {
    return Block.Size() - Size >= Extra || Enlarge(Extra);
  }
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
  [[nodiscard]] bool Enlarge(std::size_t Extra);

  LargeBlock Block;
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

// Copies Text to Out and returns the end of the copy. An empty Text may
// have no data at all, which memcpy must not be given.
inline char *Put(char *Out, std::string_view Text) {
  if (!Text.empty())
    std::memcpy(Out, Text.data(), Text.size());
  return Out + Text.size();
}

} // namespace report

#endif // REPORT_JSON_TEXT_H
