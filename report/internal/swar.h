#ifndef REPORT_INTERNAL_SWAR_H
#define REPORT_INTERNAL_SWAR_H

// Byte tests eight at a time in a 64-bit word, for the portable kernels
// (SWAR): a byte equal to a given one becomes zero after an exclusive or,
// zero bytes are found without carries from one byte into the next, and a
// multiplication gathers the top bit of each byte into one bit per byte, as
// a vector movemask does.

#include <bit>
#include <cstdint>
#include <cstring>

namespace report::swar {

inline constexpr std::uint64_t EveryByte = 0x0101010101010101;
inline constexpr std::uint64_t TopOfEveryByte = 0x8080808080808080;
inline constexpr std::uint64_t LowSevenBits = 0x7F7F7F7F7F7F7F7F;

// Eight bytes from Bytes, the first of them in the low byte of the word.
[[nodiscard]] inline std::uint64_t Load(const void *Bytes) {
  std::uint64_t Word;
  std::memcpy(&Word, Bytes, sizeof Word);
  if constexpr (std::endian::native == std::endian::big)
    Word = std::byteswap(Word);
  return Word;
}

// The top bit of each byte of Word that is zero.
[[nodiscard]] inline std::uint64_t ZeroBytes(std::uint64_t Word) {
  return ~(((Word & LowSevenBits) + LowSevenBits) | Word) & TopOfEveryByte;
}

// The top bit of each byte of Word that equals Byte.
[[nodiscard]] inline std::uint64_t BytesEqual(std::uint64_t Word, unsigned char Byte) {
  return ZeroBytes(Word ^ (EveryByte * Byte));
}

// Bit I set when the top bit of byte I is; Tops holds nothing but top bits.
// Each top bit lands on its own place in the high byte of the product, and
// no two partial products meet, so nothing carries.
[[nodiscard]] inline std::uint64_t GatherTops(std::uint64_t Tops) {
  return (Tops * 0x0002040810204081) >> 56;
}

} // namespace report::swar

#endif // REPORT_INTERNAL_SWAR_H
