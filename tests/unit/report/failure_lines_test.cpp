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

// Every kind of failure with the line it gives: its fixed text, then a
// blank and the reason (none for the arguments).
TEST(FailureLines, EveryKindWithItsLine) {
  const struct {
    FailureKind Kind;
    std::string_view Label;
    std::string_view Line;
  } Cases[] = {
      {FailureKind::Arguments, "Error!", "Error!"},
      {FailureKind::Unusable, "Error:", "Error: why"},
      {FailureKind::NotOpened, "Open csv files error:", "Open csv files error: why"},
      {FailureKind::NotEncoded, "json err:", "json err: why"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Line);
    EXPECT_EQ(LabelOf(Case.Kind), Case.Label);
    EXPECT_EQ(FailureLine({Case.Kind, "why"}), Case.Line);
  }
}

// A load failure is told as Unusable ("Error:"), except an open failure by a
// program that tells it apart (reportcell).
TEST(FailureLines, LoadFailuresAsTold) {
  const struct {
    LoadFailureKind Kind;
    OpenFailureTold Told;
    FailureKind Expected;
  } Cases[] = {
      {LoadFailureKind::Open, OpenFailureTold::AsUnusable, FailureKind::Unusable},
      {LoadFailureKind::Read, OpenFailureTold::AsUnusable, FailureKind::Unusable},
      {LoadFailureKind::Parse, OpenFailureTold::AsUnusable, FailureKind::Unusable},
      {LoadFailureKind::Open, OpenFailureTold::AsNotOpened, FailureKind::NotOpened},
      {LoadFailureKind::Read, OpenFailureTold::AsNotOpened, FailureKind::Unusable},
      {LoadFailureKind::Parse, OpenFailureTold::AsNotOpened, FailureKind::Unusable},
  };
  for (const auto &Case : Cases) {
    const Failure Told = FailureOf({Case.Kind, "why"}, Case.Told);
    EXPECT_EQ(Told.Kind, Case.Expected);
    EXPECT_EQ(Told.Reason, "why");
  }
}

TEST(ParseErrorText, OneTextPerKind) {
  EXPECT_EQ(ParseErrorText(ParseErrorKind::BareQuote), "bare \" in non-quoted-field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::ExtraneousQuote), "extraneous \" in field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::WrongFieldCount), "wrong number of fields in line");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::TooManyRecords), "more than 4194304 records");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::TooMuchRewritten),
            "too many fields with bytes that are not UTF-8, doubled quotes or CR LF in quotes");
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
  EXPECT_EQ(OutOfMemoryReason, "cannot allocate memory");
}

// Each refusal of a report that is not the job's, with its kind: the open's
// where the report is not opened, the read's where, like a directory, it is
// no file to read.
TEST(FailureLines, RefusedReports) {
  const struct {
    RefusedReport Why;
    LoadFailureKind Kind;
    std::string_view Reason;
  } Cases[] = {
      {RefusedReport::DirectoryLink, LoadFailureKind::Open, "open /tmp/oracle: is a symbolic link"},
      {RefusedReport::DirectoryWritable, LoadFailureKind::Open,
       "open /tmp/oracle: writable by group or others and not sticky"},
      {RefusedReport::ParentWritable, LoadFailureKind::Open,
       "open /tmp/oracle: its parent /tmp is writable by group or others and not sticky"},
      {RefusedReport::Link, LoadFailureKind::Open, "open /tmp/oracle/x.csv: is a symbolic link"},
      {RefusedReport::OtherOwner, LoadFailureKind::Open,
       "open /tmp/oracle/x.csv: not owned by the owner of /tmp/oracle"},
      {RefusedReport::NotRegular, LoadFailureKind::Read,
       "read /tmp/oracle/x.csv: not a regular file"},
      {RefusedReport::TooLarge, LoadFailureKind::Read, "read /tmp/oracle/x.csv: larger than 1 GiB"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Reason);
    EXPECT_EQ(RefusedReportKind(Case.Why), Case.Kind);
    EXPECT_EQ(RefusedReportReason(Case.Why, "/tmp/oracle/x.csv"), Case.Reason);
  }
  // The directory of a report directly in / or named without one.
  EXPECT_EQ(RefusedReportReason(RefusedReport::DirectoryLink, "/x.csv"),
            "open /: is a symbolic link");
  EXPECT_EQ(RefusedReportReason(RefusedReport::OtherOwner, "x.csv"),
            "open x.csv: not owned by the owner of .");
  EXPECT_EQ(RefusedReportReason(RefusedReport::ParentWritable, "x.csv"),
            "open .: its parent .. is writable by group or others and not sticky");
  EXPECT_EQ(RefusedReportReason(RefusedReport::ParentWritable, "/x.csv"),
            "open /: its parent / is writable by group or others and not sticky");
}

} // namespace
} // namespace report
