// What each program says when its report is not a readable file: one table
// of situations in the data directory, run against every program.
#include "tests/e2e/e2e_case.h"

#include <cstdio>
#include <functional>

namespace e2e {
namespace {

struct Program {
  std::string Path;
  std::vector<std::string> Arguments;
  std::string Report;     // the report it loads
  std::string OpenPrefix; // the failure text before an open failure
};

const Program Programs[] = {
    {STORELIST_PATH, {}, "storeusage.csv", "Error:"},
    {STOREUSAGE_PATH, {"USERS", "used"}, "storeusage.csv", "Error:"},
    {STOREDETAIL_PATH, {"USERS"}, "tablespace_info.csv", "Error:"},
    {REPORTCELL_PATH, {"datafiles"}, "datafiles.csv", "Open csv files error:"},
};

struct Situation {
  std::string Name;
  std::function<void(Fixture &, const std::string &Report)> Make;
  bool Unprivileged; // file modes hold only for another user than root
  bool Opens;        // the failure is the open's, else the read's
  std::string Text;
};

const Situation Situations[] = {
    {"the report is a directory",
     [](Fixture &Data, const std::string &Report) { Data.MakeDirectory(Report); }, false, false,
     "is a directory"},
    {"the report cannot be read by the agent's user",
     [](Fixture &Data, const std::string &Report) { Data.Write(Report, "N,V\n-,-\nUSERS,1\n", 0); },
     true, true, "permission denied"},
    {"the report is a link to a character device",
     [](Fixture &Data, const std::string &Report) { Data.MakeSymlink(Report, "/dev/zero"); }, false,
     false, "no such device or address"},
    {"the report is a link to itself",
     [](Fixture &Data, const std::string &Report) { Data.MakeSymlink(Report, Report); }, false,
     true, "too many levels of symbolic links"},
};

TEST(DataDirectory, EveryProgramWordsEverySituation) {
  for (const Situation &Each : Situations) {
    if (Each.Unprivileged && !CanRunUnprivileged()) {
      std::printf("skipped without root: %s\n", Each.Name.c_str());
      continue;
    }
    for (const Program &Run : Programs) {
      SCOPED_TRACE(Each.Name + ", " + Run.Path);
      Fixture Data;
      Each.Make(Data, Run.Report);
      const std::string Line = (Each.Opens ? Run.OpenPrefix + " open " : "Error: read ") +
                               "/tmp/oracle/" + Run.Report + ": " + Each.Text + "\n";
      ExpectCleanRun(
          RunProgram(Run.Path, Run.Arguments, {.Data = &Data, .Unprivileged = Each.Unprivileged}),
          Line);
    }
  }
}

} // namespace
} // namespace e2e
