// The block loop in plain C++, for every processor: the one that non-x86
// builds run. It finds the special bytes eight at a time in 64-bit words
// (report/internal/swar.h).

#include "report/internal/parse_blocks.h"
#include "report/internal/swar.h"

namespace report {
namespace {

struct Portable {
  static BlockMasks Scan(const unsigned char *Block) {
    BlockMasks Masks{0, 0, 0};
    for (unsigned Word = 0; Word < BlockSize / 8; ++Word) {
      using namespace swar;
      const std::uint64_t Bytes = Load(Block + 8 * Word);
      const unsigned Shift = 8 * Word;
      Masks.Commas |= GatherTops(BytesEqual(Bytes, ',')) << Shift;
      Masks.LineFeeds |= GatherTops(BytesEqual(Bytes, '\n')) << Shift;
      Masks.Others |=
          GatherTops(BytesEqual(Bytes, '"') | BytesEqual(Bytes, '\r') | (Bytes & TopOfEveryByte))
          << Shift;
    }
    return Masks;
  }

  // Every byte from 0x80 up takes the slow path.
  static constexpr bool ChecksUtf8 = false;
  using Text = NoText;

  static std::size_t CountBits(std::uint64_t Bits) { return CountByClearing(Bits); }
};

} // namespace

bool ParseBlocksPortable(Parser &State) { return ParseBlocks<Portable>(State); }

} // namespace report
