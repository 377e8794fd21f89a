// What each program says when its report is not a readable file: one table
// of situations in the data directory, run against every program.
#include "tests/e2e/e2e_case.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <unistd.h>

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

} // namespace
} // namespace e2e
