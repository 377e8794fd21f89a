#include "tests/e2e/e2e_case.h"

namespace e2e {
namespace {

const std::string Reportcell = REPORTCELL_PATH;

const std::string Datafiles = "COUNT\n-----\n \t42\t \nlater,records\"ok\n";
const std::string Simple = "H\n-\nvalue\n";

TEST(Reportcell, Values) {
  RunCases(Reportcell,
           {
               {"trimmed first field",
                {{"datafiles.csv", "COUNT\n-----\n \t42\t \n7\n"}},
                {"datafiles"},
                "42\n"},
               {"only field 0 of record 2", {{"r.csv", "A,B\nC,D\n x ,y\nz,w\n"}}, {"r"}, "x\n"},
               {"extra arguments ignored", {{"r.csv", Simple}}, {"r", "x"}, "value\n"},
               {"empty field", {{"r.csv", "H,I\n-,-\n,1\n"}}, {"r"}, "\n"},
               {"white space only", {{"r.csv", "H\n-\n \t \n"}}, {"r"}, "\n"},
               {"line break inside kept, at the ends trimmed",
                {{"r.csv", "H\n-\n\"\na\nb\n\"\n"}},
                {"r"},
                "a\nb\n"},
               {"case of the name",
                {{"DataFiles.csv", "H\n-\nupper\n"}, {"datafiles.csv", Simple}},
                {"DataFiles"},
                "upper\n"},
               {"blank at the end of the name",
                {{"r .csv", "H\n-\nblank\n"}, {"r.csv", Simple}},
                {"r "},
                "blank\n"},
               {"name ending in .csv gets a second ending",
                {{"x.csv.csv", "H\n-\ntwice\n"}},
                {"x.csv"},
                "twice\n"},
               {"empty name is the file .csv", {{".csv", "H\n-\nhidden\n"}}, {""}, "hidden\n"},
           });
}

TEST(Reportcell, ArgumentsAndFailures) {
  RunCases(
      Reportcell,
      {
          {"no argument", {{"datafiles.csv", Simple}}, {}, "Error!\n"},
          {"name with a slash",
           {{"a.csv", Simple}},
           {"a/b"},
           "Open csv files error: report name \"a/b\" holds \"/\"\n"},
          {"name leading out of the directory",
           {},
           {"../../etc/passwd"},
           "Open csv files error: report name \"../../etc/passwd\" holds \"/\"\n"},
          {"report absent",
           {},
           {"datafiles"},
           "Open csv files error: open /tmp/oracle/datafiles.csv: no such file or directory\n"},
          {"malformed after record 2",
           {{"r.csv", Simple + "a\"b\n"}},
           {"r"},
           "Error: line 4, column 1: bare \" in non-quoted-field\n"},
          {"heading records only",
           {{"r.csv", "H\n-\n"}},
           {"r"},
           "Error: /tmp/oracle/r.csv: no data record, the report has 2 records\n"},
          {"empty report",
           {{"r.csv", ""}},
           {"r"},
           "Error: /tmp/oracle/r.csv: no data record, the report has 0 records\n"},
          {"name too long",
           {},
           {std::string(300, 'n')},
           "Open csv files error: open /tmp/oracle/" + std::string(300, 'n') +
               ".csv: file name too long\n"},
      });
}

} // namespace
} // namespace e2e
