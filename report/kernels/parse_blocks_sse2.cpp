// The block loop for x86-64 processors without AVX2: SSE2, which all of
// them have.

#include "report/internal/parse_blocks.h"
#include "report/internal/sse2_bytes.h"

namespace report {
namespace {

struct Sse2 {
  static BlockMasks Scan(const unsigned char *Block) {
    BlockMasks Masks{0, 0, 0};
    const __m128i Comma = _mm_set1_epi8(',');
    const __m128i LineFeed = _mm_set1_epi8('\n');
    for (unsigned Lane = 0; Lane < BlockSize / 16; ++Lane) {
      __m128i Bytes;
      std::memcpy(&Bytes, Block + 16 * Lane, sizeof Bytes);
      const auto Bits = [&](__m128i Hits) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(Hits)))
               << (16 * Lane);
      };
      Masks.Commas |= Bits(_mm_cmpeq_epi8(Bytes, Comma));
      Masks.LineFeeds |= Bits(_mm_cmpeq_epi8(Bytes, LineFeed));
      Masks.Others |= Bits(QuotesReturnsAndHighBytes(Bytes));
    }
    return Masks;
  }

  // Without a byte shuffle in SSE2, every byte from 0x80 up takes the slow
  // path.
  static constexpr bool ChecksUtf8 = false;
  using Text = NoText;

  static std::size_t CountBits(std::uint64_t Bits) { return CountByClearing(Bits); }
};

} // namespace

bool ParseBlocksSse2(Parser &State) { return ParseBlocks<Sse2>(State); }

} // namespace report
