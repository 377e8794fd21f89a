#ifndef TESTS_SUPPORT_WORKED_EXAMPLES_H
#define TESTS_SUPPORT_WORKED_EXAMPLES_H

// The worked examples of the report dialect, held by the production parser
// (report/parse_report_test.cpp, with every kernel) and by the plain
// reference reader (tests/reference/differential_test.cpp): reports that
// load, with every field, and reports that fail, with the reason.

#include "report/report_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace worked {

using Records = std::vector<std::vector<std::string>>;

// Every field of every record of a table, in order.
inline Records AllFields(const report::ReportTable &Table) {
  Records All(Table.RecordCount());
  for (std::size_t Record = 0; Record < Table.RecordCount(); ++Record)
    for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field)
      All[Record].emplace_back(Table.Field(Record, Field));
  return All;
}

struct GoodReport {
  std::string_view Name;
  std::string_view Bytes;
  Records Expected;
};

inline const GoodReport GoodReports[] = {
    {"empty file", "", {}},
    {"blank lines only", "\n\r\n\n", {}},
    {"two heading records", "NAME,USED\n----,----\n", {{"NAME", "USED"}, {"----", "----"}}},
    {"no line end at the end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
    {"CR LF and LF mixed", "a,b\r\nc,d\ne,f\r\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
    {"CR as the last byte dropped", "a,b\nc,d\r", {{"a", "b"}, {"c", "d"}}},
    {"lone CR is ordinary", "a\rb,c\n", {{"a\rb", "c"}}},
    {"lines ended by CR alone are one record", "a\rb\r", {{"a\rb"}}},
    {"CR before a last CR stays", "x\n\r\r", {{"x"}, {"\r"}}},
    {"blank lines skipped anywhere", "\n\na\n\n\nb\n\n", {{"a"}, {"b"}}},
    {"line of blanks is a record", "  \n", {{"  "}}},
    {"blanks belong to fields", " a , b \n", {{" a ", " b "}}},
    {"comma at line end", "a,b,\n", {{"a", "b", ""}}},
    {"line of one comma", ",\n", {{"", ""}}},
    {"comma before end of file", "a,", {{"a", ""}}},
    {"two quotes", "\"\"\n", {{""}}},
    {"quoted comma, quote, line ends", "\"x,\"\"y\"\"\nz\r\nw\",2\n", {{"x,\"y\"\nz\nw", "2"}}},
    {"quoted field at end of file", "a,\"b\"", {{"a", "b"}}},
    {"quoted field before CR LF", "\"a\"\r\n\"b\"\r\n", {{"a"}, {"b"}}},
    {"quoted field then CR as last byte", "\"a\"\r", {{"a"}}},
    {"hash line is a record", "# note\n", {{"# note"}}},
    {"NUL is ordinary", std::string_view("a\0b\n", 4), {{std::string("a\0b", 3)}}},
    {"byte-order mark stays",
     "\xEF\xBB\xBF"
     "a,b\n",
     {{"\xEF\xBB\xBF"
       "a",
       "b"}}},
    {"valid multi-byte text",
     "\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80\n",
     {{"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
    {"Latin-1 byte", "caf\xE9,x\n", {{"caf\xEF\xBF\xBD", "x"}}},
    {"cut sequence: lead, continuation, ASCII",
     "\xE2\x82"
     "A\n",
     {{"\xEF\xBF\xBD\xEF\xBF\xBD"
       "A"}}},
    {"overlong, surrogate, above U+10FFFF, F8..FF",
     "\xC0\xAF,\xED\xA0\x80,\xF4\x90\x80\x80,\xFF\n",
     {{"\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD"}}},
    {"sequence cut by end of file",
     "a,\xF0\x9F\x98",
     {{"a", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
    {"bad byte inside a quoted field", "\"\xFF,\"\"\",x\n", {{"\xEF\xBF\xBD,\"", "x"}}},
    {"quoted text, blanks, a blank line, a bad byte, CR at the end",
     "\"x,\"\"y\"\"\r\nz\",  \r\n\n\xFF,#\r",
     {{"x,\"y\"\nz", "  "}, {"\xEF\xBF\xBD", "#"}}},
};

struct BadReport {
  std::string_view Name;
  std::string_view Bytes;
  std::string_view Reason;
};

inline constexpr BadReport BadReports[] = {
    {"short second record", "a,b,c\nd,e\n", "line 2, column 0: wrong number of fields in line"},
    {"short last record without line end", "a,b,c\nd,e",
     "line 2, column 0: wrong number of fields in line"},
    {"blank lines counted", "a,b\n\n\nc\n", "line 4, column 0: wrong number of fields in line"},
    {"record ending on a later line", "a,b\n\"x\ny\"\n",
     "line 3, column 0: wrong number of fields in line"},
    {"second heading record", "a,b\nc\n", "line 2, column 0: wrong number of fields in line"},
    {"line of blanks among wider records", "a,b\n  \n",
     "line 2, column 0: wrong number of fields in line"},
    {"quote after first character", "a\"b\n", "line 1, column 1: bare \" in non-quoted-field"},
    {"blank before opening quote", "a \"word\"\n", "line 1, column 2: bare \" in non-quoted-field"},
    {"character after closing quote", "\"a \"w\n", "line 1, column 3: extraneous \" in field"},
    {"blank after closing quote", "\"a\" ,b\n", "line 1, column 2: extraneous \" in field"},
    {"closing quote before lone CR", "\"a\"\rb\n", "line 1, column 2: extraneous \" in field"},
    {"end of file inside quotes", "\"abc", "line 1, column 4: extraneous \" in field"},
    {"end of file inside quotes on a later line", "x\n\"ab\ncd",
     "line 3, column 2: extraneous \" in field"},
    {"end of file inside quotes after CR LF", "x\r\n\"ab\r\n",
     "line 3, column 0: extraneous \" in field"},
    {"end of file inside quotes, CR as last byte", "\"ab\r",
     "line 1, column 3: extraneous \" in field"},
    {"byte-order mark before quote", "\xEF\xBB\xBF\"a\"\n",
     "line 1, column 1: bare \" in non-quoted-field"},
    {"two-byte character before quote", "\xC3\xA9\"\n",
     "line 1, column 1: bare \" in non-quoted-field"},
    {"bad bytes count one column each", "\xE2\x82\xFF\"\n",
     "line 1, column 3: bare \" in non-quoted-field"},
    {"quote fault before field-count fault", "a,b\nc\"\n",
     "line 2, column 1: bare \" in non-quoted-field"},
    {"fault on a late line", "a\nb\nc\nd\ne\"\n", "line 5, column 1: bare \" in non-quoted-field"},
};

} // namespace worked

#endif // TESTS_SUPPORT_WORKED_EXAMPLES_H
