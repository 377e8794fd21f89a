// The whole data half on spools written by hand: the names checked over
// every database, a failed database keeping its last good records (carried
// into the report's shape now), both reports written together, the state
// report on every run. In a directory of its own under the system's
// temporary directory; no root needed.

#include "jobdata/records.h"
#include "jobdata/run.h"
#include "report/lookup.h"
#include "tests/unit/jobdata/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A database as a case describes it. Usage and Containers count only when Ended is Read: for any
// other end RunJob writes no spools and hands the database to Publish with the reason "down".
struct Spooled {
  std::string Sid, Qualifier;
  jobdata::Session Ended;
  std::vector<std::string> Usage; // the usage records; the info records follow from their names
  std::string Containers = {};    // containers.txt but its END OF REPORT line
};

using jobdata_test::Slurp;
using jobdata_test::Spit;

// Cuts the quoted name off the front, up to the first quote that a comma follows, so a colon or a
// no-break space inside the name stays: "USERS",2,0,2,0.00 gives "PERMANENT","USERS","ONLINE". The
// record has to begin with a quoted name.
std::string InfoOf(const std::string &Usage) {
  return "\"PERMANENT\"," + std::string(Usage.substr(0, Usage.find("\",") + 1)) + ",\"ONLINE\"";
}

struct Outcome {
  int Status = 0;
  std::vector<std::string> Told;
  std::string Usage; // the usage report's data records, one a line
};

// Runs Publish once in a fresh directory and copies out what the tests compare before the
// directory goes. An empty LastUsage stands for a first run, with no earlier reports; LastInfo is
// then not written either.
Outcome RunJob(const std::vector<Spooled> &Databases, const std::string &LastUsage,
               const std::string &LastInfo) {
  // mkdtemp puts the unique name over the six X's in place, so it is given the string's own
  // writable buffer and not a constant.
  std::string Template = (fs::temp_directory_path() / "publish_test.XXXXXX").string();
  const fs::path Root = mkdtemp(Template.data());
  const fs::path Work = Root / "work", Data = Root / "data";
  fs::create_directories(Work);
  fs::create_directories(Data);
  if (!LastUsage.empty()) {
    Spit(Data / "storeusage.csv", LastUsage);
    Spit(Data / "tablespace_info.csv", LastInfo);
  }
  std::vector<jobdata::Configured> Given;
  for (const Spooled &Each : Databases) {
    // A failed database is passed on too, before the loop skips its spools: this is how Publish
    // learns whose last records it has to keep.
    Given.push_back(
        {Each.Sid, Each.Qualifier, Each.Ended, Each.Ended == jobdata::Session::Read ? "" : "down"});
    if (Each.Ended != jobdata::Session::Read)
      continue;
    const fs::path Directory = Work / Each.Sid;
    fs::create_directories(Directory);
    // The 0 is the container's number, and it returns in the names usage.0.csv, info.0.csv and
    // storage.0.txt below; the REM line closes the list.
    Spit(Directory / "containers.sql", "@/sql/container.sql 0 " + Each.Sid + "\nREM END OF LIST\n");
    std::string Usage, Info;
    for (const std::string &Record : Each.Usage) {
      Usage += Record + "\n";
      Info += InfoOf(Record) + "\n";
    }
    Spit(Directory / "usage.0.csv", Usage + "END OF REPORT\n");
    Spit(Directory / "info.0.csv", Info + "END OF REPORT\n");
    // No file records, so nothing caps the figures: they come back with "maxbytes","" although the
    // setting passed to Publish is "storage".
    Spit(Directory / "storage.0.txt", "END OF REPORT\n");
    Spit(Directory / "containers.txt", Each.Containers + "END OF REPORT\n");
  }
  Outcome Result;
  Result.Status =
      jobdata::Publish({Work.string(), Data.string(), 1000, "storage", 0644}, Given, Result.Told);
  const std::string Report = Slurp(Data / "storeusage.csv");
  // Skips the heading and the dashes by looking for the second newline. Without two newlines the
  // search gives npos, which plus 1 wraps to 0, and the whole text is compared, so a broken report
  // shows in the failure.
  Result.Usage =
      Report.substr(std::min(Report.size(), Report.find('\n', Report.find('\n') + 1) + 1));
  fs::remove_all(Root);
  return Result;
}

