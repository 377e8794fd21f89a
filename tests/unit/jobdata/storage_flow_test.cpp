// The job's storage half: each container's storage spool read, the host
// of the session's instance, each database's share of the time for its
// looks, the records of all its containers capped at once, and a database
// whose files are not on this host published with its MAXBYTES figures
// and a state that says so. Spools written by hand under the system's
// temporary directory; no root needed.

#include "jobdata/capacity.h"
#include "jobdata/run.h"
#include "tests/unit/jobdata/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A spool without its last line is Failed, as it may lack files; an error of the query in a
// complete spool is not. That one only loses the cap, so it goes to Told, and the container's
// figures can still be published.
TEST(StorageFlow, ReadsEachContainersSpool) {
  const struct {
    std::string Label, Spool;
    bool Failed;
    std::string Reason, Told;
    // Counts the F records only: the A record of the first case, a disk group, is not among them.
    std::size_t Files;
  } Cases[] = {
      {"records", "F,\"A\",1,2,/u01/a.dbf\nA,5,DG\nEND OF REPORT\n", false, "", "", 1},
      {"none", "END OF REPORT\n", false, "", "", 0},
      {"cut short", "F,\"A\",1,2,/u01/a.dbf\n", true,
       "the storage records are cut short (no END OF REPORT line at their end)", "", 0},
      {"an error, then cut short", "ORA-00942: table or view does not exist\n", true,
       "the storage records are cut short (no END OF REPORT line at their end)", "", 0},
      {"out of shape", "F,\"A\",x,2,/u01/a.dbf\nEND OF REPORT\n", true,
       "storage record 1 is not F,NAME,BYTES,MOST,PATH: F,\"A\",x,2,/u01/a.dbf", "", 0},
      {"an error of the query",
       "ERROR at line 1:\nORA-00942: table or view does not exist\nEND OF REPORT\n", false, "",
       "TOTAL is not capped by the storage: ORA-00942: table or view does not exist (the "
       "monitoring user needs the grants of monitoring_user.sql; TOTAL_LIMIT=maxbytes does "
       "without)",
       0},
  };
  // The END OF REPORT line is looked for before errors are: the ORA-00942 text without it gives
  // the reason of a cut spool, and the same text with it gives the message about the grants.
  for (const auto &Each : Cases) {
    const jobdata::StorageSpool Read = jobdata::ReadStorageSpool(Each.Spool);
    EXPECT_EQ(Read.Failed, Each.Failed) << Each.Label;
    EXPECT_EQ(Read.Reason, Each.Reason) << Each.Label;
    EXPECT_EQ(Read.Told, Each.Told) << Each.Label;
    EXPECT_EQ(Read.Records.Files.size(), Each.Files) << Each.Label;
  }
}

// The last field of the session record, ORCL2, is looked up among the instance names, and the host
// beside it is returned as written, domain included. Where either spool is unusable there is no
// host, rather than a guess at the first one listed.
TEST(StorageFlow, HostOfTheSessionsInstance) {
  const std::string Session = "ORCL,PRIMARY,READ WRITE,YES,CDB$ROOT,ORCL2\nEND OF REPORT\n";
  const std::string Two = "1,ORCL1,db1,OPEN\n2,ORCL2,db2.example.com,OPEN\nEND OF REPORT\n";
  const struct {
    std::string Label, Session, Instances;
    // nullopt means the host is not known, which is not the same as an empty name.
    std::optional<std::string> Host;
  } Cases[] = {
      {"the session's instance among two", Session, Two, "db2.example.com"},
      {"an instance not listed", Session, "1,ORCL1,db1,OPEN\nEND OF REPORT\n", std::nullopt},
      {"instances cut short", Session, "1,ORCL1,db1,OPEN\n2,ORCL2,db2,OPEN\n", std::nullopt},
      {"an error in the instances", Session,
       "ERROR at line 1:\nORA-00942: table or view does not exist\nEND OF REPORT\n", std::nullopt},
      {"no session record", "END OF REPORT\n", Two, std::nullopt},
      {"no files (an older SQL)", "", "", std::nullopt},
  };
  for (const auto &Each : Cases)
    EXPECT_EQ(jobdata::SessionHost(Each.Session, Each.Instances), Each.Host) << Each.Label;
}

