#include "report/failure_lines.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace report {
namespace {

TEST(FailureLines, Labels) {
  EXPECT_EQ(ErrorLabel, "Error:");
  EXPECT_EQ(ArgumentsLabel, "Error!");
  EXPECT_EQ(OpenLabel, "Open csv files error:");
  EXPECT_EQ(JsonLabel, "json err:");
}

TEST(ParseErrorText, OneTextPerKind) {
  EXPECT_EQ(ParseErrorText(ParseErrorKind::BareQuote), "bare \" in non-quoted-field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::ExtraneousQuote), "extraneous \" in field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::WrongFieldCount), "wrong number of fields in line");
}

TEST(FailureLines, Reasons) {
  EXPECT_EQ(SystemFailureReason(LoadFailureKind::Open, "/tmp/oracle/x.csv", ENOENT),
            "open /tmp/oracle/x.csv: no such file or directory");
  EXPECT_EQ(SystemFailureReason(LoadFailureKind::Read, "/tmp/oracle/x.csv", EISDIR),
            "read /tmp/oracle/x.csv: is a directory");
  EXPECT_EQ(FormatParseError({ParseErrorKind::WrongFieldCount, 2, 0}),
            "line 2, column 0: wrong number of fields in line");
  EXPECT_EQ(NarrowReportReason("/tmp/oracle/storeusage.csv", "pctfree", 5, 4),
            "/tmp/oracle/storeusage.csv: pctfree needs 5 fields per record, the report has 4");
  EXPECT_EQ(SlashInReportNameReason("../x"), "report name \"../x\" holds \"/\"");
  EXPECT_EQ(NoDataRecordReason("/tmp/oracle/a.csv", 1),
            "/tmp/oracle/a.csv: no data record, the report has 1 records");
}

} // namespace
} // namespace report