std::string Told(const Outcome &Result) {
  std::string All;
  for (const std::string &Line : Result.Told)
    All += Line + "\n";
  return All;
}

// ORCL publishes bare names (its qualifier is "-") and SALES publishes names that begin with
// SALES:, so a tablespace of ORCL that is itself called SALES:something would be taken for one of
// SALES's.
TEST(Publish, NamesAcrossDatabases) {
  const std::string Nbsp = "\xC2\xA0";
  const std::string Sales = "\"SALES:USERS\",1,1,2,50.00";
  struct Case {
    std::string Label;
    std::vector<std::string> Orcl;
    std::string Usage, Said;
  };
  // As the job writes them, TOTAL_LIMIT=maxbytes.
  const std::string Own = ",\"maxbytes\",\"\"";
  // SALES's own record has to come out in each case. In the first, GHOST is left out although
  // SALES has no tablespace of that name: the form of the name is enough.
  const Case Cases[] = {
      {"another qualifier's form: left out, not published as SALES's",
       {"\"USERS\",2,0,2,0.00", "\"SALES:GHOST\",2,0,2,0.00"},
       "\"USERS\",2,0,2,0.00" + Own + "\n" + Sales + Own + "\n",
       "database ORCL: the tablespace \"SALES:GHOST\" is left out of the reports: its name takes "
       "the form"},
      {"another database's name: that tablespace alone left out, both published",
       {"\"USERS\",2,0,2,0.00", "\"SALES:USERS\",2,0,2,0.00"},
       "\"USERS\",2,0,2,0.00" + Own + "\n" + Sales + Own + "\n",
       "database ORCL: the tablespace \"SALES:USERS\" is left out"},
      {"another database's name with a no-break space: SALES keeps its own figure",
       {"\"SALES:USERS" + Nbsp + "\",2,0,2,0.00"},
       Sales + Own + "\n",
       "database ORCL: the tablespace \"SALES:USERS" + Nbsp + "\" is left out"},
  };
  for (const Case &Each : Cases) {
    const Outcome Result = RunJob({{"ORCL", "-", jobdata::Session::Read, Each.Orcl},
                                   {"SALES", "SALES", jobdata::Session::Read, {Sales}}},
                                  "", "");
    // Leaving out a tablespace is told but is no failure of the run, hence status 0.
    EXPECT_EQ(Result.Status, 0) << Each.Label << "\n" << Told(Result);
    EXPECT_EQ(Result.Usage, Each.Usage) << Each.Label;
    EXPECT_NE(Told(Result).find(Each.Said), std::string::npos) << Each.Label << "\n"
                                                               << Told(Result);
  }
}

// Both kinds of name that reach a message are tried: a tablespace, and a pluggable database from
// containers.txt that is told because it is MOUNTED.
TEST(Publish, ToldLinesCarryNoControlCharacters) {
  const Outcome Result = RunJob({{"ORCL",
                                  "-",
                                  jobdata::Session::Read,
                                  {"\"USERS\",2,0,2,0.00", "\"A\x1B[2J\",2,0,2,0.00"},
                                  "P\x1B]0;owned\x07,ORCL,MOUNTED,NO\n"}},
                                "", "");
  EXPECT_EQ(Result.Status, 0);
  const std::string All = Told(Result);
  EXPECT_EQ(All.find('\x1B'), std::string::npos) << All;
  // The search above would also pass if the line had been dropped, so this one asks for the line
  // itself, with the bytes 1B and 07 spelled out as \x1B and \x07.
  EXPECT_NE(All.find("the pluggable database P\\x1B]0;owned\\x07 (MOUNTED) is not in the reports"),
            std::string::npos)
      << All;
}

