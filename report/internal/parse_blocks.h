#ifndef REPORT_INTERNAL_PARSE_BLOCKS_H
#define REPORT_INTERNAL_PARSE_BLOCKS_H

// The hot loop of the parser: 64 bytes at a time, a bit mask for each kind
// of special byte. A block with no quote, no CR and no byte from 0x80 up
// (with AVX2: none outside whole well-formed UTF-8 sequences), outside quotes
// (nearly every block of a report), is handled here: the commas of each line
// are counted at once and the record is appended in place. Every
// other block, the last short one and the rest of a block after a line that
// the table does not take as it stands (the first record, a new chunk of
// offsets, a wrong number of fields) go through Parser::Step, one special
// byte at a time.
//
// Each file that includes this gets its own copy, compiled for its own
// instruction set; nothing here may be an inline function with external
// linkage, or the linker could hand one copy to every caller.

#include "report/internal/parser_state.h"
#include "report/line_ends.h"

#include <cstring>

namespace report {
namespace {

// What a kernel that takes no text beyond ASCII in its plain-block loop
// carries from one block to the next: nothing.
struct NoText {
  static constexpr bool Cut = false;
};

// A line holds few commas, so clearing them one at a time beats the
// table-based count that stands in for a popcount instruction where the
// processor's baseline does not promise one.
[[maybe_unused]] std::size_t CountByClearing(std::uint64_t Bits) {
  std::size_t Count = 0;
  for (; Bits != 0; Bits &= Bits - 1)
    ++Count;
  return Count;
}

// The part of the parser's state that the loop keeps in registers: a store
// through Slot could otherwise alias every member of the parser.
struct HotState {
  std::size_t RecordStart;
  std::size_t FieldStart;
  std::size_t FieldsSoFar;
  std::size_t *Slot;
  std::size_t *SlotEnd;
  std::size_t FieldsPerRecord;
  bool Plain; // outside quotes, nothing consumed ahead, nothing to rewrite

