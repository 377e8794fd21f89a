#ifndef REPORT_KERNELS_CLASSIFY_SSE2_H
#define REPORT_KERNELS_CLASSIFY_SSE2_H

// The classes of the bytes of a QuickSpan with SSE2, for the quick
// loops of the files compiled for those instructions: storelist's elements
// and storesnapshot's rows. Each file that includes this gets its own copy.

#include "report/kernels.h"
#include "report/quick_bytes.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace report {
namespace {

struct Sse2 {
  static QuickMasks Classify(const char *Span) {
    const __m128i Comma = _mm_set1_epi8(',');
    const __m128i Blank = _mm_set1_epi8(' ');
    const __m128i Low = _mm_set1_epi8(0x20);
    const __m128i Delete = _mm_set1_epi8(0x7F);
    const __m128i Quote = _mm_set1_epi8('"');
    const __m128i Solidus = _mm_set1_epi8('\\');
    const __m128i Less = _mm_set1_epi8('<');
    const __m128i Greater = _mm_set1_epi8('>');
    const __m128i Ampersand = _mm_set1_epi8('&');
    QuickMasks Masks{0, 0, 0, 0};
    for (unsigned Half = 0; Half < 2; ++Half) {
      __m128i Bytes;
      std::memcpy(&Bytes, Span + 16 * Half, sizeof Bytes);
      const auto Bits = [&](__m128i Hits) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(Hits)) << (16 * Half);
      };
      // A signed compare: bytes from 0x80 up count as below 0x20.
      const __m128i Outside =
          _mm_or_si128(_mm_cmplt_epi8(Bytes, Low), _mm_cmpeq_epi8(Bytes, Delete));
      const __m128i Escaped = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(Bytes, Quote), _mm_cmpeq_epi8(Bytes, Solidus)),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Less), _mm_cmpeq_epi8(Bytes, Greater)),
                       _mm_cmpeq_epi8(Bytes, Ampersand)));
      Masks.Commas |= Bits(_mm_cmpeq_epi8(Bytes, Comma));
      Masks.Unusual |= Bits(_mm_or_si128(Outside, Escaped));
      Masks.Blanks |= Bits(_mm_cmpeq_epi8(Bytes, Blank));
      Masks.Quotes |= Bits(_mm_cmpeq_epi8(Bytes, Quote));
    }
    return Masks;
  }
};

} // namespace
} // namespace report

#endif // REPORT_KERNELS_CLASSIFY_SSE2_H