// SALES fails and ORCL is read, over a last report that holds a record of each. ORCL's old
// 1,1,2,50.00 has to give way to its new 2,0,2,0.00, while SALES's record is carried into today's
// columns.
TEST(Publish, AFailedDatabaseKeepsItsLastGoodRecordsInTheShapeNow) {
  const std::string Heading = jobdata::HeadingRecord(jobdata::ReportKind::Usage);
  const std::string Info =
      jobdata::HeadingRecord(jobdata::ReportKind::Info) + "\n" +
      jobdata::DashesRecord(jobdata::ReportKind::Info) +
      "\n\"PERMANENT\",\"USERS\",\"ONLINE\"\n\"PERMANENT\",\"SALES:USERS\",\"ONLINE\"\n";
  // A heading of the figure table by its word, for the older shapes.
  const auto Of = [](std::string_view Word) {
    // Taken from the table, so the old headings follow it if it changes. A word the table does not
    // have gives an empty heading.
    for (const report::UsageMetric &Metric : report::UsageMetrics)
      if (Metric.Word == Word)
        return std::string(Metric.Heading);
    return std::string();
  };
  const std::string Name(report::UsageNameHeading);
  struct Case {
    std::string Label, LastUsage, Usage;
  };
  // The last two columns: what a record read now gets, and what a carried record gets when its old
  // shape did not say what limited the total.
  const std::string Own = ",\"maxbytes\",\"\"", Unknown = ",\"\",\"\"";
  // Columns are matched by heading and not by place. In the last case "SALES:USERS",4,9,3,1,25.00
  // stands under total, OLD, used, free, pctfree; OLD's 9 is dropped and the rest becomes
  // 3,1,4,25.00. Without pctfree the figure stays empty, 3,1,4,,"","", and is not worked out from
  // the others.
  const Case Cases[] = {
      {"the same shape: its lines as they stand",
       Heading + "\n" + jobdata::DashesRecord(jobdata::ReportKind::Usage) +
           "\n\"USERS\",1,1,2,50.00" + Own + "\n\"SALES:USERS\",3,1,4,25.00,\"storage\",\"/u01\"\n",
       "\"USERS\",2,0,2,0.00" + Own + "\n\"SALES:USERS\",3,1,4,25.00,\"storage\",\"/u01\"\n"},
      {"the shape before LIMIT and UNIT: carried, the limit not known",
       Name + "," + Of("used") + "," + Of("free") + "," + Of("total") + "," + Of("pctfree") +
           "\n-,-,-,-,-\n\"USERS\",1,1,2,50.00\n\"SALES:USERS\",3,1,4,25.00\n",
       "\"USERS\",2,0,2,0.00" + Own + "\n\"SALES:USERS\",3,1,4,25.00" + Unknown + "\n"},
      {"an older shape without pctfree: carried, the figure empty",
       Name + "," + Of("used") + "," + Of("free") + "," + Of("total") +
           "\n-,-,-,-\n\"USERS\",1,1,2\n\"SALES:USERS\",3,1,4\n",
       "\"USERS\",2,0,2,0.00" + Own + "\n\"SALES:USERS\",3,1,4," + Unknown + "\n"},
      {"an older shape with a column since removed and the columns in another order",
       Name + "," + Of("total") + ",OLD," + Of("used") + "," + Of("free") + "," + Of("pctfree") +
           "\n-,-,-,-,-,-\n\"USERS\",2,9,1,1,50.00\n\"SALES:USERS\",4,9,3,1,25.00\n",
       "\"USERS\",2,0,2,0.00" + Own + "\n\"SALES:USERS\",3,1,4,25.00" + Unknown + "\n"},
  };
  for (const Case &Each : Cases) {
    const Outcome Result = RunJob({{"ORCL", "-", jobdata::Session::Read, {"\"USERS\",2,0,2,0.00"}},
                                   {"SALES", "SALES", jobdata::Session::Failed, {}}},
                                  Each.LastUsage, Info);
    // One failed database makes the status 1, even though both reports are written with its old
    // records in them.
    EXPECT_EQ(Result.Status, 1) << Each.Label;
    EXPECT_EQ(Result.Usage, Each.Usage) << Each.Label << "\n" << Told(Result);
    EXPECT_NE(Told(Result).find("database SALES: down; its last good records stay"),
              std::string::npos)
        << Told(Result);
  }
}

} // namespace