  static HotState Load(const Parser &State) {
    return {State.RecordStart,
            State.FieldStart,
            State.FieldsSoFar,
            State.Slot,
            State.SlotEnd,
            State.Table.FieldCount(),
            !State.InQuotes && !State.NeedsRewrite};
  }
  void Store(Parser &State) const {
    State.RecordStart = RecordStart;
    State.FieldStart = FieldStart;
    State.FieldsSoFar = FieldsSoFar;
    State.Slot = Slot;
  }
};

// Takes the lines that end in the block at Base, whose special bytes are in
// Masks: counts the commas of each line and appends its record. False when
// a line needs the slow path; then Stop is the offset of its LF, with the
// commas before it counted.
template <typename Isa>
[[gnu::always_inline]] inline bool TakeLines(const unsigned char *Data, std::size_t Base,
                                             const BlockMasks &Masks, HotState &Hot,
                                             std::size_t &Stop) {
  std::uint64_t Commas = Masks.Commas;
  for (std::uint64_t LineFeeds = Masks.LineFeeds; LineFeeds != 0; LineFeeds &= LineFeeds - 1) {
    const auto Bit = static_cast<unsigned>(__builtin_ctzll(LineFeeds));
    const std::uint64_t Before = (std::uint64_t{1} << Bit) - 1;
    const std::uint64_t LineCommas = Commas & Before;
    Hot.FieldsSoFar += Isa::CountBits(LineCommas);
    Commas &= ~Before;
    const std::size_t Offset = Base + Bit;
    // The block holds no CR, so only a line end at its first byte can
    // follow one.
    const std::size_t End =
        Bit == 0 ? LineTextEnd(reinterpret_cast<const char *>(Data), Hot.RecordStart, Offset)
                 : Offset;
    if (End != Hot.RecordStart) { // else a blank line, which holds no record
      if (Hot.FieldsSoFar != Hot.FieldsPerRecord || Hot.Slot == Hot.SlotEnd) {
        if (LineCommas != 0)
          Hot.FieldStart = Base + BlockSize - static_cast<std::size_t>(__builtin_clzll(LineCommas));
        Stop = Offset;
        return false;
      }
      *Hot.Slot++ = Hot.RecordStart;
    }
    Hot.RecordStart = Hot.FieldStart = Offset + 1;
    Hot.FieldsSoFar = 1;
  }
  if (Commas != 0) {
    Hot.FieldsSoFar += Isa::CountBits(Commas);
    Hot.FieldStart = Base + BlockSize - static_cast<std::size_t>(__builtin_clzll(Commas));
  }
  return true;
}

// Runs over the whole blocks from Base on while they hold no quote and no
// CR, their bytes from 0x80 up are well-formed UTF-8 (the AVX2 build checks
// it in bulk; the baseline one takes none), and every line they end is a
// record that the table takes as it stands. Gives the offset of the first
// byte it left: the start of the block it stopped at (or of a sequence cut
// at the end of the block before), or the LF of the line that needs the
// slow path, with the commas before that LF counted.
template <typename Isa>
[[gnu::always_inline]] inline std::size_t PlainBlocks(const unsigned char *Data, std::size_t Size,
                                                      std::size_t Base, HotState &Hot) {
  typename Isa::Text Carried{};
  // Where the loop leaves off at the start of a block: there, or at the
  // lead byte of a sequence that the block before cut, so that the slow
  // path reads the sequence whole.
  const auto LeaveAt = [&](std::size_t Start) {
    if (!Carried.Cut)
      return Start;
    std::size_t Lead = Start - 1;
    while ((Data[Lead] & 0xC0) == 0x80)
      --Lead;
    return Lead;
  };
  std::size_t Stop = 0;
  while (Base + BlockSize <= Size) {
    // ASCII blocks, the most of nearly every report, in a loop that calls
    // nothing, so that the constants of the scan stay in registers.
    if (!Carried.Cut) {
      for (; Base + BlockSize <= Size; Base += BlockSize) {
        const BlockMasks Masks = Isa::Scan(Data + Base);
        if (Masks.Others != 0)
          break;
        if (!TakeLines<Isa>(Data, Base, Masks, Hot, Stop))
          return Stop;
      }
      if (Base + BlockSize > Size)
        break;
    }
    // A block with a quote, a CR or bytes from 0x80 up, or one after a
    // block that cut a sequence.
    if constexpr (!Isa::ChecksUtf8) {
      return Base; // no text beyond ASCII is taken here
    } else {
      const BlockMasks Masks = Isa::ScanText(Data + Base, Carried);
      if (Masks.Others != 0)
        return LeaveAt(Base);
      if (!TakeLines<Isa>(Data, Base, Masks, Hot, Stop))
        return Stop;
      Base += BlockSize;
    }
  }
  return LeaveAt(Base);
}

template <typename Isa> [[gnu::always_inline]] inline bool ParseBlocks(Parser &State) {
  const auto *Data = reinterpret_cast<const unsigned char *>(State.Data);
  const std::size_t Size = State.Size;
  HotState Hot = HotState::Load(State);
  for (std::size_t Base = 0; Base < Size;) {
    std::size_t From = Base; // the first byte of the block not yet consumed
    if (Hot.Plain && State.Resume <= Base) {
      From = PlainBlocks<Isa>(Data, Size, Base, Hot);
      Base = From & ~(BlockSize - 1);
      if (Base >= Size)
        break;
    }
    // The block at Base, one special byte at a time from From on.
    BlockMasks Masks;
    if (Base + BlockSize <= Size) {
      Masks = Isa::Scan(Data + Base);
    } else { // the last, short block, padded with zeros, which are not special
      unsigned char Tail[BlockSize] = {};
      std::memcpy(Tail, Data + Base, Size - Base);
      Masks = Isa::Scan(Tail);
    }
    Hot.Store(State);
    const std::uint64_t Left = ~std::uint64_t{0} << (From - Base);
    for (std::uint64_t Mask = (Masks.Commas | Masks.LineFeeds | Masks.Others) & Left; Mask != 0;
         Mask &= Mask - 1) {
      const std::size_t Offset = Base + static_cast<std::size_t>(__builtin_ctzll(Mask));
      if (Offset >= State.Resume && !State.Step(Offset))
        return false;
    }
    Hot = HotState::Load(State);
    Base += BlockSize;
  }
  Hot.Store(State);
  return true;
}

} // namespace
} // namespace report

#endif // REPORT_INTERNAL_PARSE_BLOCKS_H
