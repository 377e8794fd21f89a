#include "report/report_table.h"

#include "report/field_scan.h"
#include "report/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace report {

namespace {

constexpr std::size_t BlockSize = 64;

// The special bytes of a block of 64, one bit per byte: the only bytes at
// which the parser has anything to do.
struct BlockMasks {
  std::uint64_t Commas;
  std::uint64_t LineFeeds;
  std::uint64_t Others; // quotes, CRs and bytes from 0x80 up
};

BlockMasks ScanBlock(const unsigned char *Block) {
  BlockMasks Masks{0, 0, 0};
#ifdef __SSE2__
  const __m128i Comma = _mm_set1_epi8(',');
  const __m128i Quote = _mm_set1_epi8('"');
  const __m128i LineFeed = _mm_set1_epi8('\n');
  const __m128i Return = _mm_set1_epi8('\r');
  const auto Bits = [](__m128i Hits) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(Hits)));
  };
  for (unsigned Lane = 0; Lane < BlockSize / 16; ++Lane) {
    __m128i Bytes;
    std::memcpy(&Bytes, Block + 16 * Lane, sizeof Bytes);
    const unsigned Shift = 16 * Lane;
    Masks.Commas |= Bits(_mm_cmpeq_epi8(Bytes, Comma)) << Shift;
    Masks.LineFeeds |= Bits(_mm_cmpeq_epi8(Bytes, LineFeed)) << Shift;
    // movemask takes the top bit of each byte, so OR-ing the bytes themselves
    // in marks every byte from 0x80 up.
    const __m128i Others =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Quote), _mm_cmpeq_epi8(Bytes, Return)), Bytes);
    Masks.Others |= Bits(Others) << Shift;
  }
#else
  for (std::size_t I = 0; I < BlockSize; ++I) {
    const unsigned char Byte = Block[I];
    const std::uint64_t Bit = std::uint64_t{1} << I;
    if (Byte == ',')
      Masks.Commas |= Bit;
    else if (Byte == '\n')
      Masks.LineFeeds |= Bit;
    else if (Byte == '"' || Byte == '\r' || Byte >= 0x80)
      Masks.Others |= Bit;
  }
#endif
  return Masks;
}

// The number of set bits. A line holds few commas, so clearing them one at a
// time beats a table-based count on processors without a popcount
// instruction, which the x86-64 baseline does not promise.
std::size_t CountBits(std::uint64_t Bits) {
  std::size_t Count = 0;
  for (; Bits != 0; Bits &= Bits - 1)
    ++Count;
  return Count;
}

struct Fault {
  ParseErrorKind Kind;
  std::size_t Offset; // the byte at which the fault is reported
};

// Walks the special bytes of a report in order, keeping only what the dialect
// needs: where the current record and field began, whether a quoted field is
// open and how many fields the record has so far.
struct Parser {
  std::string_view Bytes;
  ReportTable Table;
  std::size_t RecordStart = 0;
  std::size_t FieldStart = 0;
  std::size_t FieldsSoFar = 1;
  std::size_t Resume = 0; // bytes before this offset are already consumed
  bool InQuotes = false;
  bool NeedsRewrite = false;
  std::string Scratch;

  unsigned char At(std::size_t Offset) const { return static_cast<unsigned char>(Bytes[Offset]); }
  bool LineEndAt(std::size_t Offset) const {
    return Offset < Bytes.size() &&
           (At(Offset) == '\n' ||
            (At(Offset) == '\r' && Offset + 1 < Bytes.size() && At(Offset + 1) == '\n'));
  }

  std::optional<Fault> Step(std::size_t Offset);
  std::optional<Fault> PlainBlock(std::size_t Base, std::uint64_t Commas, std::uint64_t LineFeeds);
  std::optional<Fault> EndLine(std::size_t Offset);
  std::optional<Fault> EndRecord(std::size_t End);
  std::optional<Fault> Finish();
  void RewriteRecord(std::size_t End);
};

std::optional<Fault> Parser::Step(std::size_t Offset) {
  const unsigned char Byte = At(Offset);
  Resume = Offset + 1;
  if (Byte >= 0x80) {
    const std::size_t Length = WellFormedLength(Bytes.substr(Offset));
    if (Length == 0)
      NeedsRewrite = true;
    else
      Resume = Offset + Length;
    return std::nullopt;
  }
  if (InQuotes) {
    if (Byte == '"') {
      if (Offset + 1 < Bytes.size() && At(Offset + 1) == '"') {
        NeedsRewrite = true;
        Resume = Offset + 2;
        return std::nullopt;
      }
      InQuotes = false;
      const std::size_t After = Offset + 1;
      if (After == Bytes.size() || At(After) == ',' || LineEndAt(After))
        return std::nullopt;
      return Fault{ParseErrorKind::ExtraneousQuote, Offset};
    }
    if (Byte == '\r' && LineEndAt(Offset))
      NeedsRewrite = true; // a CR LF inside quotes is stored as LF
    return std::nullopt;
  }
  switch (Byte) {
  case ',':
    ++FieldsSoFar;
    FieldStart = Offset + 1;
    return std::nullopt;
  case '"':
    if (Offset != FieldStart)
      return Fault{ParseErrorKind::BareQuote, Offset};
    InQuotes = true;
    return std::nullopt;
  case '\n':
    return EndLine(Offset);
  default: // a CR: part of a line end before a LF, else an ordinary character
    return std::nullopt;
  }
}

