#include "storelist/discovery.h"

#include "report/failure_lines.h"
#include "report/kernels.h"
#include "report/trim_blanks.h"
#include "report/utf8.h"
#include "storelist/quick_elements.h"
#include "storelist/quick_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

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

std::size_t ServerList::Size() const { return Table->RecordCount() - report::FirstDataRecord; }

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

using QuickWriter = std::size_t (*)(const char *, std::span<const std::size_t>, std::size_t,
                                    char *&);

// The quick loop of each kernel; the portable kernel has none, and takes the
// full path for every element.
constexpr report::PerKernel<QuickWriter> QuickWriters = {
    nullptr,
    REPORT_X86_KERNEL(WriteQuickElementsSse2),
    REPORT_X86_KERNEL(WriteQuickElementsAvx2),
};

// Elements written by one call of the quick loop, so that the room it needs
// is asked for in one piece.
constexpr std::size_t FirstQuickBatch = 64;
constexpr std::size_t QuickBatch = 1024;

} // namespace

std::expected<TextBuffer, std::string> EncodeServersliceWith(const Serverslice &Slice,
                                                             report::Kernel Loop) {
  // Both keys pass through the escaping unchanged.
  constexpr std::string_view Null = R"({"data":null})";
  constexpr std::string_view Opening = R"({"data":)"; // '[' takes the place of the first comma
  constexpr std::string_view Closing = "]}";
  const auto OutOfMemory = [] { return std::unexpected(std::string(report::OutOfMemoryReason)); };

  TextBuffer Document;
  if (!Slice.Data) {
    if (!Document.Reserve(Null.size()))
      return OutOfMemory();
    Document.Grow(Put(Document.Tail(), Null));
    return Document;
  }
  const report::ReportTable &Table = *Slice.Data->Table;
  const std::size_t Count = Slice.Data->Size();
  if (!Document.Reserve(Opening.size() + Count * QuickElementRoom + Closing.size()))
    return OutOfMemory();
  Document.Grow(Put(Document.Tail(), Opening));
  const std::string_view Bytes = Table.FileBytes();
  const QuickWriter Quick =
      Bytes.size() >= QuickSpan ? report::ForKernel(QuickWriters, Loop) : nullptr;
  const std::size_t Limit = Bytes.size() - QuickSpan;
  for (std::size_t Index = 0; Index < Count;) {
    if (Quick != nullptr) {
      const std::span<const std::size_t> Run =
          Table.RecordStartsFrom(report::FirstDataRecord + Index);
      // The first batch is short: the elements it writes tell how much room
      // the others will take, which is then backed by memory in one call.
      const std::span<const std::size_t> Batch =
          Run.first(std::min(Run.size(), Index == 0 ? FirstQuickBatch : QuickBatch));
      if (!Document.Reserve(Batch.size() * QuickElementRoom))
        return OutOfMemory();
      if (Index != 0)
        Document.Prefault((Count - Index) *
                          ((Document.Text().size() - Opening.size()) / Index + 1));
      char *Out = Document.Tail();
      const std::size_t Done = Quick(Bytes.data(), Batch, Limit, Out);
      Document.Grow(Out);
      Index += Done;
      if (Done == Batch.size())
        continue;
    }
    const std::string_view Name = (*Slice.Data)[Index].ObjectName;
    const std::string_view Opens = ElementOpening.substr(0, ElementOpening.size() - 1);
    if (!Document.Reserve(Opens.size() + JsonStringBound(Name.size()) + 1))
      return OutOfMemory();
    char *Out = Put(Document.Tail(), Opens);
    Out = AppendJsonString(Out, Name);
    *Out++ = '}';
    Document.Grow(Out);
    ++Index;
  }
  if (!Document.Reserve(Closing.size()))
    return OutOfMemory();
  Document.Grow(Put(Document.Tail(), Closing));
  Document.Replace(Opening.size(), '[');
  return Document;
}

std::expected<TextBuffer, std::string> EncodeServerslice(const Serverslice &Slice) {
  return EncodeServersliceWith(Slice, report::ActiveKernel());
}

} // namespace storelist
