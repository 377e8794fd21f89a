#ifndef TESTS_REFERENCE_REFERENCE_PARSER_H
#define TESTS_REFERENCE_REFERENCE_PARSER_H

// A deliberately plain reader of the report dialect, one character at a time
// exactly as the loading rules word it (reading a character, loading a
// report, parsing a field), with no speed tricks and nothing shared with the
// production parser. The tests and the fuzzers hold the production parser,
// the trimming and the JSON writer to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct Table {
  bool Loaded = false;
  std::vector<std::vector<std::string>> Records; // when Loaded
  std::string Reason;                            // "line L, column C: TEXT" otherwise
};

[[nodiscard]] Table Parse(std::string_view Bytes);

// One decoded character: its bytes (EF BF BD for a byte that starts no
// well-formed sequence), its code point and how many bytes it took.
struct Character {
  char32_t Code;
  std::size_t Length;
  bool Valid;
};

// Decodes the character at the start of Bytes, which must not be empty.
[[nodiscard]] Character Decode(std::string_view Bytes);

// Bytes with each byte that starts no well-formed sequence as U+FFFD.
[[nodiscard]] std::string Sanitize(std::string_view Bytes);

// Bytes without the White_Space characters at both ends.
[[nodiscard]] std::string_view Trim(std::string_view Bytes);

// The text of a JSON string literal (quotation marks included) as UTF-8, or
// nothing when the literal is not valid JSON: a raw character below U+0020,
// an unknown escape, a lone surrogate, text after the closing mark.
[[nodiscard]] std::optional<std::string> DecodeJsonString(std::string_view Literal);

} // namespace reference

#endif // TESTS_REFERENCE_REFERENCE_PARSER_H