// A LF outside quotes: the line ends, and with it the record unless the line
// is blank.
std::optional<Fault> Parser::EndLine(std::size_t Offset) {
  const std::size_t End = Offset > RecordStart && At(Offset - 1) == '\r' ? Offset - 1 : Offset;
  if (End != RecordStart) // else a blank line, which holds no record
    if (auto Failure = EndRecord(End))
      return Failure;
  RecordStart = FieldStart = Offset + 1;
  FieldsSoFar = 1;
  return std::nullopt;
}

// A block of only commas, LFs and ordinary bytes, outside quotes: the commas
// of each line are counted at once instead of one by one.
std::optional<Fault> Parser::PlainBlock(std::size_t Base, std::uint64_t Commas,
                                        std::uint64_t LineFeeds) {
  for (; LineFeeds != 0; LineFeeds &= LineFeeds - 1) {
    const unsigned Bit = static_cast<unsigned>(std::countr_zero(LineFeeds));
    const std::uint64_t Before = (std::uint64_t{1} << Bit) - 1;
    FieldsSoFar += CountBits(Commas & Before);
    Commas &= ~Before;
    if (auto Failure = EndLine(Base + Bit))
      return Failure;
  }
  if (Commas != 0) {
    FieldsSoFar += CountBits(Commas);
    FieldStart = Base + static_cast<std::size_t>(63 - std::countl_zero(Commas)) + 1;
  }
  return std::nullopt;
}

std::optional<Fault> Parser::EndRecord(std::size_t End) {
  if (Table.RecordStarts.empty())
    Table.FieldsPerRecord = FieldsSoFar;
  else if (FieldsSoFar != Table.FieldsPerRecord)
    return Fault{ParseErrorKind::WrongFieldCount, End};
  Table.RecordStarts.push_back(RecordStart);
  if (NeedsRewrite)
    RewriteRecord(End);
  NeedsRewrite = false;
  return std::nullopt;
}

void Parser::RewriteRecord(std::size_t End) {
  const std::size_t Record = Table.RecordStarts.size() - 1;
  const std::string_view RecordBytes = Bytes.substr(0, End);
  std::size_t Offset = RecordStart;
  for (std::size_t Field = 0; Field < Table.FieldsPerRecord; ++Field) {
    const FieldBytes Found = ScanField(RecordBytes, Offset);
    if (DecodeField(Bytes.substr(Found.Begin, Found.End - Found.Begin), Found.Quoted, Scratch)) {
      Table.Rewritten.push_back(
          {Record, Field, Table.RewrittenText.size(), Scratch.size()});
      Table.RewrittenText += Scratch;
    }
    Offset = Found.Next + 1;
  }
}

std::optional<Fault> Parser::Finish() {
  if (InQuotes)
    return Fault{ParseErrorKind::ExtraneousQuote, Bytes.size()};
  if (RecordStart < Bytes.size())
    return EndRecord(Bytes.size());
  return std::nullopt;
}

ParseError Locate(std::string_view Bytes, const Fault &Found) {
  const std::string_view Before = Bytes.substr(0, Found.Offset);
  const std::size_t LineStart = Before.rfind('\n') + 1; // npos + 1 is 0
  const auto LineEnds = static_cast<std::size_t>(std::count(Before.begin(), Before.end(), '\n'));
  const std::size_t Column = Found.Kind == ParseErrorKind::WrongFieldCount
                                 ? 0
                                 : CountCharacters(Before.substr(LineStart));
  return {Found.Kind, LineEnds + 1, Column};
}

} // namespace

std::string_view ParseErrorText(ParseErrorKind Kind) {
  switch (Kind) {
  case ParseErrorKind::BareQuote:
    return "bare \" in non-quoted-field";
  case ParseErrorKind::ExtraneousQuote:
    return "extraneous \" in field";
  case ParseErrorKind::WrongFieldCount:
    return "wrong number of fields in line";
  }
  return "";
}

std::string FormatParseError(const ParseError &Error) {
  std::string Text = "line ";
  Text += std::to_string(Error.Line);
  Text += ", column ";
  Text += std::to_string(Error.Column);
  Text += ": ";
  Text += ParseErrorText(Error.Kind);
  return Text;
}

std::expected<ReportTable, ParseError> ParseReport(std::string_view Bytes) {
  // A CR as the last byte is dropped, wherever it stands.
  if (Bytes.ends_with('\r'))
    Bytes.remove_suffix(1);

  Parser State;
  State.Bytes = Bytes;
  State.Table.Bytes = Bytes;
  const auto *Data = reinterpret_cast<const unsigned char *>(Bytes.data());
  for (std::size_t Base = 0; Base < Bytes.size(); Base += BlockSize) {
    const std::size_t Left = Bytes.size() - Base;
    BlockMasks Masks;
    if (Left >= BlockSize) {
      Masks = ScanBlock(Data + Base);
    } else {
      std::array<unsigned char, BlockSize> Tail{};
      std::memcpy(Tail.data(), Data + Base, Left);
      Masks = ScanBlock(Tail.data());
    }
    if (Masks.Others == 0 && !State.InQuotes && State.Resume <= Base) {
      if (auto Failure = State.PlainBlock(Base, Masks.Commas, Masks.LineFeeds))
        return std::unexpected(Locate(Bytes, *Failure));
      continue;
    }
    for (std::uint64_t Mask = Masks.Commas | Masks.LineFeeds | Masks.Others; Mask != 0;
         Mask &= Mask - 1) {
      const std::size_t Offset = Base + static_cast<std::size_t>(std::countr_zero(Mask));
      if (Offset < State.Resume)
        continue;
      if (auto Failure = State.Step(Offset))
        return std::unexpected(Locate(Bytes, *Failure));
    }
  }
  if (auto Failure = State.Finish())
    return std::unexpected(Locate(Bytes, *Failure));
  return std::move(State.Table);
}

} // namespace report
