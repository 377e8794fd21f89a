#ifndef REPORT_INTERNAL_SSE2_BYTES_H
#define REPORT_INTERNAL_SSE2_BYTES_H

// SSE2 byte tests shared by the SSE2 block loop and the slow path's search
// inside quoted fields. x86-64 only.

#include <emmintrin.h>

namespace report {
namespace {

// The top bit set in each byte that is a quote, a CR or from 0x80 up:
// movemask takes the top bit of each byte, so OR-ing the bytes in marks
// every byte from 0x80 up.
[[maybe_unused]] __m128i QuotesReturnsAndHighBytes(__m128i Bytes) {
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8('"')),
                                   _mm_cmpeq_epi8(Bytes, _mm_set1_epi8('\r'))),
                      Bytes);
}

} // namespace
} // namespace report

#endif // REPORT_INTERNAL_SSE2_BYTES_H
