#include "tests/e2e/e2e_case.h"
#include "tests/support/report_headings.h"
#include "tests/support/snapshot_reader.h"

namespace e2e {
namespace {

const std::string Storesnapshot = STORESNAPSHOT_PATH;
const std::string Usage = "storeusage.csv";
const std::string Info = "tablespace_info.csv";

// A field for the name and each figure of the figure table.
const std::string UsageReport = report_headings::Usage() + "  USERS  , 512 ,\t100\t,612,16.34\n"
                                                           "\"A$B#C:'\"\"\\\",1,2,3,\"4\n\"\n"
                                                           "DONN\xC3\x89"
                                                           "ES \xE6\x97\xA5,5,6,7,8\n"
                                                           "USERS,9,9,9,9\n";
const std::string InfoReport = report_headings::Info() + "P,USERS, READ ONLY \n"
                                                         "P,\"A$B#C:'\"\"\\\",ONLINE\n"
                                                         "P,OTHER,OFFLINE\n";

TEST(Storesnapshot, Documents) {
  const std::string MissingUsage =
      "Error: open /tmp/oracle/storeusage.csv: no such file or directory";
  const std::string MissingInfo =
      "Error: open /tmp/oracle/tablespace_info.csv: no such file or directory";
  RunCases(Storesnapshot,
           {
               {"both reports missing",
                {},
                {},
                "{\"usage_error\":\"" + MissingUsage + "\",\"usage\":{},\"info_error\":\"" +
                    MissingInfo + "\",\"status\":{}}\n"},
               {"a part reads only its report",
                {{Info, InfoReport}},
                {"status"},
                R"({"USERS":" READ ONLY ","A$B#C:'\"\\":"ONLINE","OTHER":"OFFLINE"})"
                "\n"},
               {"the pctfree part",
                {{Usage, UsageReport}},
                {"pctfree", "ignored"},
                R"({"USERS":"9","A$B#C:'\"\\":"4",)"
                "\"DONN\xC3\x89"
                "ES \xE6\x97\xA5\":\"8\"}\n"},
               {"a part whose report is missing",
                {{Info, InfoReport}},
                {"used"},
                "{\" error\":\"" + MissingUsage + "\"}\n"},
               {"any other argument is ignored",
                {{Usage, "N\n-\n"}, {Info, "N\n-\n"}},
                {"Used"},
                "{\"usage\":{},\"status\":{}}\n"},
           });
}

// Both reports FIFOs without a writer: the document comes at once, with each
// report's failure line.
TEST(Storesnapshot, FifosWithoutWriterDoNotWait) {
  Fixture Data;
  Data.MakeFifo(Usage);
  Data.MakeFifo(Info);
  ExpectCleanRun(RunProgram(Storesnapshot, {}, {.Data = &Data}),
                 "{\"usage_error\":\"Error: read /tmp/oracle/storeusage.csv: not a regular "
                 "file\",\"usage\":{},\"info_error\":\"Error: read "
                 "/tmp/oracle/tablespace_info.csv: not a regular file\",\"status\":{}}\n");
}

// The document says for every name, byte for byte, what storelist,
// storeusage and storedetail print on the same reports.
TEST(Storesnapshot, SaysWhatTheOtherProgramsSay) {
  Fixture Data;
  Data.Write(Usage, UsageReport);
  Data.Write(Info, InfoReport);
  const RunResult Snapshot = RunProgram(Storesnapshot, {}, {.Data = &Data});
  ASSERT_EQ(Snapshot.Stdout.back(), '\n');
  const auto Document = snapshot_reader::Read(
      std::string_view(Snapshot.Stdout).substr(0, Snapshot.Stdout.size() - 1));
  ASSERT_TRUE(Document.has_value()) << Snapshot.Stdout;
  ASSERT_EQ(Document->Usage.size(), 3u);
  for (const auto &[Name, Figures] : Document->Usage)
    for (const auto &[Word, Value] : Figures) {
      SCOPED_TRACE(Name + " " + Word);
      ExpectCleanRun(RunProgram(STOREUSAGE_PATH, {Name, Word}, {.Data = &Data}), Value + "\n");
    }
  for (const auto &[Name, Figures] : Document->Usage) {
    std::string Status;
    for (const auto &[Held, Value] : Document->Status)
      if (Held == Name)
        Status = Value;
    SCOPED_TRACE(Name);
    ExpectCleanRun(RunProgram(STOREDETAIL_PATH, {Name}, {.Data = &Data}), Status + "\n");
  }
  ExpectCleanRun(RunProgram(STORELIST_PATH, {}, {.Data = &Data}),
                 "{\"data\":[{\"{#TABLESPACE}\":\"USERS\"},{\"{#TABLESPACE}\":\"A$B#C:'\\\"\\\\\"},"
                 "{\"{#TABLESPACE}\":\"DONN\xC3\x89"
                 "ES \xE6\x97\xA5\"},{\"{#TABLESPACE}\":\"USERS\"}]}\n");
}

} // namespace
} // namespace e2e
