#include "report/trim_blanks.h"

#include "report/kernels.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if REPORT_USE_SSE2
#include <emmintrin.h>
#endif

namespace report {

namespace {

// The white space characters beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> WideWhiteSpace = {
    "\xC2\x85",     /* U+0085 next line */
    "\xC2\xA0",     /* U+00A0 no-break space */
    "\xE1\x9A\x80", /* U+1680 Ogham space mark */
    "\xE2\x80\x80", /* U+2000 en quad */
    "\xE2\x80\x81", /* U+2001 em quad */
    "\xE2\x80\x82", /* U+2002 en space */
    "\xE2\x80\x83", /* U+2003 em space */
    "\xE2\x80\x84", /* U+2004 three-per-em space */
    "\xE2\x80\x85", /* U+2005 four-per-em space */
    "\xE2\x80\x86", /* U+2006 six-per-em space */
    "\xE2\x80\x87", /* U+2007 figure space */
    "\xE2\x80\x88", /* U+2008 punctuation space */
    "\xE2\x80\x89", /* U+2009 thin space */
    "\xE2\x80\x8A", /* U+200A hair space */
    "\xE2\x80\xA8", /* U+2028 line separator */
    "\xE2\x80\xA9", /* U+2029 paragraph separator */
    "\xE2\x80\xAF", /* U+202F narrow no-break space */
    "\xE2\x81\x9F", /* U+205F medium mathematical space */
    "\xE3\x80\x80", /* U+3000 ideographic space */
};

bool IsAsciiWhiteSpace(char Byte) { return (Byte >= '\t' && Byte <= '\r') || Byte == ' '; }

// The length of the white space character beyond ASCII at the start of
// Text, or 0.
std::size_t LeadingWhiteSpace(std::string_view Text) {
  for (std::string_view Space : WideWhiteSpace)
    if (Text.starts_with(Space))
      return Space.size();
  return 0;
}

// The length of the white space character beyond ASCII at the end of Text,
// or 0. The match is exact: the lead bytes C2, E1, E2 and E3 never continue
// another sequence, so a match at the end is always a whole character.
std::size_t TrailingWhiteSpace(std::string_view Text) {
  for (std::string_view Space : WideWhiteSpace)
    if (Text.ends_with(Space))
      return Space.size();
  return 0;
}

// Report writers pad their columns with blanks: runs of them are passed 16
// at a time where SSE2 is at hand, one at a time elsewhere.
#if REPORT_USE_SSE2
std::uint32_t BlankMask(const char *Sixteen) {
  __m128i Bytes;
  std::memcpy(&Bytes, Sixteen, sizeof Bytes);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(' '))));
}
#endif

const char *SkipBlanksForward(const char *Begin, const char *End) {
#if REPORT_USE_SSE2
  while (End - Begin >= 16) {
    const std::uint32_t Blanks = BlankMask(Begin);
    if (Blanks != 0xFFFF)
      return Begin + std::countr_one(Blanks);
    Begin += 16;
  }
#endif
  while (Begin != End && *Begin == ' ')
    ++Begin;
  return Begin;
}

const char *SkipBlanksBackward(const char *Begin, const char *End) {
#if REPORT_USE_SSE2
  while (End - Begin >= 16) {
    const std::uint32_t Blanks = BlankMask(End - 16);
    if (Blanks != 0xFFFF)
      return End - std::countl_one(static_cast<std::uint16_t>(Blanks));
    End -= 16;
  }
#endif
  while (End != Begin && End[-1] == ' ')
    --End;
  return End;
}

} // namespace

std::string_view TrimBlanksAtEnds(std::string_view Text) {
  const char *Begin = Text.data();
  const char *End = Begin + Text.size();
  while (Begin != End && !IsVisibleAscii(*Begin)) {
    Begin = SkipBlanksForward(Begin, End);
    while (Begin != End && IsAsciiWhiteSpace(*Begin))
      ++Begin;
    if (Begin == End || static_cast<unsigned char>(*Begin) < 0x80)
      break;
    const std::size_t Length = LeadingWhiteSpace({Begin, End});
    if (Length == 0)
      break;
    Begin += Length;
  }
  while (Begin != End && !IsVisibleAscii(End[-1])) {
    End = SkipBlanksBackward(Begin, End);
    while (Begin != End && IsAsciiWhiteSpace(End[-1]))
      --End;
    if (Begin == End || static_cast<unsigned char>(End[-1]) < 0x80)
      break;
    const std::size_t Length = TrailingWhiteSpace({Begin, End});
    if (Length == 0)
      break;
    End -= Length;
  }
  return {Begin, static_cast<std::size_t>(End - Begin)};
}

} // namespace report
