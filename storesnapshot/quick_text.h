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

// storelist::AppendJsonString(Out, Text).
inline char *AppendJson(char *Out, std::string_view Text) {
#if REPORT_USE_SSE2
  // A text of up to 16 bytes, none of them below U+0020 or from 0x80 up
  // (both negative as signed bytes against 0x20) nor one of "\<>&, is
  // copied between quotation marks.
  if (Text.size() <= 16) {
    alignas(16) char Bytes[16] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a',
                                  'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    std::memcpy(Bytes, Text.data(), Text.size());
    const __m128i Block = _mm_load_si128(reinterpret_cast<const __m128i *>(Bytes));
    __m128i Special = _mm_cmplt_epi8(Block, _mm_set1_epi8(0x20));
    for (const char Byte : {'"', '\\', '<', '>', '&'})
      Special = _mm_or_si128(Special, _mm_cmpeq_epi8(Block, _mm_set1_epi8(Byte)));
    if (_mm_movemask_epi8(Special) == 0) {
      *Out++ = '"';
      std::memcpy(Out, Text.data(), Text.size());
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
