#include "report/internal/utf8.h"

#include <gtest/gtest.h>

namespace report {
namespace {

TEST(WellFormedLength, AcceptsShortestFormsOnly) {
  const struct {
    std::string_view Bytes;
    std::size_t Length;
  } Cases[] = {
      {"A", 1},
      {std::string_view("\0", 1), 1},
      {/*U+0080*/ "\xC2\x80", 2},
      {/*U+07FF*/ "\xDF\xBF", 2},
      {/*overlong*/ "\xC1\xBF", 0},
      {/*U+0800*/ "\xE0\xA0\x80", 3},
      {/*overlong*/ "\xE0\x9F\xBF", 0},
      {/*U+D7FF*/ "\xED\x9F\xBF", 3},
      {/*U+D800*/ "\xED\xA0\x80", 0},
      {/*U+E000*/ "\xEE\x80\x80", 3},
      {/*U+10000*/ "\xF0\x90\x80\x80", 4},
      {/*overlong*/ "\xF0\x8F\xBF\xBF", 0},
      {/*U+10FFFF*/ "\xF4\x8F\xBF\xBF", 4},
      {/*U+110000*/ "\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xF8", 0},
      {"\xFF", 0},
      {/*continuation*/ "\x80", 0},
      {/*cut*/ "\xE2\x82", 0},
      {/*broken*/ "\xE2\x82"
                  "A",
       0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(Case.Bytes)));
    EXPECT_EQ(WellFormedLength(Case.Bytes), Case.Length);
  }
}

TEST(CountCharacters, EachBadByteIsOneCharacter) {
  EXPECT_EQ(CountCharacters(""), 0u);
  EXPECT_EQ(CountCharacters("ab\rc"), 4u);
  EXPECT_EQ(CountCharacters("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(CountCharacters("\xE2\x82"
                            "A"),
            3u);
  EXPECT_EQ(CountCharacters("\xEF\xBB\xBF"), 1u);
}

} // namespace
} // namespace report
