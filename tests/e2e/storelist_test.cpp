#include "tests/e2e/e2e_case.h"
#include "tests/support/report_headings.h"

namespace e2e {
namespace {

const std::string Storelist = STORELIST_PATH;
const std::string Usage = "storeusage.csv";

// The usage report as SQL*Plus spools it with a comma as column separator: a
// blank first line, the heading line, the line of dashes, padded rows (a
// field for the name and each figure of the figure table).
const std::string Spooled =
    "\n" + report_headings::Usage() +
    "SYSTEM                        , 734003200,  52428800, 786432000,      6.67\n"
    "SYSAUX                        , 629145600, 157286400, 786432000,        20\n"
    "USERS                         ,   5242880,   5242880,  10485760,        50\n"
    "\n";

TEST(Storelist, Documents) {
  RunCases(Storelist,
           {
               {"spooled report",
                {{Usage, Spooled}},
                {},
                R"({"data":[{"{#TABLESPACE}":"SYSTEM"},{"{#TABLESPACE}":"SYSAUX"},)"
                R"({"{#TABLESPACE}":"USERS"}]})"
                "\n"},
               {"worked example",
                {{Usage, "N\n-\nUSERS\n  TEMP  \n"}},
                {},
                R"({"data":[{"{#TABLESPACE}":"USERS"},{"{#TABLESPACE}":"TEMP"}]})"
                "\n"},
               {"arguments ignored",
                {{Usage, "N\n-\nUSERS\n"}},
                {"x", ""},
                R"({"data":[{"{#TABLESPACE}":"USERS"}]})"
                "\n"},
               {"empty report", {{Usage, ""}}, {}, "{\"data\":null}\n"},
               {"one record", {{Usage, "USERS,1\n"}}, {}, "{\"data\":null}\n"},
               {"heading records only", {{Usage, "USERS,1\nTEMP,2\n"}}, {}, "{\"data\":null}\n"},
               {"blank name",
                {{Usage, "N,U\n-,-\n \t ,1\n"}},
                {},
                R"({"data":[{"{#TABLESPACE}":""}]})"
                "\n"},
               {"duplicates kept in place",
                {{Usage, "N\n-\nA\nB\nA\n"}},
                {},
                R"({"data":[{"{#TABLESPACE}":"A"},{"{#TABLESPACE}":"B"},{"{#TABLESPACE}":"A"}]})"
                "\n"},
               {"escapes inside the name",
                {{Usage, "N\n-\n\" A\"\"B<D\tE\r\nF \"\n"}},
                {},
                R"({"data":[{"{#TABLESPACE}":"A\"B\u003cD\tE\nF"}]})"
                "\n"},
               {"U+2028 inside and at the ends",
                {{Usage, "N\n-\n\xE2\x80\xA8"
                         "A\xE2\x80\xA8"
                         "B\xE2\x80\xA9\n"}},
                {},
                R"({"data":[{"{#TABLESPACE}":"A\u2028B"}]})"
                "\n"},
               {"non-ASCII and undecodable bytes",
                {{Usage, "N\n-\nR\xC3\xA9SUM\xC3\xA9\nCAF\xC9\n"}},
                {},
                "{\"data\":[{\"{#TABLESPACE}\":\"R\xC3\xA9SUM\xC3\xA9\"},"
                "{\"{#TABLESPACE}\":\"CAF\xEF\xBF\xBD\"}]}\n"},
               {"missing report",
                {},
                {},
                "Error: open /tmp/oracle/storeusage.csv: no such file or directory\n"},
               {"fails to parse at its last record",
                {{Usage, Spooled + "TEMP,1,2,3\n"}},
                {},
                "Error: line 8, column 0: wrong number of fields in line\n"},
               {"quote fault",
                {{Usage, "N\n-\nUS\"ERS\n"}},
                {},
                "Error: line 3, column 2: bare \" in non-quoted-field\n"},
           });
}

TEST(Storelist, NoDataDirectory) {
  ExpectCleanRun(RunProgram(Storelist, {}, {}),
                 "Error: open /tmp/oracle/storeusage.csv: no such file or directory\n");
}

TEST(Storelist, StandardOutputClosedFullWithoutReaderOrOverTheSizeLimit) {
  Fixture Data;
  Data.Write(Usage, Spooled);
  for (Output Stdout :
       {Output::Closed, Output::PipeWithoutReader, Output::DeviceFull, Output::FileOverSizeLimit}) {
    SCOPED_TRACE(static_cast<int>(Stdout));
    ExpectCleanRun(RunProgram(Storelist, {}, {.Data = &Data, .Stdout = Stdout}), "");
  }
}

} // namespace
} // namespace e2e
