#ifndef REPORT_FIELD_SCAN_H
#define REPORT_FIELD_SCAN_H

// Finding and decoding one field inside the bytes of a report that has
// already parsed. Used by the parser for the fields it rewrites and by
// ReportTable::Field.

#include "report/kernels.h"
#include "report/line_ends.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if REPORT_USE_SSE2
#include <emmintrin.h>
#endif

namespace report {

struct FieldBytes {
  std::size_t Begin; // first byte of the field's text, after an opening quote
  std::size_t End;   // one past its last byte, before a closing quote
  std::size_t Next;  // the comma, line end or end of the bytes that follows
  bool Quoted;
};

// The offset of the first comma or LF at or after From, or Bytes.size().
[[gnu::always_inline]] inline std::size_t FindFieldEnd(std::string_view Bytes, std::size_t From) {
#if REPORT_USE_SSE2
  const __m128i Comma = _mm_set1_epi8(',');
  const __m128i LineFeed = _mm_set1_epi8('\n');
  for (; From + 16 <= Bytes.size(); From += 16) {
    __m128i Block;
    std::memcpy(&Block, Bytes.data() + From, sizeof Block);
    const auto Hits = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(Block, Comma), _mm_cmpeq_epi8(Block, LineFeed))));
    if (Hits != 0)
      return From + static_cast<std::size_t>(std::countr_zero(Hits));
  }
#endif
  while (From < Bytes.size() && Bytes[From] != ',' && Bytes[From] != '\n')
    ++From;
  return From;
}

// The field that starts at offset At of Bytes, which hold a well-formed report.
[[nodiscard, gnu::always_inline]] inline FieldBytes ScanField(std::string_view Bytes,
                                                              std::size_t At) {
  if (At < Bytes.size() && Bytes[At] == '"') {
    // Skip doubled quotes; the first single one closes the field.
    std::size_t Quote = Bytes.find('"', At + 1);
    while (Quote != std::string_view::npos && Quote + 1 < Bytes.size() && Bytes[Quote + 1] == '"')
      Quote = Bytes.find('"', Quote + 2);
    if (Quote == std::string_view::npos) // not in bytes that parsed
      return {At + 1, Bytes.size(), Bytes.size(), true};
    return {At + 1, Quote, Quote + 1, true};
  }
  const std::size_t Next = FindFieldEnd(Bytes, At);
  const std::size_t End =
      Next < Bytes.size() && Bytes[Next] == '\n' ? LineTextEnd(Bytes.data(), At, Next) : Next;
  return {At, End, Next, false};
}

// The text of a field from its bytes: a doubled quote becomes one and a CR LF
// becomes LF in a quoted field, and each byte that starts no well-formed UTF-8
// sequence becomes U+FFFD. DecodeField writes it to Out, which has room for
// Room bytes, and says how long it is, whether it differs from the bytes as
// they stand, whether a byte did not decode, and whether it fitted (else Out
// holds its first Room bytes). Three bytes of room for each byte of Raw
// always suffice.
struct DecodedField {
  std::size_t Length;
  bool Changed;
  bool Undecodable;
  bool Fits;
};
[[nodiscard]] DecodedField DecodeField(std::string_view Raw, bool Quoted, char *Out,
                                       std::size_t Room);

} // namespace report

#endif // REPORT_FIELD_SCAN_H
