#include "tests/e2e/e2e_case.h"

namespace e2e {
namespace {

const std::string Storestates = STORESTATES_PATH;
const std::string States = "databases.csv";

const std::string Heading = "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON\n";

TEST(Storestates, Documents) {
  RunCases(
      Storestates,
      {
          {"every record, fields as the job writes them",
           {{States, Heading + "\"ORCL\",\"\",\"OK\",0,1765843200,\"\"\n"
                               "\"ORCL\",\"PDB2\",\"MOUNTED\",3600,1765839600,\"PDB2 is "
                               "MOUNTED on ORCL2\"\n"
                               "\"SALES\",\"\",\"FAILED\",900,1765842300,\"ORA-01034: "
                               "ORACLE not \"\"available\"\"\"\n"}},
           {},
           R"({"databases":[{"DATABASE":"ORCL","CONTAINER":"","STATE":"OK","SINCE_SUCCESS":"0",)"
           R"("LAST_SUCCESS":"1765843200","REASON":""},)"
           R"({"DATABASE":"ORCL","CONTAINER":"PDB2","STATE":"MOUNTED","SINCE_SUCCESS":"3600",)"
           R"("LAST_SUCCESS":"1765839600","REASON":"PDB2 is MOUNTED on ORCL2"},)"
           R"({"DATABASE":"SALES","CONTAINER":"","STATE":"FAILED","SINCE_SUCCESS":"900",)"
           R"("LAST_SUCCESS":"1765842300","REASON":"ORA-01034: ORACLE not \"available\""}]})"
           "\n"},
          {"arguments are ignored",
           {{States, "A,B\nx,y\n"}},
           {"databases", "more"},
           R"({"databases":[{"A":"x","B":"y"}]})"
           "\n"},
          {"the report is missing",
           {},
           {},
           R"({"databases_error":"Error: open /tmp/oracle/databases.csv: no such file or )"
           R"(directory","databases":[]})"
           "\n"},
          {"a heading alone: every database gone is a broken report",
           {{States, Heading}},
           {},
           R"({"databases_error":"Error: /tmp/oracle/databases.csv: no data record, the )"
           R"(report has 1 records","databases":[]})"
           "\n"},
          {"a malformed record",
           {{States, Heading + "\"ORCL\",\"\",\"OK\",0,1765843200\n"}},
           {},
           R"({"databases_error":"Error: line 2, column 0: wrong number of fields in )"
           R"(line","databases":[]})"
           "\n"},
      });
}

// The state report of a container database whose pluggable databases all
// failed after a restart: past the 64 KB that the 6.0 agent reads of a file,
// the document comes whole.
TEST(Storestates, LargeReportComesWhole) {
  std::string Report = Heading + "\"ORCL\",\"\",\"OK\",0,1765843200,\"\"\n";
  std::string Expected = R"({"databases":[{"DATABASE":"ORCL","CONTAINER":"","STATE":"OK",)"
                         R"("SINCE_SUCCESS":"0","LAST_SUCCESS":"1765843200","REASON":""})";
  const std::string Reason(200, 'r');
  for (int Container = 0; Container < 400; ++Container) {
    const std::string Name = "PDB" + std::to_string(Container);
    Report += "\"ORCL\",\"" + Name + "\",\"FAILED\",600,1765842600,\"" + Reason + "\"\n";
    Expected += R"(,{"DATABASE":"ORCL","CONTAINER":")" + Name +
                R"(","STATE":"FAILED","SINCE_SUCCESS":"600","LAST_SUCCESS":"1765842600",)"
                R"("REASON":")" +
                Reason + "\"}";
  }
  ASSERT_GT(Report.size(), 65536u);
  Fixture Data;
  Data.Write(States, Report);
  ExpectCleanRun(RunProgram(Storestates, {}, {.Data = &Data}), Expected + "]}\n");
}

} // namespace
} // namespace e2e
