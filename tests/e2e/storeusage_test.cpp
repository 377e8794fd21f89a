#include "tests/e2e/e2e_case.h"
#include "tests/support/report_headings.h"

namespace e2e {
namespace {

const std::string Storeusage = STOREUSAGE_PATH;
const std::string Usage = "storeusage.csv";

// A field for the name and each figure of the figure table.
const std::string Report = report_headings::Usage() + "  USERS  , 512 ,\t100\t,612,16.34\n"
                                                      "SYSTEM,700,86,786,\"10.9\n\"\n"
                                                      "TEMP,1,2,3,\"a\nb\"\n"
                                                      " ,7,7,7,7\n";

TEST(Storeusage, Figures) {
  RunCases(
      Storeusage,
      {
          {"used, trimmed", {{Usage, Report}}, {"USERS", "used"}, "512\n"},
          {"free", {{Usage, Report}}, {"USERS", "free"}, "100\n"},
          {"total", {{Usage, Report}}, {"USERS", "total"}, "612\n"},
          {"pctfree", {{Usage, Report}}, {"USERS", "pctfree"}, "16.34\n"},
          {"line break at the end trimmed", {{Usage, Report}}, {"SYSTEM", "pctfree"}, "10.9\n"},
          {"line break inside kept", {{Usage, Report}}, {"TEMP", "pctfree"}, "a\nb\n"},
          {"extra arguments ignored", {{Usage, Report}}, {"USERS", "used", "x", "y"}, "512\n"},
          {"argument not trimmed", {{Usage, Report}}, {" USERS", "used"}, "\n"},
          {"case matters in the name", {{Usage, Report}}, {"users", "used"}, "\n"},
          {"unknown tablespace", {{Usage, Report}}, {"UNDO", "used"}, "\n"},
          {"empty name matches a blank name field", {{Usage, Report}}, {"", "used"}, "7\n"},
          {"last match wins", {{Usage, Report + "USERS,999,1,2,3\n"}}, {"USERS", "used"}, "999\n"},
          {"heading records never match",
           {{Usage, "USERS,1,1,1,1\nUSERS,2,2,2,2\n"}},
           {"USERS", "used"},
           "\n"},
          {"one record", {{Usage, "USERS,1,1,1,1\n"}}, {"USERS", "used"}, "\n"},
          {"empty report", {{Usage, ""}}, {"USERS", "used"}, "\n"},
      });
}

TEST(Storeusage, MetricWords) {
  std::vector<Case> Cases;
  for (std::string Word : {"Used", "PCTFREE", "pct", "", " used", "used "})
    Cases.push_back({"metric word '" + Word + "'", {{Usage, Report}}, {"USERS", Word}, "\n"});
  RunCases(Storeusage, Cases);
}

TEST(Storeusage, ArgumentsAndFailures) {
  const std::string Missing = "Error: open /tmp/oracle/storeusage.csv: no such file or directory\n";
  RunCases(Storeusage, {
                           {"no arguments", {{Usage, Report}}, {}, "Error!\n"},
                           {"name only", {{Usage, Report}}, {"USERS"}, "Error!\n"},
                           {"no arguments, empty report", {{Usage, ""}}, {}, "Error!\n"},
                           {"no arguments, report absent", {}, {}, Missing},
                           {"report absent", {}, {"USERS", "used"}, Missing},
                           {"no arguments, malformed report",
                            {{Usage, "a,b\nc\n"}},
                            {},
                            "Error: line 2, column 0: wrong number of fields in line\n"},
                           {"fault after the matching record",
                            {{Usage, Report + "X,1,2,3,4\"\n"}},
                            {"USERS", "used"},
                            "Error: line 9, column 9: bare \" in non-quoted-field\n"},
                       });
}

// A report of four fields per record has no pctfree figure.
TEST(Storeusage, NarrowReport) {
  const std::string Narrow = "N,U,F,T\n-,-,-,-\nUSERS,1,2,3\n";
  RunCases(
      Storeusage,
      {
          {"total answers", {{Usage, Narrow}}, {"USERS", "total"}, "3\n"},
          {"pctfree of a tablespace it holds",
           {{Usage, Narrow}},
           {"USERS", "pctfree"},
           "Error: /tmp/oracle/storeusage.csv: pctfree needs 5 fields per record, the report has "
           "4\n"},
          {"pctfree of a tablespace it lacks", {{Usage, Narrow}}, {"TEMP", "pctfree"}, "\n"},
          {"single column, used",
           {{Usage, "N\n-\nUSERS\n"}},
           {"USERS", "used"},
           "Error: /tmp/oracle/storeusage.csv: used needs 2 fields per record, the report has 1\n"},
          {"single column, unknown word", {{Usage, "N\n-\nUSERS\n"}}, {"USERS", "size"}, "\n"},
      });
}

} // namespace
} // namespace e2e
