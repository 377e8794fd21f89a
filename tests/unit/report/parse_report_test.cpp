#include "report/report_table.h"

#include "report/failure_lines.h"
#include "tests/support/worked_examples.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace report {
namespace {

using worked::AllFields;
using worked::BadReports;
using worked::GoodReports;
using worked::Records;

TEST(ParseReport, LoadsTheDialect) {
  for (const Kernel Loop : SupportedKernels())
    for (const worked::GoodReport &Case : GoodReports) {
      SCOPED_TRACE(std::string(Case.Name) + " (" + std::string(KernelName(Loop)) + ")");
      const auto Table = ParseReportWith(Case.Bytes, Loop);
      ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
      EXPECT_EQ(AllFields(*Table), Case.Expected);
    }
}

TEST(ParseReport, NamesFirstFault) {
  for (const Kernel Loop : SupportedKernels())
    for (const worked::BadReport &Case : BadReports) {
      SCOPED_TRACE(std::string(Case.Name) + " (" + std::string(KernelName(Loop)) + ")");
      const auto Table = ParseReportWith(Case.Bytes, Loop);
      ASSERT_FALSE(Table.has_value());
      EXPECT_EQ(FormatParseError(Table.error()), Case.Reason);
    }
}

TEST(ParseReport, GivesFaultKindAndPosition) {
  const auto Table = ParseReport("id,name\n1,\"x\"y\n");
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, ParseErrorKind::ExtraneousQuote);
  EXPECT_EQ(Table.error().Line, 2u);
  EXPECT_EQ(Table.error().Column, 4u);
}

// Special bytes are found 64 at a time; a field, a doubled quote or a
// multi-byte character that crosses a block boundary must parse the same.
TEST(ParseReport, FieldsAcrossBlockBoundaries) {
  for (const Kernel Loop : SupportedKernels())
    for (std::size_t Pad = 50; Pad < 140; ++Pad) {
      SCOPED_TRACE(std::to_string(Pad) + " (" + std::string(KernelName(Loop)) + ")");
      const std::string Name(Pad, 'n');
      const std::string Bytes =
          Name + ",\"a\"\"b\"," + "\xE2\x82\xAC" + "\r\n" + Name + ",\"\n\",\xE2\x82\n";
      const auto Table = ParseReportWith(Bytes, Loop);
      ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
      EXPECT_EQ(AllFields(*Table), (Records{{Name, "a\"b", "\xE2\x82\xAC"},
                                            {Name, "\n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
    }
}

TEST(ParseReport, HundredGoodRecordsThenBareQuote) {
  std::string Bytes;
  for (int Record = 0; Record < 100; ++Record)
    Bytes += "USERS,1,2,3,4\n";
  Bytes += "TEMP,1,2,3,4\"\n";
  const auto Table = ParseReport(Bytes);
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(FormatParseError(Table.error()), "line 101, column 12: bare \" in non-quoted-field");
}

} // namespace
} // namespace report
