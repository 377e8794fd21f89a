#ifndef REPORT_INTERNAL_UTF8_H
#define REPORT_INTERNAL_UTF8_H

// UTF-8 decoding as the report files use it: one character at a time, and
// every byte that does not begin a well-formed sequence is a character of its
// own (read as U+FFFD). Well-formed excludes overlong forms, the surrogates
// U+D800..U+DFFF and values above U+10FFFF.

#include <cstddef>
#include <string_view>

namespace report {

// The length (1 to 4) of the well-formed sequence that starts at Text[0], or 0
// when no well-formed sequence starts there. Text must not be empty.
[[nodiscard]] std::size_t WellFormedLength(std::string_view Text);

// The number of characters in Text, each byte that starts no well-formed
// sequence counting as one.
[[nodiscard]] std::size_t CountCharacters(std::string_view Text);

// The bytes of U+FFFD, which stands for every byte that does not decode.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

} // namespace report

#endif // REPORT_INTERNAL_UTF8_H