// The time left is divided by the databases still to come: 30 seconds for three gives the first
// one 10. The current time is an argument, so the cases need no waiting.
TEST(StorageFlow, EachDatabaseItsShareOfWhatIsLeft) {
  const Clock::time_point Now{};
  const auto S = [](int Seconds) { return std::chrono::seconds(Seconds); };
  // Two edges: an end already passed gives Now, not a moment before it, and a count of 0 gives the
  // whole time left instead of a division by zero.
  const struct {
    std::string Label;
    Clock::time_point End;
    std::size_t Left;
    Clock::time_point Share;
  } Cases[] = {
      {"one database", Now + S(30), 1, Now + S(30)},
      {"the first of three", Now + S(30), 3, Now + S(10)},
      {"the end passed", Now - S(5), 2, Now},
      {"none counted", Now + S(8), 0, Now + S(8)},
  };
  for (const auto &Each : Cases)
    EXPECT_EQ(jobdata::ShareOf(Now, Each.End, Each.Left), Each.Share) << Each.Label;
}

// Two containers of a database that runs on another host: nothing looked
// at, every figure the files' MAXBYTES, the state and the message once for
// the database; a disk group still caps.
TEST(StorageFlow, ADatabaseOnAnotherHostIsToldOnceForAllItsContainers) {
  // Both containers name the disk group DG with the same 20 left. It is one group seen twice, so
  // the 20 has to count once.
  const jobdata::StorageSpool Root = jobdata::ReadStorageSpool(
      "A,20,DG\nF,\"CDB-ROOT:APP\",50,100,/u02/oradata/app01.dbf\nEND OF REPORT\n");
  const jobdata::StorageSpool Pdb =
      jobdata::ReadStorageSpool("A,20,DG\nF,\"PDB1:APP\",50,100,/u02/oradata/pdb1/app01.dbf\n"
                                "F,\"PDB1:ASM\",50,100,+DG/pdb1/asm01.dbf\nEND OF REPORT\n");
  // The second record has a field too many for a usage record. It has to come back as it was,
  // without the two limit columns, and must not stop the records after it.
  std::vector<std::string> Records = {R"("CDB-ROOT:APP",10,90,100,90.00)",
                                      R"("PDB1:APP",10,90,100,90.00,extra)",
                                      R"("PDB1:ASM",10,90,100,90.00)"};
  // Changes Records in place and returns what is said of the database as a whole. The .invalid
  // ending is reserved and names no real host, so the files count as another machine's wherever
  // the test runs.
  const storage::DatabaseStorage Found =
      jobdata::CapRecords(Records, {{Root.Records, Pdb.Records},
                                    storage::Setting::Storage,
                                    "elsewhere.invalid",
                                    Clock::now() + std::chrono::seconds(5)});
  // ASM's file holds 50 and may grow to 100, but DG has 20 left: the total becomes 50 + 20 = 70,
  // free 70 - 10 = 60, and 60 of 70 is 85.71 percent. Were DG's 20 added up over the containers,
  // the total would be 90.
  EXPECT_EQ(Records, (std::vector<std::string>{R"("CDB-ROOT:APP",10,90,100,90.00,"maxbytes","")",
                                               R"("PDB1:APP",10,90,100,90.00,extra)",
                                               R"("PDB1:ASM",10,60,70,85.71,"storage","+DG")"}));
  // The two files under /u02, one from each container; the file in +DG is not looked for on the
  // host and so is not counted.
  EXPECT_EQ(Found.State, "storage not verified: 2 files not on this host");
  EXPECT_EQ(std::count_if(Found.Messages.begin(), Found.Messages.end(),
                          [](const std::string &Line) {
                            return Line.starts_with("storage not verified: 2 files");
                          }),
            1);
}

using jobdata_test::Slurp;
using jobdata_test::Spit;

