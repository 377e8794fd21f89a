// What each program says when its report is not a readable file: one table
// of situations in the data directory, run against every program.
#include "tests/e2e/e2e_case.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace e2e {
namespace {

struct Program {
  std::string Path;
  std::vector<std::string> Arguments;
  std::string Report;     // the report it loads
  std::string OpenPrefix; // the failure text before an open failure
  std::string Answer;     // the line for GoodReport
  // What the line of a failure stands between: storestates puts it in its
  // document.
  std::string Before = "";
  std::string After = "\n";
};

const Program Programs[] = {
    {STORELIST_PATH,
     {},
     "storeusage.csv",
     "Error:",
     "{\"data\":[{\"{#TABLESPACE}\":\"USERS\"}]}\n"},
    {STOREUSAGE_PATH, {"USERS", "used"}, "storeusage.csv", "Error:", "USERS\n"},
    {STOREDETAIL_PATH, {"USERS"}, "tablespace_info.csv", "Error:", "2\n"},
    {REPORTCELL_PATH, {"datafiles"}, "datafiles.csv", "Open csv files error:", "USERS\n"},
    {STORESTATES_PATH,
     {},
     "databases.csv",
     "Error:",
     R"({"databases":[{"N":"-","V":"-","W":"-","X":"-","Y":"-"},)"
     R"({"N":"USERS","V":"USERS","W":"2","X":"3","Y":"4"}]})"
     "\n",
     R"({"databases_error":")",
     R"(","databases":[]})"
     "\n"},
};

// Line, a failure line ended by its line feed, as Run writes it.
std::string FailureAsWritten(const Program &Run, const std::string &Line) {
  return Run.Before + Line.substr(0, Line.size() - 1) + Run.After;
}

// A report that every program of the table answers from: field 0 and 1 the
// name, field 1 the figure asked for, field 2 the detail.
constexpr const char *GoodReport = "N,V,W,X,Y\n-,-,-,-,-\nUSERS,USERS,2,3,4\n";

struct Situation {
  std::string Name;
  std::function<void(Fixture &, const std::string &Report)> Make;
  bool Unprivileged;    // file modes hold only for another user than root
  bool NeedsRoot;       // making the situation needs root
  bool Opens;           // the failure is the open's, else the read's
  bool OfDirectory;     // the line names /tmp/oracle, else the report
  bool DataThroughLink; // /tmp/oracle is a link to the fixture
  std::string Text;
};

// Each situation is a report that is not the job's, or not a file at all;
// none may be read, and none may keep a program waiting.
const Situation Situations[] = {
    {"the report is a directory",
     [](Fixture &Data, const std::string &Report) { Data.MakeDirectory(Report); }, false, false,
     false, false, false, "is a directory"},
    {"the report cannot be read by the agent's user",
     [](Fixture &Data, const std::string &Report) { Data.Write(Report, GoodReport, 0); }, true,
     false, true, false, false, "permission denied"},
    {"the report is a link to a good report",
     [](Fixture &Data, const std::string &Report) {
       Data.Write("elsewhere.csv", GoodReport);
       Data.MakeSymlink(Report, "elsewhere.csv");
     },
     false, false, true, false, false, "is a symbolic link"},
    {"the report is a link to a character device",
     [](Fixture &Data, const std::string &Report) { Data.MakeSymlink(Report, "/dev/zero"); }, false,
     false, true, false, false, "is a symbolic link"},
    {"the report is a link to itself",
     [](Fixture &Data, const std::string &Report) { Data.MakeSymlink(Report, Report); }, false,
     false, true, false, false, "is a symbolic link"},
    {"the report is a FIFO without a writer",
     [](Fixture &Data, const std::string &Report) { Data.MakeFifo(Report); }, false, false, false,
     false, false, "not a regular file"},
    {"the report is a sparse file past the size limit",
     [](Fixture &Data, const std::string &Report) {
       Data.MakeSparse(Report, (std::uintmax_t{1} << 30) + 1);
     },
     false, false, false, false, false, "larger than 1 GiB"},
    {"the report belongs to another user than the directory",
     [](Fixture &Data, const std::string &Report) {
       Data.Write(Report, GoodReport);
       Data.GiveTo(Report, 65534);
     },
     false, true, true, false, false, "not owned by the owner of /tmp/oracle"},
    {"the data directory is a link to a directory of good reports",
     [](Fixture &Data, const std::string &Report) { Data.Write(Report, GoodReport); }, false, false,
     true, true, true, "is a symbolic link"},
    {"others may write in the data directory",
     [](Fixture &Data, const std::string &Report) {
       Data.Write(Report, GoodReport);
       Data.SetDirectoryMode(0777);
     },
     false, false, true, true, false, "writable by group or others and not sticky"},
    {"the group may write in the data directory",
     [](Fixture &Data, const std::string &Report) {
       Data.Write(Report, GoodReport);
       Data.SetDirectoryMode(0775);
     },
     false, false, true, true, false, "writable by group or others and not sticky"},
};

