#include "storelist/discovery.h"

#include "report/trim_blanks.h"
#include "report/utf8.h"

#include <array>
#include <algorithm>
#include <cstring>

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
