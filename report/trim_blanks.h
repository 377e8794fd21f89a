#ifndef REPORT_TRIM_BLANKS_H
#define REPORT_TRIM_BLANKS_H

#include <string_view>

namespace report {

// Returns Text without the white space characters at its start and its end:
// the 25 characters with the Unicode White_Space property (U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000), each as its UTF-8 bytes. Characters between the first and
// the last other character stay. U+200B and U+FEFF are not white space, and
// a byte that starts no well-formed sequence stops the trimming.
//
// The result points into Text; nothing is allocated.
[[nodiscard]] std::string_view TrimBlanksAtEnds(std::string_view Text);

// A visible ASCII character: U+0021 to U+007E, which is never white space.
[[nodiscard]] inline bool IsVisibleAscii(char Byte) { return Byte > ' ' && Byte < '\x7F'; }

// A text that starts and ends with a visible ASCII character has nothing to
// trim; that is decided here, without a call.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view Text) {
  if (!Text.empty() && IsVisibleAscii(Text.front()) && IsVisibleAscii(Text.back()))
    return Text;
  return TrimBlanksAtEnds(Text);
}

} // namespace report

#endif // REPORT_TRIM_BLANKS_H