TEST(DataDirectory, EveryProgramWordsEverySituation) {
  for (const Situation &Each : Situations) {
    if ((Each.Unprivileged && !CanRunUnprivileged()) || (Each.NeedsRoot && ::geteuid() != 0)) {
      std::printf("skipped without root: %s\n", Each.Name.c_str());
      continue;
    }
    for (const Program &Run : Programs) {
      SCOPED_TRACE(Each.Name + ", " + Run.Path);
      Fixture Data;
      Each.Make(Data, Run.Report);
      const std::string Subject = Each.OfDirectory ? "/tmp/oracle" : "/tmp/oracle/" + Run.Report;
      const std::string Line = Run.Before +
                               (Each.Opens ? Run.OpenPrefix + " open " : "Error: read ") + Subject +
                               ": " + Each.Text + Run.After;
      ExpectCleanRun(RunProgram(Run.Path, Run.Arguments,
                                {.Data = &Data,
                                 .Unprivileged = Each.Unprivileged,
                                 .DataThroughLink = Each.DataThroughLink}),
                     Line);
    }
  }
}

// A directory that everyone may write in but whose sticky bit keeps each
// user to their own files, as /tmp: the reports of its owner are read.
TEST(DataDirectory, StickyDirectoryOfTheReportsOwner) {
  for (const Program &Run : Programs) {
    SCOPED_TRACE(Run.Path);
    Fixture Data;
    Data.Write(Run.Report, GoodReport);
    Data.SetDirectoryMode(01777);
    ExpectCleanRun(RunProgram(Run.Path, Run.Arguments, {.Data = &Data}), Run.Answer);
  }
}

// Reports that parse but would take a table many times their size: records
// of two bytes, bytes that do not decode (three bytes each as U+FFFD), one
// field of them. Each program stops at the table's limits with the line of
// the record that goes past, run as the user nobody.
TEST(DataDirectory, ReportsPastTheTableLimits) {
  const auto Repeat = [](std::string_view Line, std::size_t Times) {
    std::string Bytes;
    Bytes.reserve(Line.size() * Times);
    for (std::size_t Each = 0; Each < Times; ++Each)
      Bytes += Line;
    return Bytes;
  };
  const std::string Rewritten =
      ", column 0: too many fields with bytes that are not UTF-8, doubled quotes or CR LF in "
      "quotes\n";
  const struct {
    std::string Name;
    std::string Bytes;
    std::string Line;
  } Shapes[] = {
      {"4,194,305 records of a", Repeat("a\n", 4194305),
       "Error: line 4194305, column 0: more than 4194304 records\n"},
      // 200,000 bytes and a MiB hold 65,714 records of 16 bytes and U+FFFD.
      {"100,000 records of a byte that does not decode", Repeat("\xFF\n", 100000),
       "Error: line 65715" + Rewritten},
      // 16 bytes and three for each of 600,000 is more than 600,004 and a MiB.
      {"a field of 600,000 bytes that do not decode", "N\n-\n" + std::string(600000, '\xFF'),
       "Error: line 3" + Rewritten},
  };
  for (const auto &Shape : Shapes)
    for (const Program &Run : Programs) {
      SCOPED_TRACE(Shape.Name + ", " + Run.Path);
      Fixture Data;
      Data.Write(Run.Report, Shape.Bytes);
      ExpectCleanRun(RunProgram(Run.Path, Run.Arguments,
                                {.Data = &Data, .Unprivileged = CanRunUnprivileged()}),
                     FailureAsWritten(Run, Shape.Line));
    }
}

