#ifndef STORESNAPSHOT_QUICK_TEXT_H
#define STORESNAPSHOT_QUICK_TEXT_H

// Short cuts for the texts of a snapshot, which are mostly short ASCII
// fields padded with blanks: trimming that skips the padding eight blanks at
// a time, and JSON strings that are copied as they stand when a short text
// has nothing to escape. Each gives what report::TrimBlanks and
// storelist::AppendJsonString give.

#include "report/kernels.h"
#include "report/trim_blanks.h"
#include "storelist/discovery.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if REPORT_USE_SSE2
#include <emmintrin.h>
#endif

namespace storesnapshot {

// report::TrimBlanks(Text). Blanks (U+0020) are white space: removing them
// from the ends first leaves the same result.
[[nodiscard]] inline std::string_view TrimPadded(std::string_view Text) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Blanks = 0x2020202020202020ULL;
    std::uint64_t Word;
    while (Text.size() >= 8) {
      std::memcpy(&Word, Text.data(), sizeof Word);
      if (const std::uint64_t Other = Word ^ Blanks; Other != 0) {
        Text.remove_prefix(static_cast<std::size_t>(std::countr_zero(Other)) / 8);
        break;
      }
      Text.remove_prefix(8);
    }
    while (Text.size() >= 8) {
      std::memcpy(&Word, Text.data() + Text.size() - 8, sizeof Word);
      if (const std::uint64_t Other = Word ^ Blanks; Other != 0) {
        Text.remove_suffix(static_cast<std::size_t>(std::countl_zero(Other)) / 8);
        break;
      }
      Text.remove_suffix(8);
    }
  }
  while (!Text.empty() && Text.front() == ' ')
    Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ')
    Text.remove_suffix(1);
  return report::TrimBlanks(Text);
}

// The bytes of a text of 1 to 16 bytes as two words that cover it, loaded
// from within the text only: the first and the last eight bytes (four, two,
// one for shorter texts), which overlap when the text is shorter than 16.
struct Cover {
  std::uint64_t Low;
  std::uint64_t High;
  std::size_t Half; // bytes in each word
};

// Copies of constant size, which the compiler turns into single moves.
template <std::size_t Size>
[[gnu::always_inline]] inline std::uint64_t Load(const char *Bytes) {
  std::uint64_t Word = 0;
  std::memcpy(&Word, Bytes, Size);
  return Word;
}

template <std::size_t Size>
[[gnu::always_inline]] inline void Store(char *Out, std::uint64_t Word) {
  std::memcpy(Out, &Word, Size);
}

[[nodiscard, gnu::always_inline]] inline Cover CoverOf(const char *Bytes, std::size_t Length) {
  const char *Last = Bytes + Length;
  if (Length >= 8)
    return {Load<8>(Bytes), Load<8>(Last - 8), 8};
  if (Length >= 4)
    return {Load<4>(Bytes), Load<4>(Last - 4), 4};
  if (Length >= 2)
    return {Load<2>(Bytes), Load<2>(Last - 2), 2};
  return {Load<1>(Bytes), Load<1>(Bytes), 1};
}

// Writes the Length bytes that Words covers at Out.
[[gnu::always_inline]] inline void PutCover(char *Out, const Cover &Words, std::size_t Length) {
  char *Last = Out + Length;
  switch (Words.Half) {
  case 8:
    Store<8>(Out, Words.Low);
    Store<8>(Last - 8, Words.High);
    break;
  case 4:
    Store<4>(Out, Words.Low);
    Store<4>(Last - 4, Words.High);
    break;
  case 2:
    Store<2>(Out, Words.Low);
    Store<2>(Last - 2, Words.High);
    break;
  default:
    Store<1>(Out, Words.Low);
  }
}

// storelist::AppendJsonString(Out, Text).
inline char *AppendJson(char *Out, std::string_view Text) {
#if REPORT_USE_SSE2
  // A text of 1 to 16 bytes, none of them below U+0020 or from 0x80 up
  // (both negative as signed bytes against 0x20) nor one of "\<>&, is
  // copied between quotation marks. The words repeat bytes of a short text
  // and fill with zeros past its end; a zero byte of the text is caught all
  // the same, and the zeros of the filling are not looked at.
  if (!Text.empty() && Text.size() <= 16) {
    const Cover Words = CoverOf(Text.data(), Text.size());
    const __m128i Block = _mm_set_epi64x(static_cast<long long>(Words.High), static_cast<long long>(Words.Low));
    __m128i Special = _mm_cmplt_epi8(Block, _mm_set1_epi8(0x20));
    for (const char Byte : {'"', '\\', '<', '>', '&'})
      Special = _mm_or_si128(Special, _mm_cmpeq_epi8(Block, _mm_set1_epi8(Byte)));
    const unsigned Used = (1U << Words.Half) - 1;
    if ((static_cast<unsigned>(_mm_movemask_epi8(Special)) & (Used | Used << 8)) == 0) {
      *Out++ = '"';
      PutCover(Out, Words, Text.size());
      Out += Text.size();
      *Out++ = '"';
      return Out;
    }
  }
#endif
  return storelist::AppendJsonString(Out, Text);
}

} // namespace storesnapshot

#endif // STORESNAPSHOT_QUICK_TEXT_H
