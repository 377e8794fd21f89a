#include "tests/e2e/e2e_case.h"

namespace e2e {
namespace {

const std::string Storedetail = STOREDETAIL_PATH;
const std::string Info = "tablespace_info.csv";

const std::string Report = "ID,NAME,VALUE\n"
                           "--,----,-----\n"
                           "1,  USERS  , 80 \n"
                           "2,BLANKS,   \n"
                           "3,LINES,\"\nONLINE\n\"\n"
                           "4,TEMP,ONLINE\n"
                           "5,TEMP,OFFLINE\n"
                           "6, ,empty name\n";

TEST(Storedetail, Values) {
  RunCases(Storedetail,
           {
               {"value kept with its blanks", {{Info, Report}}, {"USERS"}, " 80 \n"},
               {"value of blanks only", {{Info, Report}}, {"BLANKS"}, "   \n"},
               {"line breaks at the ends kept", {{Info, Report}}, {"LINES"}, "\nONLINE\n\n"},
               {"last match wins", {{Info, Report}}, {"TEMP"}, "OFFLINE\n"},
               {"extra arguments ignored", {{Info, Report}}, {"TEMP", "x"}, "OFFLINE\n"},
               {"argument not trimmed", {{Info, Report}}, {"USERS "}, "\n"},
               {"case matters", {{Info, Report}}, {"users"}, "\n"},
               {"unknown tablespace", {{Info, Report}}, {"UNDO"}, "\n"},
               {"empty name", {{Info, Report}}, {""}, "empty name\n"},
               {"heading records never match", {{Info, "1,USERS,a\n2,USERS,b\n"}}, {"USERS"}, "\n"},
               {"one record", {{Info, "1,USERS,a\n"}}, {"USERS"}, "\n"},
               {"empty report", {{Info, ""}}, {"USERS"}, "\n"},
           });
}

TEST(Storedetail, ArgumentsAndFailures) {
  RunCases(Storedetail,
           {
               {"no argument, report absent", {}, {}, "Error!\n"},
               {"no argument, report malformed", {{Info, "a\"\n"}}, {}, "Error!\n"},
               {"report absent",
                {},
                {"USERS"},
                "Error: open /tmp/oracle/tablespace_info.csv: no such file or directory\n"},
               {"fault after the matching record",
                {{Info, Report + "7,X,\"a\"b\n"}},
                {"USERS"},
                "Error: line 11, column 6: extraneous \" in field\n"},
           });
}

TEST(Storedetail, NarrowReport) {
  const std::string TwoFields = "ID,NAME\n--,----\n1,USERS\n";
  RunCases(
      Storedetail,
      {
          {"two fields, name it lacks", {{Info, TwoFields}}, {"TEMP"}, "\n"},
          {"two fields, name it holds",
           {{Info, TwoFields}},
           {"USERS"},
           "Error: /tmp/oracle/tablespace_info.csv: the value needs 3 fields per record, "
           "the report has 2\n"},
          {"one field",
           {{Info, "ID\n--\nUSERS\n"}},
           {"USERS"},
           "Error: /tmp/oracle/tablespace_info.csv: the tablespace name needs 2 fields per record, "
           "the report has 1\n"},
          {"one field, no data records", {{Info, "ID\n--\n"}}, {"USERS"}, "\n"},
      });
}

} // namespace
} // namespace e2e