// Tablespaces whose names differ only in bytes that do not decode are one
// name once loaded (A\xFF and A\xFE are both A and U+FFFD): it is listed
// once, and no lookup answers for it with one of them's figure. The same
// bytes twice, quoted or not, are one name, whose last record wins.
TEST(DataDirectory, NamesMadeOneByBytesThatDoNotDecode) {
  const std::string Usage = "storeusage.csv";
  const std::string Info = "tablespace_info.csv";
  const std::string Merged = "N,V,W,X,Y\n-,-,-,-,-\nA\xFF,1,1,1,1\nB,2,2,2,2\nA\xFE,3,3,3,3\n";
  const std::string Same = "N,V,W,X,Y\n-,-,-,-,-\nA\xFF,1,1,1,1\n\"A\xFF\",3,3,3,3\n";
  const std::string InfoMerged = "C,N,S\n-,-,-\nP,A\xFF,ONLINE\nP,A\xFE,OFFLINE\n";
  const std::string Name = "A\xEF\xBF\xBD";
  const std::string Refused =
      "\"" + Name + "\" stands for names that differ in bytes that are not UTF-8\n";
  const struct {
    std::string Name;
    std::string Program;
    std::string Report;
    std::string Bytes;
    std::vector<std::string> Arguments;
    std::string Line;
  } Cases[] = {
      {"discovery",
       STORELIST_PATH,
       Usage,
       Merged,
       {},
       R"({"data":[{"{#TABLESPACE}":")" + Name +
           R"("},{"{#TABLESPACE}":"B"}]})"
           "\n"},
      {"figure",
       STOREUSAGE_PATH,
       Usage,
       Merged,
       {Name, "used"},
       "Error: /tmp/oracle/storeusage.csv: " + Refused},
      {"figure of a bytes' name", STOREUSAGE_PATH, Usage, Merged, {"A\xFF", "used"}, "\n"},
      {"figure of another name", STOREUSAGE_PATH, Usage, Merged, {"B", "used"}, "2\n"},
      {"detail",
       STOREDETAIL_PATH,
       Info,
       InfoMerged,
       {Name},
       "Error: /tmp/oracle/tablespace_info.csv: " + Refused},
      {"the same bytes, listed",
       STORELIST_PATH,
       Usage,
       Same,
       {},
       R"({"data":[{"{#TABLESPACE}":")" + Name + R"("},{"{#TABLESPACE}":")" + Name +
           R"("}]})"
           "\n"},
      {"the same bytes, the last wins", STOREUSAGE_PATH, Usage, Same, {Name, "used"}, "3\n"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Fixture Data;
    Data.Write(Case.Report, Case.Bytes);
    ExpectCleanRun(RunProgram(Case.Program, Case.Arguments,
                              {.Data = &Data, .Unprivileged = CanRunUnprivileged()}),
                   Case.Line);
  }
}

// Writes a file of Bytes at Path, mode 0644; for the replays in the sandbox.
bool WriteFile(const std::string &Path, const std::string &Bytes) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool Written =
      Fd >= 0 && ::write(Fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
  return ::close(Fd) == 0 && Written;
}

// With /tmp not sticky, the user nobody moves the job's /tmp/oracle away
// and puts a directory of their own, with their own reports, in its place:
// no check of the directory itself can tell, so a /tmp that group or others
// may write in without the sticky bit is refused. In a sticky /tmp the move
// fails and the job's report is read.
TEST(DataDirectory, ParentThatOthersMayWriteIn) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "making the job's directory and becoming nobody need root";
  const std::string Refused = ": its parent /tmp is writable by group or others and not sticky\n";
  struct Parent {
    mode_t Mode;
    bool Refuses;
  };
  for (const Parent Tmp : {Parent{0777, true}, Parent{0775, true}, Parent{01777, false}}) {
    for (const Program &Run : Programs) {
      SCOPED_TRACE(std::to_string(Tmp.Mode) + ", " + Run.Path);
      const auto Replay = [&Run, Mode = Tmp.Mode] {
        // The job's directory and report, as root leaves them.
        if (::chmod("/tmp", Mode) != 0 || ::mkdir("/tmp/oracle", 0755) != 0 ||
            !WriteFile("/tmp/oracle/" + Run.Report, GoodReport) || !DropToNobody())
          return false;
        // The other user's, where /tmp lets them.
        if (::rename("/tmp/oracle", "/tmp/moved") != 0)
          return true;
        return ::mkdir("/tmp/oracle", 0755) == 0 &&
               WriteFile("/tmp/oracle/" + Run.Report,
                         "N,V,W,X,Y\n-,-,-,-,-\nOTHER,USERS,OTHER,9,9\n");
      };
      ExpectCleanRun(RunProgram(Run.Path, Run.Arguments, {.InSandbox = Replay}),
                     Tmp.Refuses
                         ? FailureAsWritten(Run, Run.OpenPrefix + " open /tmp/oracle" + Refused)
                         : Run.Answer);
    }
  }
}

} // namespace
} // namespace e2e
