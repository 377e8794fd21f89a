#ifndef REPORT_KERNELS_CLASSIFY_AVX2_H
#define REPORT_KERNELS_CLASSIFY_AVX2_H

// The classes of the bytes of a QuickSpan with AVX2, by two nibble lookups, for the quick
// loops of the files compiled for those instructions: storelist's elements
// and storesnapshot's rows. Each file that includes this gets its own copy.

#include "report/kernels.h"
#include "report/quick_bytes.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace report {
namespace {

struct Avx2 {
  static QuickMasks Classify(const char *Span) {
    // Each byte looks up a class for its high half and one for its low half;
    // the two share a bit exactly for the bytes that a quick name may not
    // hold. Bit 0: every byte of rows 0x0_, 0x1_ and 0x8_ to 0xF_; bit 1:
    // '"' and '&'; bit 2: '<' and '>'; bit 3: '\\'; bit 4: U+007F.
    const __m256i HighClasses =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 1, 2, 4, 0, 8, 0, 16, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m256i LowClasses = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 1, 13, 1, 5, 17));
    const __m256i Nibble = _mm256_set1_epi8(0x0F);
    __m256i Bytes;
    std::memcpy(&Bytes, Span, sizeof Bytes);
    const __m256i High = _mm256_and_si256(_mm256_srli_epi16(Bytes, 4), Nibble);
    const __m256i Low = _mm256_and_si256(Bytes, Nibble);
    const __m256i Shared = _mm256_and_si256(_mm256_shuffle_epi8(HighClasses, High),
                                            _mm256_shuffle_epi8(LowClasses, Low));
    const auto Bits = [](__m256i Hits) {
      return static_cast<std::uint32_t>(_mm256_movemask_epi8(Hits));
    };
    return {Bits(_mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(','))),
            ~Bits(_mm256_cmpeq_epi8(Shared, _mm256_setzero_si256())),
            Bits(_mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(' '))),
            Bits(_mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8('"')))};
  }
};

} // namespace
} // namespace report

#endif // REPORT_KERNELS_CLASSIFY_AVX2_H
