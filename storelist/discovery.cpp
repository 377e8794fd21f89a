#include "storelist/discovery.h"

#include "report/utf8.h"

#include <array>
#include <cstddef>

namespace storelist {

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

// True for the ASCII bytes that are copied as they stand.
constexpr std::array<bool, 128> PlainAscii = [] {
  std::array<bool, 128> Plain{};
  for (std::size_t Byte = 0x20; Byte < 0x80; ++Byte)
    Plain[Byte] = true;
  for (char Byte : std::string_view("\"\\<>&"))
    Plain[static_cast<unsigned char>(Byte)] = false;
  return Plain;
}();

void AppendAsciiEscape(std::string &Out, unsigned char Byte) {
  switch (Byte) {
  case '"':
    Out += "\\\"";
    return;
  case '\\':
    Out += "\\\\";
    return;
  case '\n':
    Out += "\\n";
    return;
  case '\r':
    Out += "\\r";
    return;
  case '\t':
    Out += "\\t";
    return;
  default:
    Out += "\\u00";
    Out += HexDigits[Byte >> 4];
    Out += HexDigits[Byte & 0xF];
    return;
  }
}

} // namespace

void AppendJsonString(std::string &Out, std::string_view Text) {
  Out += '"';
  std::size_t Plain = 0; // start of the bytes not yet appended
  for (std::size_t I = 0; I < Text.size();) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    if (Byte < 0x80 && PlainAscii[Byte]) {
      ++I;
      continue;
    }
    std::size_t Length = 1;
    std::string_view Escape;
    if (Byte >= 0x80) {
      Length = report::WellFormedLength(Text.substr(I));
      if (Length == 0) {
        Length = 1;
        Escape = "\\ufffd";
      } else if (Text.substr(I, Length) == "\xE2\x80\xA8") {
        Escape = "\\u2028";
      } else if (Text.substr(I, Length) == "\xE2\x80\xA9") {
        Escape = "\\u2029";
      } else {
        I += Length;
        continue;
      }
    }
    Out.append(Text.substr(Plain, I - Plain));
    if (Escape.empty())
      AppendAsciiEscape(Out, Byte);
    else
      Out += Escape;
    I += Length;
    Plain = I;
  }
  Out.append(Text.substr(Plain));
  Out += '"';
}

std::expected<std::string, std::string> EncodeServerslice(const Serverslice &Slice) {
  if (!Slice.Data)
    return std::string(R"({"data":null})");
  // Both keys pass through the escaping unchanged.
  constexpr std::string_view Opening = R"({"data":[)";
  constexpr std::string_view ElementOpening = R"({"{#TABLESPACE}":)";
  std::size_t Size = Opening.size() + 2;
  for (const Server &Element : *Slice.Data)
    Size += ElementOpening.size() + Element.ObjectName.size() + 4;
  std::string Document;
  Document.reserve(Size); // enough unless a name needs escapes
  Document += Opening;
  for (const Server &Element : *Slice.Data) {
    if (&Element != Slice.Data->data())
      Document += ',';
    Document += ElementOpening;
    AppendJsonString(Document, Element.ObjectName);
    Document += '}';
  }
  Document += "]}";
  return Document;
}

} // namespace storelist
