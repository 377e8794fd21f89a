#include "report/report_table.h"

#include "report/field_scan.h"
#include "report/internal/parser_state.h"
#include "report/internal/utf8.h"
#include "report/kernels.h"
#include "report/line_ends.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if REPORT_USE_SSE2
#include "report/internal/sse2_bytes.h"
#endif

namespace report {

namespace {

// The first quote, CR or byte from 0x80 up in Data[From, Size), or Size:
// inside a quoted field nothing else needs a look.
std::size_t FindQuotedSpecial(const char *Data, std::size_t From, std::size_t Size) {
#if REPORT_USE_SSE2
  for (; From + 16 <= Size; From += 16) {
    __m128i Bytes;
    std::memcpy(&Bytes, Data + From, sizeof Bytes);
    const auto Hits =
        static_cast<std::uint32_t>(_mm_movemask_epi8(QuotesReturnsAndHighBytes(Bytes)));
    if (Hits != 0)
      return From + static_cast<std::size_t>(__builtin_ctz(Hits));
  }
#endif
  for (; From < Size; ++From) {
    const auto Byte = static_cast<unsigned char>(Data[From]);
    if (Byte == '"' || Byte == '\r' || Byte >= 0x80)
      return From;
  }
  return Size;
}

// The block loop of each kernel.
constexpr PerKernel<bool (*)(Parser &)> BlockLoops = {
    ParseBlocksPortable,
    REPORT_X86_KERNEL(ParseBlocksSse2),
    REPORT_X86_KERNEL(ParseBlocksAvx2),
};

ParseError Locate(std::string_view Bytes, const Fault &Found) {
  const std::string_view Before = Bytes.substr(0, Found.Offset);
  const std::size_t LineStart = Before.rfind('\n') + 1; // npos + 1 is 0
  const auto LineEnds = static_cast<std::size_t>(std::count(Before.begin(), Before.end(), '\n'));
  const bool AtRecord = Found.Kind == ParseErrorKind::WrongFieldCount ||
                        Found.Kind == ParseErrorKind::TooManyRecords ||
                        Found.Kind == ParseErrorKind::TooMuchRewritten;
  const std::size_t Column = AtRecord ? 0 : CountCharacters(Before.substr(LineStart));
  return {Found.Kind, LineEnds + 1, Column};
}

bool LineEndAt(const Parser &State, std::size_t Offset) {
  return report::LineEndAt(std::string_view(State.Data, State.Size), Offset);
}

// A LF outside quotes: the line ends, and with it the record unless the line
// is blank.
bool EndLine(Parser &State, std::size_t Offset) {
  const std::size_t End = LineTextEnd(State.Data, State.RecordStart, Offset);
  if (End != State.RecordStart && !State.EndRecordSlow(End))
    return false;
  State.RecordStart = State.FieldStart = Offset + 1;
  State.FieldsSoFar = 1;
  return true;
}

bool Fail(Parser &State, ParseErrorKind Kind, std::size_t Offset) {
  State.Failure = {Kind, Offset};
  return false;
}

} // namespace

namespace {

// Makes Block hold at least Needed bytes, growing by half again at least so
// that the remaps stay few, but never past Limit (Needed <= Limit).
void GrowBlock(LargeBlock &Block, std::size_t Needed, std::size_t Limit) {
  if (Needed <= Block.Size())
    return;
  const std::size_t Wanted = std::min(std::max(Needed, Block.Size() + Block.Size() / 2), Limit);
  if (!Block.Resize(Wanted))
    throw std::bad_alloc(); // LoadReport words it as a failed read
}

} // namespace

bool Parser::RewriteRecord(std::size_t Record, std::size_t End) {
  const std::string_view Bytes(Data, Size);
  const std::string_view RecordBytes = Bytes.substr(0, End);
  RewrittenFields &Fields = Table.Rewritten;
  const std::size_t Limit = MaxRewrittenBytes(Size);
  std::size_t Offset = RecordStart;
  for (std::size_t Field = 0; Field < Table.FieldsPerRecord; ++Field) {
    const FieldBytes Found = ScanField(RecordBytes, Offset);
    const std::string_view Raw = Bytes.substr(Found.Begin, Found.End - Found.Begin);
    Offset = Found.Next + 1;
    // What the limit leaves for this field's text, less its entry.
    const std::size_t Used = Fields.Bytes() + sizeof(RewrittenField);
    if (Used > Limit)
      return Fail(*this, ParseErrorKind::TooMuchRewritten, End);
    const std::size_t Room = std::min(Raw.size() * ReplacementCharacter.size(), Limit - Used);
    GrowBlock(Fields.Text, Fields.TextSize + Room, Limit);
    const DecodedField Text =
        DecodeField(Raw, Found.Quoted, Fields.Text.Data() + Fields.TextSize, Room);
    if (!Text.Fits)
      return Fail(*this, ParseErrorKind::TooMuchRewritten, End);
    if (!Text.Changed)
      continue;
    Fields.Undecodable = Fields.Undecodable || Text.Undecodable;
    GrowBlock(Fields.Entries, (Fields.Count + 1) * sizeof(RewrittenField), Limit);
    reinterpret_cast<RewrittenField *>(Fields.Entries.Data())[Fields.Count++] = {
        static_cast<std::uint32_t>(Record), static_cast<std::uint32_t>(Field),
        static_cast<std::uint32_t>(Fields.TextSize), static_cast<std::uint32_t>(Text.Length)};
    Fields.TextSize += Text.Length;
  }
  return true;
}

std::size_t Parser::RecordsSoFar() const {
  if (ChunksUsed == 0)
    return 0;
  const std::size_t Last = ChunksUsed - 1;
  return RecordOffsets::ChunkStart(Last) +
         static_cast<std::size_t>(
             Slot - reinterpret_cast<const std::size_t *>(Table.RecordStarts.Chunks[Last].Data()));
}

bool Parser::Step(std::size_t Offset) {
  const auto Byte = static_cast<unsigned char>(Data[Offset]);
  if (Byte >= 0x80) {
    // The whole run of bytes from 0x80 up at once: every byte that starts no
    // well-formed sequence makes the record one to rewrite.
    Resume = Offset;
    while (Resume < Size && static_cast<unsigned char>(Data[Resume]) >= 0x80) {
      const std::size_t Length = WellFormedLength(std::string_view(Data + Resume, Size - Resume));
      NeedsRewrite = NeedsRewrite || Length == 0;
      Resume += Length == 0 ? 1 : Length;
    }
    return true;
  }
  Resume = Offset + 1;
  switch (Byte) {
  case ',':
    ++FieldsSoFar;
    FieldStart = Offset + 1;
    return true;
  case '"':
    if (Offset != FieldStart)
      return Fail(*this, ParseErrorKind::BareQuote, Offset);
    return SkipQuoted(Offset);
  case '\n':
    return EndLine(*this, Offset);
  default: // a CR: part of a line end before a LF, else an ordinary character
    return true;
  }
}

bool Parser::SkipQuoted(std::size_t Open) {
  std::size_t At = Open + 1;
  for (;;) {
    const std::size_t Found = FindQuotedSpecial(Data, At, Size);
    if (Found == Size) { // the file ends inside the field; Finish reports it
      InQuotes = true;
      Resume = Size;
      return true;
    }
    const auto Byte = static_cast<unsigned char>(Data[Found]);
    if (Byte >= 0x80) {
      const std::size_t Length = WellFormedLength(std::string_view(Data + Found, Size - Found));
      NeedsRewrite = NeedsRewrite || Length == 0;
      At = Found + (Length == 0 ? 1 : Length);
    } else if (Byte == '\r') {
      NeedsRewrite = NeedsRewrite || LineEndAt(*this, Found); // a CR LF is stored as LF
      At = Found + 1;
    } else if (Found + 1 < Size && Data[Found + 1] == '"') { // a doubled quote
      NeedsRewrite = true;
      At = Found + 2;
    } else { // the closing quote
      Resume = Found + 1;
      if (Resume == Size || Data[Resume] == ',' || LineEndAt(*this, Resume))
        return true;
      return Fail(*this, ParseErrorKind::ExtraneousQuote, Found);
    }
  }
}

// Appends the record that ends at End, after checking its number of fields.
bool Parser::EndRecordSlow(std::size_t End) {
  if (Table.FieldsPerRecord == 0) // the first record fixes the number of fields
    Table.FieldsPerRecord = FieldsSoFar;
  else if (FieldsSoFar != Table.FieldsPerRecord)
    return Fail(*this, ParseErrorKind::WrongFieldCount, End);
  if (Slot == SlotEnd) {
    // The last chunk is cut short at the most records a report may hold.
    const std::size_t Start = RecordOffsets::ChunkStart(ChunksUsed);
    if (Start >= MaxReportRecords)
      return Fail(*this, ParseErrorKind::TooManyRecords, End);
    const std::size_t Entries =
        std::min(RecordOffsets::ChunkSize(ChunksUsed), MaxReportRecords - Start);
    LargeBlock &Chunk =
        Table.RecordStarts.Chunks.emplace_back(LargeBlock::Allocate(Entries * sizeof(std::size_t)));
    if (!Chunk)
      throw std::bad_alloc(); // LoadReport words it as a failed read
    ++ChunksUsed;
    Slot = reinterpret_cast<std::size_t *>(Chunk.Data());
    SlotEnd = Slot + Entries;
  }
  const std::size_t Record = RecordsSoFar();
  *Slot++ = RecordStart;
  if (NeedsRewrite && !RewriteRecord(Record, End))
    return false;
  NeedsRewrite = false;
  return true;
}

bool Parser::Finish() {
  if (InQuotes)
    return Fail(*this, ParseErrorKind::ExtraneousQuote, Size);
  // The last record ends with the file; a CR before the end is text, since
  // no LF follows it.
  if (RecordStart < Size && !EndRecordSlow(Size))
    return false;
  Table.RecordStarts.Count = RecordsSoFar();
  return true;
}

std::expected<ReportTable, ParseError> ParseReportWith(std::string_view Bytes, Kernel Loop) {
  // A CR as the last byte is dropped, wherever it stands.
  if (Bytes.ends_with('\r'))
    Bytes.remove_suffix(1);

  Parser State(Bytes);
  const bool Parsed = ForKernel(BlockLoops, Loop)(State) && State.Finish();
  if (!Parsed)
    return std::unexpected(Locate(Bytes, State.Failure));
  return std::move(State.Table);
}

std::expected<ReportTable, ParseError> ParseReport(std::string_view Bytes) {
  return ParseReportWith(Bytes, ActiveKernel());
}

} // namespace report
