#ifndef STORELIST_QUICK_ELEMENTS_H
#define STORELIST_QUICK_ELEMENTS_H

// The quick path of the discovery document. Most usage reports name their
// tablespaces in plain ASCII, unquoted, padded with blanks and shorter than
// 32 bytes; for such a record the 32 bytes at its start tell the name at
// once: the bytes before the first comma, less the blanks at their end, and
// those bytes need no escape. The loop below writes the elements of records
// like that one after another and stops at the first record that is not, which
// then takes the full path (TrimBlanks and AppendJsonString).
//
// Each file that includes this gets its own copy of the loop, compiled for
// its own instruction set; nothing here may be an inline function with
// external linkage, or the linker could hand one copy to every caller.

#include "report/quick_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace storelist {

// What comes before each name: the comma after the element before it (the
// first element's comma becomes the opening bracket of the list), the
// object's opening brace, the key and the name's quotation mark.
inline constexpr std::string_view ElementOpening = R"(,{"{#TABLESPACE}":")";

using report::QuickMasks;
using report::QuickSpan;

// The room one quick element needs at the end of the document: it copies
// all QuickSpan bytes after its opening, then overwrites those past the name.
inline constexpr std::size_t QuickElementRoom = ElementOpening.size() + QuickSpan + 2;

namespace {

// Writes at Out the elements of the records that start at the offsets of
// Starts in Bytes, while each record's name is quick and the record starts at
// or before Limit (so that QuickSpan bytes are there to read). Advances Out
// past what it wrote, which needs QuickElementRoom bytes of room for each
// element, and gives the number of elements written.
template <typename Isa>
[[gnu::always_inline]] inline std::size_t WriteQuickElements(const char *Bytes,
                                                             std::span<const std::size_t> Starts,
                                                             std::size_t Limit, char *&Out) {
  char *Tail = Out;
  std::size_t Done = 0;
  for (; Done < Starts.size(); ++Done) {
    const std::size_t At = Starts[Done];
    if (At > Limit)
      break;
    const QuickMasks Masks = Isa::Classify(Bytes + At);
    if (Masks.Commas == 0)
      break; // a name field of QuickSpan bytes or more
    const std::uint32_t Field = (Masks.Commas - 1) & ~Masks.Commas; // the bytes before the comma
    if (((Masks.Unusual & Field) | (Masks.Blanks & 1)) != 0)
      break; // something to escape or decode, a line end, or blanks to trim at the start
    const std::uint32_t Visible = Field & ~Masks.Blanks;
    const std::size_t Length =
        Visible == 0 ? 0 : 32 - static_cast<std::size_t>(__builtin_clz(Visible));
    std::memcpy(Tail, ElementOpening.data(), ElementOpening.size());
    std::memcpy(Tail + ElementOpening.size(), Bytes + At, QuickSpan);
    Tail += ElementOpening.size() + Length;
    std::memcpy(Tail, "\"}", 2);
    Tail += 2;
  }
  Out = Tail;
  return Done;
}

} // namespace
} // namespace storelist

#endif // STORELIST_QUICK_ELEMENTS_H
