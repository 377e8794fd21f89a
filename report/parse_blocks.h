#ifndef REPORT_PARSE_BLOCKS_H
#define REPORT_PARSE_BLOCKS_H

// The hot loop of the parser: 64 bytes at a time, a bit mask for each kind
// of special byte. A block with no quote, CR or byte from 0x80 up, outside
// quotes (nearly every block of a report), is handled here: the commas of
// each line are counted at once and the record is appended in place. Every
// other block goes through Parser::Step, one special byte at a time.
//
// Each file that includes this gets its own copy, compiled for its own
// instruction set; nothing here may be an inline function with external
// linkage, or the linker could hand one copy to every caller.

#include "report/report_parser.h"

#include <cstring>

namespace report {
namespace {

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
    return {State.RecordStart,    State.FieldStart,
            State.FieldsSoFar,    State.Slot,
            State.SlotEnd,        State.Table.FieldsPerRecord,
            !State.InQuotes && !State.NeedsRewrite};
  }
  void Store(Parser &State) const {
    State.RecordStart = RecordStart;
    State.FieldStart = FieldStart;
    State.FieldsSoFar = FieldsSoFar;
    State.Slot = Slot;
  }
};

template <typename Isa> [[gnu::always_inline]] inline bool ParseBlocks(Parser &State) {
  const auto *Data = reinterpret_cast<const unsigned char *>(State.Data);
  const std::size_t Size = State.Size;
  HotState Hot = HotState::Load(State);
  for (std::size_t Base = 0; Base < Size; Base += BlockSize) {
    BlockMasks Masks;
    if (Base + BlockSize <= Size) {
      Masks = Isa::Scan(Data + Base);
    } else { // the last, short block, padded with zeros, which are not special
      unsigned char Tail[BlockSize] = {};
      std::memcpy(Tail, Data + Base, Size - Base);
      Masks = Isa::Scan(Tail);
    }

    if (Masks.Others == 0 && Hot.Plain && State.Resume <= Base) {
      std::uint64_t Commas = Masks.Commas;
      for (std::uint64_t LineFeeds = Masks.LineFeeds; LineFeeds != 0;
           LineFeeds &= LineFeeds - 1) {
        const auto Bit = static_cast<unsigned>(__builtin_ctzll(LineFeeds));
        const std::uint64_t Before = (std::uint64_t{1} << Bit) - 1;
        Hot.FieldsSoFar += Isa::CountBits(Commas & Before);
        Commas &= ~Before;
        const std::size_t Offset = Base + Bit;
        const std::size_t End =
            Offset > Hot.RecordStart && Data[Offset - 1] == '\r' ? Offset - 1 : Offset;
        if (End != Hot.RecordStart) { // else a blank line, which holds no record
          if (Hot.FieldsSoFar == Hot.FieldsPerRecord && Hot.Slot != Hot.SlotEnd) {
            *Hot.Slot++ = Hot.RecordStart;
          } else {
            Hot.Store(State);
            if (!State.EndRecordSlow(End))
              return false;
            Hot = HotState::Load(State);
          }
        }
        Hot.RecordStart = Hot.FieldStart = Offset + 1;
        Hot.FieldsSoFar = 1;
      }
      if (Commas != 0) {
        Hot.FieldsSoFar += Isa::CountBits(Commas);
        Hot.FieldStart = Base + BlockSize - static_cast<std::size_t>(__builtin_clzll(Commas));
      }
      continue;
    }

    Hot.Store(State);
    for (std::uint64_t Mask = Masks.Commas | Masks.LineFeeds | Masks.Others; Mask != 0;
         Mask &= Mask - 1) {
      const std::size_t Offset = Base + static_cast<std::size_t>(__builtin_ctzll(Mask));
      if (Offset >= State.Resume && !State.Step(Offset))
        return false;
    }
    Hot = HotState::Load(State);
  }
  Hot.Store(State);
  return true;
}

} // namespace
} // namespace report

#endif // REPORT_PARSE_BLOCKS_H
