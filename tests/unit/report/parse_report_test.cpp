#include "report/report_table.h"

#include "report/failure_lines.h"
#include "tests/support/worked_examples.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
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

// The index of records ends at MaxReportRecords: a report of that many
// records of two bytes loads, one record more fails at its line, blank
// lines counted. The limit is met where the index takes a chunk, which is
// the same for every kernel.
TEST(ParseReport, RecordsUpToTheLimit) {
  std::string Bytes(2 * MaxReportRecords, '\n');
  for (std::size_t Record = 0; Record < MaxReportRecords; ++Record)
    Bytes[2 * Record] = 'a';
  const auto Table = ParseReport(Bytes);
  ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
  EXPECT_EQ(Table->RecordCount(), MaxReportRecords);
  EXPECT_EQ(Table->Field(MaxReportRecords - 1, 0), "a");
  const auto Past = ParseReport(Bytes + "\nb");
  ASSERT_FALSE(Past.has_value());
  EXPECT_EQ(FormatParseError(Past.error()), "line 4194306, column 0: more than 4194304 records");
}

// The rewritten fields take at most the report's size and a MiB (their
// texts and 16 bytes each). Here each record has two: U+FFFD for a byte that
// does not decode and a"b, 38 bytes in all; 100,000 records of 9 bytes give
// a limit of 1,948,576 bytes, which record 51,279 passes (51,278 records
// take 1,948,564). A field of such bytes alone passes it once it takes
// 16 bytes and three for each byte of its own more than the report's size
// and a MiB. Up to the limit every rewritten text is kept.
TEST(ParseReport, RewrittenFieldsUpToTheLimit) {
  std::string Bytes;
  for (int Record = 0; Record < 100000; ++Record)
    Bytes += "\xFF,\"a\"\"b\"\n";
  for (const Kernel Loop : SupportedKernels()) {
    SCOPED_TRACE(KernelName(Loop));
    const auto Table = ParseReportWith(Bytes.substr(0, 9 * 10000), Loop);
    ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
    for (const std::size_t Record : {std::size_t{0}, std::size_t{9999}}) {
      EXPECT_EQ(Table->Field(Record, 0), "\xEF\xBF\xBD");
      EXPECT_EQ(Table->Field(Record, 1), "a\"b");
    }
    const auto Past = ParseReportWith(Bytes, Loop);
    ASSERT_FALSE(Past.has_value());
    EXPECT_EQ(FormatParseError(Past.error()),
              "line 51279, column 0: too many fields with bytes that are not UTF-8, doubled "
              "quotes or CR LF in quotes");
  }
  // "n\n", the field and "\n": 16 + 3 * Length <= Length + 3 + RewrittenSlack.
  const std::string Long((RewrittenSlack + 3 - sizeof(RewrittenField)) / 2, '\xFF');
  for (const auto &[Field, Loads] : {std::pair{Long, true}, std::pair{Long + '\xFF', false}}) {
    const auto Table = ParseReport("n\n" + Field + "\n");
    ASSERT_EQ(Table.has_value(), Loads);
    if (Loads)
      EXPECT_EQ(Table->Field(1, 0).size(), 3 * Field.size());
    else
      EXPECT_EQ(Table.error().Kind, ParseErrorKind::TooMuchRewritten);
  }
}

} // namespace
} // namespace report