// The whole data half: a database whose file is not where the job looks
// keeps its MAXBYTES figure, is OK with a reason, and is told once.
TEST(StorageFlow, FilesNotOnThisHostAreInTheStateReport) {
  std::string Template = (fs::temp_directory_path() / "storage_flow_test.XXXXXX").string();
  const fs::path Root = mkdtemp(Template.data());
  const fs::path Work = Root / "work", Data = Root / "data", Directory = Work / "ORCL";
  fs::create_directories(Directory);
  fs::create_directories(Data);
  // Inside the test's own directory and never created, so the file is certain not to exist,
  // whatever the machine has on its disks.
  const std::string Absent = (Root / "absent" / "app01.dbf").string();
  Spit(Directory / "containers.sql", "@/sql/container.sql 0 ORCL\nREM END OF LIST\n");
  Spit(Directory / "usage.0.csv", "\"APP\",10,90,100,90.00\nEND OF REPORT\n");
  Spit(Directory / "info.0.csv", "\"PERMANENT\",\"APP\",\"ONLINE\"\nEND OF REPORT\n");
  Spit(Directory / "storage.0.txt", "F,\"APP\",50,100," + Absent + "\nEND OF REPORT\n");
  Spit(Directory / "containers.txt", "END OF REPORT\n");
  jobdata::RunSettings Settings{Work.string(), Data.string(), 1000, "storage", 0644, 0};
  std::vector<std::string> Told;
  const int Status = jobdata::Publish(Settings, {{"ORCL", "-", jobdata::Session::Read, ""}}, Told);
  // A file that cannot be looked at does not fail the run: the database is OK in the state report,
  // and the reason stands beside it.
  EXPECT_EQ(Status, 0);
  const std::string Usage = Slurp(Data / "storeusage.csv");
  // The newlines at both ends make this a whole line: the figures as spooled, then the limit that
  // applied.
  EXPECT_NE(Usage.find("\n\"APP\",10,90,100,90.00,\"maxbytes\",\"\"\n"), std::string::npos)
      << Usage;
  // The 1000 is the run's time given in Settings, and the 0 before it the age of the last good
  // reading, as the database was read in this very run.
  EXPECT_NE(Slurp(Data / "databases.csv")
                .find("\"ORCL\",\"\",\"OK\",0,1000,\"storage not verified: 1 file not on this "
                      "host\""),
            std::string::npos);
  // The reason is also in the state report, so the count is made over the told lines alone.
  EXPECT_EQ(std::count_if(Told.begin(), Told.end(),
                          [](const std::string &Line) {
                            return Line.find("storage not verified") != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(Told);
  fs::remove_all(Root);
}

// An error of the storage query in every container (a view not granted
// after an upgrade): told once for the database, each container read.
TEST(StorageFlow, AnErrorOfTheStorageQueryIsToldOnce) {
  std::string Template = (fs::temp_directory_path() / "storage_flow_test.XXXXXX").string();
  const fs::path Root = mkdtemp(Template.data());
  const fs::path Work = Root / "work", Data = Root / "data", Directory = Work / "ORCL";
  fs::create_directories(Directory);
  fs::create_directories(Data);
  // Three containers, whose numbers 1, 3 and 4 tie this list to the spool names written below.
  Spit(Directory / "containers.sql",
       "@/sql/container.sql 1 ROOT\n@/sql/container.sql 3 PDB1\n@/sql/container.sql 4 PDB2\n"
       "REM END OF LIST\n");
  // The first pair is spelled out because it fixes the type of the list's elements; the others
  // then need braces only.
  for (const auto &[Id, Name] : {std::pair{"1", "ROOT"}, {"3", "PDB1"}, {"4", "PDB2"}}) {
    Spit(Directory / ("usage." + std::string(Id) + ".csv"),
         "\"" + std::string(Name) + ":APP\",10,90,100,90.00\nEND OF REPORT\n");
    Spit(Directory / ("info." + std::string(Id) + ".csv"),
         "\"PERMANENT\",\"" + std::string(Name) + ":APP\",\"ONLINE\"\nEND OF REPORT\n");
    Spit(Directory / ("storage." + std::string(Id) + ".txt"),
         "ERROR at line 1:\nORA-00942: table or view does not exist\nEND OF REPORT\n");
  }
  // Both pluggable databases are READ WRITE here, so no line about a closed one can join the
  // expected message.
  Spit(Directory / "containers.txt",
       "PDB1,ORCL,READ WRITE,NO\nPDB2,ORCL,READ WRITE,NO\nEND OF REPORT\n");
  jobdata::RunSettings Settings{Work.string(), Data.string(), 1000, "storage", 0644, 0};
  std::vector<std::string> Told;
  EXPECT_EQ(jobdata::Publish(Settings, {{"ORCL", "-", jobdata::Session::Read, ""}}, Told), 0);
  // The whole list is compared, not searched: the same error from three containers has to fold
  // into one line that names the first and counts the rest, with nothing else told.
  EXPECT_EQ(Told, (std::vector<std::string>{
                      "database ORCL, container ROOT and 2 others: TOTAL is not capped by the "
                      "storage: ORA-00942: table or view does not exist (the monitoring user "
                      "needs the grants of monitoring_user.sql; TOTAL_LIMIT=maxbytes does "
                      "without)"}));
  // With the query refused everywhere there are no storage records, yet the file is written, with
  // its heading alone.
  EXPECT_EQ(Slurp(Data / "storage.csv"), std::string(storage::StorageHeading) + "\n");
  fs::remove_all(Root);
}

} // namespace
