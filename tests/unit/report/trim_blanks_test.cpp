#include "report/trim_blanks.h"

#include <gtest/gtest.h>

#include <string>

namespace report {
namespace {

// The 25 White_Space characters.
constexpr std::string_view WhiteSpace[] = {"\t",
                                           "\n",
                                           "\v",
                                           "\f",
                                           "\r",
                                           " ",
                                           /*U+0085*/ "\xC2\x85",
                                           /*U+00A0*/ "\xC2\xA0",
                                           /*U+1680*/ "\xE1\x9A\x80",
                                           /*U+2000*/ "\xE2\x80\x80",
                                           /*U+2001*/ "\xE2\x80\x81",
                                           /*U+2002*/ "\xE2\x80\x82",
                                           /*U+2003*/ "\xE2\x80\x83",
                                           /*U+2004*/ "\xE2\x80\x84",
                                           /*U+2005*/ "\xE2\x80\x85",
                                           /*U+2006*/ "\xE2\x80\x86",
                                           /*U+2007*/ "\xE2\x80\x87",
                                           /*U+2008*/ "\xE2\x80\x88",
                                           /*U+2009*/ "\xE2\x80\x89",
                                           /*U+200A*/ "\xE2\x80\x8A",
                                           /*U+2028*/ "\xE2\x80\xA8",
                                           /*U+2029*/ "\xE2\x80\xA9",
                                           /*U+202F*/ "\xE2\x80\xAF",
                                           /*U+205F*/ "\xE2\x81\x9F",
                                           /*U+3000*/ "\xE3\x80\x80"};

constexpr std::string_view NotWhiteSpace[] = {"\x1C",
                                              "\x1F",
                                              "\x7F",
                                              /*U+180E*/ "\xE1\xA0\x8E",
                                              /*U+200B*/ "\xE2\x80\x8B",
                                              /*U+FEFF*/ "\xEF\xBB\xBF",
                                              /*U+0080*/ "\xC2\x80",
                                              /*U+2030*/ "\xE2\x80\xB0",
                                              /*U+FFFD*/ "\xEF\xBF\xBD",
                                              /*lone A0*/ "\xA0",
                                              /*cut U+2028*/ "\xE2\x80"};

TEST(TrimBlanks, RemovesEachWhiteSpaceCharacterAtBothEnds) {
  static_assert(std::size(WhiteSpace) == 25);
  for (std::string_view Space : WhiteSpace) {
    SCOPED_TRACE(testing::PrintToString(std::string(Space)));
    const std::string Padded =
        std::string(Space) + "a" + std::string(Space) + "b" + std::string(Space);
    EXPECT_EQ(TrimBlanks(Padded), std::string("a") + std::string(Space) + "b");
    EXPECT_EQ(TrimBlanks(std::string(Space) + std::string(Space)), "");
  }
}

TEST(TrimBlanks, KeepsOtherCharactersAtTheEnds) {
  for (std::string_view Other : NotWhiteSpace) {
    SCOPED_TRACE(testing::PrintToString(std::string(Other)));
    // Appended, not added: GCC 12 warns falsely (-Wrestrict) on "..." + string at -O3.
    const std::string Text = std::string(" ").append(Other).append("x").append(Other).append("\t");
    EXPECT_EQ(TrimBlanks(Text), std::string(Other) + "x" + std::string(Other));
  }
}

TEST(TrimBlanks, EdgeTexts) {
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(" \t 42 \t "), "42");
  EXPECT_EQ(TrimBlanks("\r\nline 1\nline 2\r\n"), "line 1\nline 2");
  // A byte that starts no sequence stops the trimming, also in front of a
  // white space character that it cannot be part of.
  EXPECT_EQ(TrimBlanks("\xFF\xC2\xA0"), "\xFF");
  const std::string_view Text = "  USERS ";
  EXPECT_EQ(TrimBlanks(Text).data(), Text.data() + 2); // points into the argument
}

} // namespace
} // namespace report
