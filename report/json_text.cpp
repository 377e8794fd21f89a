#include "report/json_text.h"

#include "report/internal/utf8.h"

#include <algorithm>
#include <array>

namespace report {

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

// True for the bytes that are copied as they stand without a look at what
// follows them: ASCII from U+0020 on, less the five that are escaped.
constexpr std::array<bool, 256> PlainBytes = [] {
  std::array<bool, 256> Plain{};
  for (std::size_t Byte = 0x20; Byte < 0x80; ++Byte)
    Plain[Byte] = true;
  for (char Byte : std::string_view("\"\\<>&"))
    Plain[static_cast<unsigned char>(Byte)] = false;
  return Plain;
}();

char ShortEscape(char Byte) {
  switch (Byte) {
  case '\n':
    return 'n';
  case '\r':
    return 'r';
  case '\t':
    return 't';
  default: // quotation mark and reverse solidus stand for themselves
    return Byte;
  }
}

} // namespace

bool TextBuffer::Enlarge(std::size_t Extra) {
  return Block.Resize(std::max(Size + Extra, Block.Size() + Block.Size() / 2));
}

void TextBuffer::Prefault(std::size_t Length) {
  constexpr std::size_t Page = 4096;
  const std::size_t From = std::max(Backed, Size);
  if (Size + Length <= From + Page)
    return; // a page or less: not worth a call
  Block.Prefault(From, Size + Length - From);
  Backed = Size + Length;
}

char *AppendJsonString(char *Out, std::string_view Text) {
  *Out++ = '"';
  // Most names need no escape: find how far that holds and copy it at once.
  std::size_t Plain = 0;
  while (Plain < Text.size() && PlainBytes[static_cast<unsigned char>(Text[Plain])])
    ++Plain;
  Out = Put(Out, Text.substr(0, Plain));
  for (std::size_t I = Plain; I < Text.size();) {
    const char Byte = Text[I];
    const auto Code = static_cast<unsigned char>(Byte);
    if (PlainBytes[Code]) {
      *Out++ = Byte;
      ++I;
    } else if (Byte == '"' || Byte == '\\' || Byte == '\n' || Byte == '\r' || Byte == '\t') {
      *Out++ = '\\';
      *Out++ = ShortEscape(Byte);
      ++I;
    } else if (Code < 0x80) { // the other controls, '<', '>' and '&'
      Out = Put(Out, "\\u00");
      *Out++ = HexDigits[Code >> 4];
      *Out++ = HexDigits[Code & 0xF];
      ++I;
    } else if (const std::size_t Length = WellFormedLength(Text.substr(I)); Length == 0) {
      Out = Put(Out, "\\ufffd");
      ++I;
    } else {
      const std::string_view Character = Text.substr(I, Length);
      if (Character == "\xE2\x80\xA8")
        Out = Put(Out, "\\u2028");
      else if (Character == "\xE2\x80\xA9")
        Out = Put(Out, "\\u2029");
      else
        Out = Put(Out, Character);
      I += Length;
    }
  }
  *Out++ = '"';
  return Out;
}

void AppendJsonString(std::string &Out, std::string_view Text) {
  const std::size_t Old = Out.size();
  Out.resize(Old + JsonStringBound(Text.size()));
  char *End = AppendJsonString(Out.data() + Old, Text);
  Out.resize(static_cast<std::size_t>(End - Out.data()));
}

} // namespace report
