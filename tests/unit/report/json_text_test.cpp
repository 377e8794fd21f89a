#include "report/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace report {
namespace {

std::string Json(std::string_view Text) {
  std::string Out;
  AppendJsonString(Out, Text);
  return Out;
}

TEST(AppendJsonString, FollowsTheEscapeTable) {
  const struct {
    std::string_view Text;
    std::string_view Json;
  } Cases[] = {
      {"", R"("")"},
      {"USERS", R"("USERS")"},
      {"A\"B<D", R"("A\"B\u003cD")"},
      {"\\", R"("\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\0\b\f\x1b\x1f", 5), R"("\u0000\u0008\u000c\u001b\u001f")"},
      {"<>&", R"("\u003c\u003e\u0026")"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       R"("a\u2028b\u2029c")"},
      {"\x7F/'", "\"\x7F/'\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\""},
      {"\xFF"
       "a\x80",
       R"("\ufffda\ufffd")"},
      {/*cut, then ASCII*/ "\xE2\x82"
                           "A",
       R"("\ufffd\ufffdA")"},
      {/*overlong, surrogate*/ "\xC0\xAF\xED\xA0\x80", R"("\ufffd\ufffd\ufffd\ufffd\ufffd")"},
      {"{#TABLESPACE}", R"("{#TABLESPACE}")"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(Case.Text)));
    EXPECT_EQ(Json(Case.Text), Case.Json);
  }
}

TEST(AppendJsonString, AppendsAfterExistingText) {
  std::string Out = "x:";
  AppendJsonString(Out, "y");
  EXPECT_EQ(Out, "x:\"y\"");
}

} // namespace
} // namespace report
