#include "report/lookup.h"

#include <gtest/gtest.h>

namespace report {
namespace {

// Names told apart by their first bytes and names that need the whole field
// trimmed must be found alike, in either name field.
TEST(FindLastRecord, FindsTheLastTrimmedMatch) {
  const std::string_view Report = "NAME,ID\n"
                                  "USERS,0\n"
                                  "USERS,1\n"
                                  "USERS2,2\n"
                                  "  USERS  ,3\n"
                                  "\"A,B\",4\n"
                                  "A,5\n"
                                  "\t,6\n"
                                  "\"TEMP\",7\n"
                                  "USERSX,8\n";
  const auto Table = ParseReport(Report);
  ASSERT_TRUE(Table.has_value());
  const struct {
    std::string_view Name;
    std::optional<std::size_t> Record;
  } Cases[] = {
      {"USERS", 4},
      {"USERS2", 3},
      {"USER", std::nullopt},
      {"A,B", 5},
      {"A", 6},
      {"", 7},
      {"TEMP", 8},
      {"USERSX", 9},
      {"NAME", std::nullopt},
      {" USERS", std::nullopt},
      {"users", std::nullopt},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name));
    EXPECT_EQ(FindLastRecord(*Table, 0, Case.Name), Case.Record);
  }
  EXPECT_EQ(FindLastRecord(*Table, 1, "3"), 4u);
  EXPECT_EQ(FindLastRecord(*Table, 1, "ID"), std::nullopt);
}

// A field with bytes that do not decode is compared by its text.
TEST(FindLastRecord, ComparesRewrittenText) {
  const auto Table = ParseReport("N\n-\nCAF\xC9\nX\n");
  ASSERT_TRUE(Table.has_value());
  EXPECT_EQ(FindLastRecord(*Table, 0, "CAF\xEF\xBF\xBD"), 2u);
  EXPECT_EQ(FindLastRecord(*Table, 0, "CAF\xC9"), std::nullopt);
}

} // namespace
} // namespace report
