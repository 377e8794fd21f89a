// The block loop in plain C++, for every processor: the one that non-x86
// builds run, and the one the others are held to in the tests. It finds the
// special bytes eight at a time in 64-bit words (SWAR): a byte equal to a
// given one becomes zero after an exclusive or, zero bytes are found without
// carries from one byte into the next, and a multiplication gathers the top
// bit of each byte into one bit per byte, as a vector movemask does.

#include "report/parse_blocks.h"

#include <bit>

namespace report {
namespace {

constexpr std::uint64_t EveryByte = 0x0101010101010101;
constexpr std::uint64_t TopOfEveryByte = 0x8080808080808080;
constexpr std::uint64_t LowSevenBits = 0x7F7F7F7F7F7F7F7F;

// The top bit of each byte of Word that is zero.
std::uint64_t ZeroBytes(std::uint64_t Word) {
  return ~(((Word & LowSevenBits) + LowSevenBits) | Word) & TopOfEveryByte;
}

std::uint64_t BytesEqual(std::uint64_t Word, unsigned char Byte) {
  return ZeroBytes(Word ^ (EveryByte * Byte));
}

// Bit I set when the top bit of byte I is; Tops holds nothing but top bits.
// Each top bit lands on its own place in the high byte of the product, and
// no two partial products meet, so nothing carries.
std::uint64_t GatherTops(std::uint64_t Tops) { return (Tops * 0x0002040810204081) >> 56; }

struct Portable {
  static BlockMasks Scan(const unsigned char *Block) {
    BlockMasks Masks{0, 0, 0};
    for (unsigned Word = 0; Word < BlockSize / 8; ++Word) {
      std::uint64_t Bytes;
      std::memcpy(&Bytes, Block + 8 * Word, sizeof Bytes);
      if constexpr (std::endian::native == std::endian::big)
        Bytes = std::byteswap(Bytes); // byte 0 of the block in the low byte
      const unsigned Shift = 8 * Word;
      Masks.Commas |= GatherTops(BytesEqual(Bytes, ',')) << Shift;
      Masks.LineFeeds |= GatherTops(BytesEqual(Bytes, '\n')) << Shift;
      Masks.Others |= GatherTops(BytesEqual(Bytes, '"') | BytesEqual(Bytes, '\r') |
                                 (Bytes & TopOfEveryByte))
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
