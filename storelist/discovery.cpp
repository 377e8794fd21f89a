#include "storelist/discovery.h"

#include "report/trim_blanks.h"
#include "report/utf8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace storelist {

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

char *Put(char *Out, std::string_view Text) {
  std::memcpy(Out, Text.data(), Text.size());
  return Out + Text.size();
}

} // namespace

std::size_t ServerList::Size() const {
  return Table->RecordCount() - report::FirstDataRecord;
}

Server ServerList::operator[](std::size_t Index) const {
  return {report::TrimBlanks(Table->Field(report::FirstDataRecord + Index, 0))};
}

Serverslice ServersOf(const report::ReportTable &Table) {
  Serverslice Slice;
  if (Table.RecordCount() > report::FirstDataRecord)
    Slice.Data = ServerList{&Table};
  return Slice;
}

bool TextBuffer::Reserve(std::size_t Extra) {
  if (Block.Size() - Size >= Extra)
    return true;
  return Block.Resize(std::max(Size + Extra, Block.Size() + Block.Size() / 2));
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
    } else if (const std::size_t Length = report::WellFormedLength(Text.substr(I)); Length == 0) {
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

namespace {

constexpr std::size_t QuickSpan = 32;

#ifdef __SSE2__
struct QuickMasks {
  std::uint32_t FieldEnds; // commas and LFs
  std::uint32_t Unusual;   // bytes below U+0020 or from U+007F up, and '"', '\\', '<', '>', '&'
  std::uint32_t Blanks;
};

QuickMasks ClassifySpan(const char *Span) {
  const __m128i Comma = _mm_set1_epi8(',');
  const __m128i LineFeed = _mm_set1_epi8('\n');
  const __m128i Blank = _mm_set1_epi8(' ');
  const __m128i Low = _mm_set1_epi8(0x20);
  const __m128i Delete = _mm_set1_epi8(0x7F);
  const __m128i Quote = _mm_set1_epi8('"');
  const __m128i Solidus = _mm_set1_epi8('\\');
  const __m128i Less = _mm_set1_epi8('<');
  const __m128i Greater = _mm_set1_epi8('>');
  const __m128i Ampersand = _mm_set1_epi8('&');
  __m128i Halves[2];
  std::memcpy(Halves, Span, sizeof Halves);
  std::uint32_t Masks[3][2];
  for (unsigned Half = 0; Half < 2; ++Half) {
    const __m128i Bytes = Halves[Half];
    // A signed compare: bytes from 0x80 up count as below 0x20.
    const __m128i Outside =
        _mm_or_si128(_mm_cmplt_epi8(Bytes, Low), _mm_cmpeq_epi8(Bytes, Delete));
    const __m128i Escaped = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(Bytes, Quote), _mm_cmpeq_epi8(Bytes, Solidus)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Less), _mm_cmpeq_epi8(Bytes, Greater)),
                     _mm_cmpeq_epi8(Bytes, Ampersand)));
    Masks[0][Half] = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Comma), _mm_cmpeq_epi8(Bytes, LineFeed))));
    Masks[1][Half] = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(Outside, Escaped)));
    Masks[2][Half] = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Blank)));
  }
  return {Masks[0][0] | Masks[0][1] << 16, Masks[1][0] | Masks[1][1] << 16,
          Masks[2][0] | Masks[2][1] << 16};
}
#endif

} // namespace

bool ServerList::QuickName(std::size_t Index, std::string_view &Name) const {
#ifdef __SSE2__
  if (!Table->Rewritten.empty())
    return false;
  const std::size_t At = Table->RecordStarts[report::FirstDataRecord + Index];
  if (Table->Bytes.size() - At < QuickSpan)
    return false;
  const QuickMasks Masks = ClassifySpan(Table->Bytes.data() + At);
  if (Masks.FieldEnds == 0)
    return false; // a name field of 32 bytes or more
  const auto End = static_cast<unsigned>(std::countr_zero(Masks.FieldEnds));
  const std::uint32_t Field = (std::uint32_t{1} << End) - 1;
  if ((Masks.Unusual & Field) != 0 || (Masks.Blanks & 1) != 0)
    return false; // white space other than trailing blanks, a quote, an escape
  const std::uint32_t Visible = Field & ~Masks.Blanks;
  const auto Length = static_cast<std::size_t>(Visible == 0 ? 0 : std::bit_width(Visible));
  Name = Table->Bytes.substr(At, Length);
  return true;
#else
  (void)Index;
  (void)Name;
  return false;
#endif
}

std::expected<TextBuffer, std::string> EncodeServerslice(const Serverslice &Slice) {
  // Both keys pass through the escaping unchanged.
  constexpr std::string_view Null = R"({"data":null})";
  constexpr std::string_view Opening = R"({"data":[)";
  constexpr std::string_view ElementOpening = R"({"{#TABLESPACE}":)";
  constexpr std::string_view Closing = "]}";
  const auto OutOfMemory = [] { return std::unexpected(std::string("cannot allocate memory")); };

  TextBuffer Document;
  if (!Slice.Data) {
    if (!Document.Reserve(Null.size()))
      return OutOfMemory();
    Document.Grow(Put(Document.Tail(), Null));
    return Document;
  }
  const std::size_t Count = Slice.Data->Size();
  if (!Document.Reserve(Opening.size() + Count * 32))
    return OutOfMemory();
  Document.Grow(Put(Document.Tail(), Opening));
  for (std::size_t Index = 0; Index < Count; ++Index) {
    std::string_view Name;
    if (Slice.Data->QuickName(Index, Name)) {
      if (!Document.Reserve(1 + ElementOpening.size() + 1 + QuickSpan + 2 + Closing.size()))
        return OutOfMemory();
      char *Out = Document.Tail();
      if (Index != 0)
        *Out++ = ',';
      Out = Put(Out, ElementOpening);
      *Out++ = '"';
      std::memcpy(Out, Name.data(), QuickSpan); // the bytes past the name are overwritten next
      Out += Name.size();
      *Out++ = '"';
      *Out++ = '}';
      Document.Grow(Out);
      continue;
    }
    const Server Element = (*Slice.Data)[Index];
    if (!Document.Reserve(1 + ElementOpening.size() + JsonStringBound(Element.ObjectName.size()) +
                          1 + Closing.size()))
      return OutOfMemory();
    char *Out = Document.Tail();
    if (Index != 0)
      *Out++ = ',';
    Out = Put(Out, ElementOpening);
    Out = AppendJsonString(Out, Element.ObjectName);
    *Out++ = '}';
    Document.Grow(Out);
  }
  Document.Grow(Put(Document.Tail(), Closing));
  return Document;
}

} // namespace storelist
