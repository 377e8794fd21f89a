// The block loop for processors with AVX2, BMI1 and POPCNT. This file alone
// is compiled for those instructions, and the parser calls it only after
// asking the processor.

#include "report/parse_blocks.h"

#include <immintrin.h>

namespace report {
namespace {

struct Avx2 {
  static BlockMasks Scan(const unsigned char *Block) {
    const __m256i Comma = _mm256_set1_epi8(',');
    const __m256i Quote = _mm256_set1_epi8('"');
    const __m256i LineFeed = _mm256_set1_epi8('\n');
    const __m256i Return = _mm256_set1_epi8('\r');
    __m256i Low;
    __m256i High;
    std::memcpy(&Low, Block, sizeof Low);
    std::memcpy(&High, Block + 32, sizeof High);
    const auto Bits = [](__m256i LowHits, __m256i HighHits) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(LowHits))) |
             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(HighHits)))
                 << 32;
    };
    // movemask takes the top bit of each byte, so OR-ing the bytes in marks
    // every byte from 0x80 up.
    const auto Others = [&](__m256i Bytes) {
      return _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(Bytes, Quote), _mm256_cmpeq_epi8(Bytes, Return)),
          Bytes);
    };
    BlockMasks Masks;
    Masks.Commas = Bits(_mm256_cmpeq_epi8(Low, Comma), _mm256_cmpeq_epi8(High, Comma));
    Masks.LineFeeds = Bits(_mm256_cmpeq_epi8(Low, LineFeed), _mm256_cmpeq_epi8(High, LineFeed));
    Masks.Others = Bits(Others(Low), Others(High));
    return Masks;
  }
  static std::size_t CountBits(std::uint64_t Bits) {
    return static_cast<std::size_t>(__builtin_popcountll(Bits));
  }
};

} // namespace

bool ParseBlocksAvx2(Parser &State) { return ParseBlocks<Avx2>(State); }

} // namespace report
