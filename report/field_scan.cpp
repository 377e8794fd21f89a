#include "report/field_scan.h"

#include "report/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace report {

namespace {

// The offset of the first comma or LF at or after From, or Bytes.size().
std::size_t FindFieldEnd(std::string_view Bytes, std::size_t From) {
#ifdef __SSE2__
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

} // namespace

FieldBytes ScanField(std::string_view Bytes, std::size_t At) {
  if (At < Bytes.size() && Bytes[At] == '"') {
    // Skip doubled quotes; the first single one closes the field.
    std::size_t Quote = Bytes.find('"', At + 1);
    while (Quote != std::string_view::npos && Quote + 1 < Bytes.size() && Bytes[Quote + 1] == '"')
      Quote = Bytes.find('"', Quote + 2);
    if (Quote == std::string_view::npos) // not in bytes that parsed
      return {At + 1, Bytes.size(), Bytes.size(), true};
    return {At + 1, Quote, Quote + 1, true};
  }
  std::size_t End = FindFieldEnd(Bytes, At);
  const std::size_t Next = End;
  if (End < Bytes.size() && Bytes[End] == '\n' && End > At && Bytes[End - 1] == '\r')
    --End;
  return {At, End, Next, false};
}

bool DecodeField(std::string_view Raw, bool Quoted, std::string &Text) {
  Text.clear();
  bool Changed = false;
  for (std::size_t I = 0; I < Raw.size();) {
    const char Byte = Raw[I];
    if (Quoted && Byte == '"') { // the first of a doubled quote
      Text += '"';
      I += 2;
      Changed = true;
    } else if (Quoted && Byte == '\r' && I + 1 < Raw.size() && Raw[I + 1] == '\n') {
      Text += '\n';
      I += 2;
      Changed = true;
    } else if (static_cast<unsigned char>(Byte) < 0x80) {
      Text += Byte;
      ++I;
    } else if (const std::size_t Length = WellFormedLength(Raw.substr(I)); Length != 0) {
      Text.append(Raw.substr(I, Length));
      I += Length;
    } else {
      Text += ReplacementCharacter;
      ++I;
      Changed = true;
    }
  }
  return Changed;
}

} // namespace report
