/*
 * Feeds small reports to the parser and compares the outcome with what each must give: all field
 * texts for a good report, the fault for a bad one. Two tables of cases are run through
 * ParseReportWith once per kernel that SupportedKernels() gives, so the block loops are held to
 * the same results. The remaining tests build longer inputs or call ParseReport directly. A parsed
 * table points into the bytes it was given, so the bytes stay alive in each test until the fields
 * are read.
 */
#include "report/report_table.h"

#include "report/report_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace report {
namespace {

using Records = std::vector<std::vector<std::string>>;


// Copies each text out through Field(), so rewritten fields and fields read straight from the
// file's bytes are compared alike. A table without records gives an empty list, which is what
// blank reports expect.
Records AllFields(const ReportTable &Table) {
  Records All;
  for (std::size_t Record = 0; Record < Table.RecordCount(); ++Record) {
    All.emplace_back();
    for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field)
      All.back().emplace_back(Table.Field(Record, Field));
  }
  return All;
}

// Bytes is a view with its own length, so a case may hold a NUL. Such a case must give the length
// itself, as a view made from a plain literal ends at the first NUL.
struct GoodReport {
  std::string_view Name;
  std::string_view Bytes;
  Records Expected;
};

// Each byte that does not decode gives its own U+FFFD, written EF BF BD: E2 82 before an A gives
// two and then the A, and the surrogate ED A0 80 gives three. Some literals are split before a
// letter, as in "\x82" "A", because a hex escape would take the A as one more digit.
const GoodReport GoodReports[] = {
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
    {"quoted comma, quote, line ends",
     "\"x,\"\"y\"\"\nz\r\nw\",2\n",
     {{"x,\"y\"\nz\nw", "2"}}},
    {"quoted field at end of file", "a,\"b\"", {{"a", "b"}}},
    {"quoted field before CR LF", "\"a\"\r\n\"b\"\r\n", {{"a"}, {"b"}}},
    {"quoted field then CR as last byte", "\"a\"\r", {{"a"}}},
    {"hash line is a record", "# note\n", {{"# note"}}},
    {"NUL is ordinary", std::string_view("a\0b\n", 4), {{std::string("a\0b", 3)}}},
    {"byte-order mark stays", "\xEF\xBB\xBF" "a,b\n", {{"\xEF\xBB\xBF" "a", "b"}}},
    {"valid multi-byte text", "\xC3\xA9,\xE2\x82\xAC,\xF0\x9F\x98\x80\n",
     {{"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
    {"Latin-1 byte", "caf\xE9,x\n", {{"caf\xEF\xBF\xBD", "x"}}},
    {"cut sequence: lead, continuation, ASCII",
     "\xE2\x82" "A\n", {{"\xEF\xBF\xBD\xEF\xBF\xBD" "A"}}},
    {"overlong, surrogate, above U+10FFFF, F8..FF",
     "\xC0\xAF,\xED\xA0\x80,\xF4\x90\x80\x80,\xFF\n",
     {{"\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD"}}},
    {"sequence cut by end of file", "a,\xF0\x9F\x98", {{"a", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
    {"bad byte inside a quoted field", "\"\xFF,\"\"\",x\n", {{"\xEF\xBF\xBD,\"", "x"}}},
};

TEST(ParseReport, LoadsTheDialect) {
  for (const Kernel Loop : SupportedKernels())
  for (const GoodReport &Case : GoodReports) {
    SCOPED_TRACE(std::string(Case.Name) + " (" + std::string(KernelName(Loop)) + ")");
    const auto Table = ParseReportWith(Case.Bytes, Loop);
    // Stops the test here on a fault, since dereferencing a result without a table is undefined.
    // The fault's text is built only when the check fails.
    ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
    EXPECT_EQ(AllFields(*Table), Case.Expected);
  }
}

// Reason is the whole output of FormatParseError, so a case fixes the line and column as well as
// the kind.
struct BadReport {
  std::string_view Name;
  std::string_view Bytes;
  std::string_view Reason;
};

constexpr BadReport BadReports[] = {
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
    {"end of file inside quotes, CR as last byte", "\"ab\r", "line 1, column 3: extraneous \" in field"},
    {"byte-order mark before quote", "\xEF\xBB\xBF\"a\"\n",
     "line 1, column 1: bare \" in non-quoted-field"},
    {"two-byte character before quote", "\xC3\xA9\"\n", "line 1, column 1: bare \" in non-quoted-field"},
    {"bad bytes count one column each", "\xE2\x82\xFF\"\n",
     "line 1, column 3: bare \" in non-quoted-field"},
    {"quote fault before field-count fault", "a,b\nc\"\n",
     "line 2, column 1: bare \" in non-quoted-field"},
    {"fault on a late line", "a\nb\nc\nd\ne\"\n", "line 5, column 1: bare \" in non-quoted-field"},
};

TEST(ParseReport, NamesFirstFault) {
  for (const Kernel Loop : SupportedKernels())
  for (const BadReport &Case : BadReports) {
    SCOPED_TRACE(std::string(Case.Name) + " (" + std::string(KernelName(Loop)) + ")");
    // The first fault in byte order wins: in a,b then c" the quote is met before the LF at which
    // the fields would be counted.
    const auto Table = ParseReportWith(Case.Bytes, Loop);
    ASSERT_FALSE(Table.has_value());
    EXPECT_EQ(FormatParseError(Table.error()), Case.Reason);
  }
}

TEST(ParseReport, GivesFaultKindAndPosition) {
  const auto Table = ParseReport("id,name\n1,\"x\"y\n");
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, ParseErrorKind::ExtraneousQuote);
  EXPECT_EQ(Table.error().Line, 2u);
  EXPECT_EQ(Table.error().Column, 4u);
}

// Special bytes are found 64 at a time; a field, a doubled quote or a
// multi-byte character that crosses a block boundary must parse the same.
TEST(ParseReport, FieldsAcrossBlockBoundaries) {
  for (const Kernel Loop : SupportedKernels())
  for (std::size_t Pad = 50; Pad < 140; ++Pad) {
    SCOPED_TRACE(std::to_string(Pad) + " (" + std::string(KernelName(Loop)) + ")");
    const std::string Name(Pad, 'n');
    // The 90 pads cover each place in a block for the special bytes of the first record. At Pad 60
    // the doubled quote takes offsets 63 and 64; at Pad 55 the three-byte character starts at 63.
    // The second record adds a quoted LF and a cut sequence that must become two U+FFFD.
    const std::string Bytes = Name + ",\"a\"\"b\"," + "\xE2\x82\xAC" + "\r\n" + Name + ",\"\n\",\xE2\x82\n";
    const auto Table = ParseReportWith(Bytes, Loop);
    ASSERT_TRUE(Table.has_value()) << FormatParseError(Table.error());
    EXPECT_EQ(AllFields(*Table),
              (Records{{Name, "a\"b", "\xE2\x82\xAC"}, {Name, "\n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}));
  }
}

TEST(ParseReport, HundredGoodRecordsThenBareQuote) {
  std::string Bytes;
  for (int Record = 0; Record < 100; ++Record)
    Bytes += "USERS,1,2,3,4\n";
  Bytes += "TEMP,1,2,3,4\"\n";
  const auto Table = ParseReport(Bytes);
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(FormatParseError(Table.error()), "line 101, column 12: bare \" in non-quoted-field");
}

// Compares the bare wording, without the line and column that FormatParseError puts in front.
TEST(ParseErrorText, OneTextPerKind) {
  EXPECT_EQ(ParseErrorText(ParseErrorKind::BareQuote), "bare \" in non-quoted-field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::ExtraneousQuote), "extraneous \" in field");
  EXPECT_EQ(ParseErrorText(ParseErrorKind::WrongFieldCount), "wrong number of fields in line");
}

} // namespace
} // namespace report
