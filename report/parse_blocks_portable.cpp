// The block loop in plain C++, for every processor: the one that non-x86
// builds run, and the reference that the others are held to in the tests.

#include "report/parse_blocks.h"

namespace report {
namespace {

struct Portable {
  static BlockMasks Scan(const unsigned char *Block) {
    BlockMasks Masks{0, 0, 0};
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
