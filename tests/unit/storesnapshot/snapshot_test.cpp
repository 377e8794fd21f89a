#include "storesnapshot/snapshot.h"

#include "report/failure_lines.h"
#include "report/kernels.h"
#include "report/lookup.h"

#include "tests/support/parsed_report.h"
#include "tests/support/report_headings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace storesnapshot {
namespace {

using parsed_report::Parsed;

LoadResult Missing(const char *Path) {
  return std::unexpected(report::LoadFailure{
      report::LoadFailureKind::Open, std::string("open ") + Path + ": no such file or directory"});
}

// The heading records; each record of a usage report below has a field for
// the name and each figure of the figure table.
const std::string UsageHead = report_headings::Usage();
const std::string InfoHead = report_headings::Info();

struct Case {
  std::string_view Name;
  LoadResult (*Usage)();
  LoadResult (*Info)();
  std::string_view Document;
};

// Each case's reports are made by a function, as a table cannot be copied.
#define REPORT(Bytes) [] { return Parsed(Bytes); }

TEST(EncodeSnapshot, Documents) {
  const Case Cases[] = {
      {"figures trimmed, status as loaded",
       REPORT(std::string(UsageHead) + "  USERS  , 512 ,\t100\t,612,16.34\n"),
       REPORT(std::string(InfoHead) + "PERMANENT, USERS , READ ONLY \n"),
       R"({"usage":{"USERS":{"used":"512","free":"100","total":"612","pctfree":"16.34"}},)"
       R"("status":{"USERS":" READ ONLY "}})"},
      {"the last record of a name wins, in the place where the name first appears",
       REPORT(std::string(UsageHead) + "A,1,1,1,1\nB,2,2,2,2\nA,3,3,3,3\n"),
       REPORT(std::string(InfoHead) + "x,B,OFFLINE\ny,A,ONLINE\nz,B,ONLINE\n"),
       R"({"usage":{"A":{"used":"3","free":"3","total":"3","pctfree":"3"},)"
       R"("B":{"used":"2","free":"2","total":"2","pctfree":"2"}},"status":{"B":"ONLINE","A":"ONLINE"}})"},
      {"names escaped as discovery writes them, figures trimmed of line breaks",
       REPORT(std::string(UsageHead) + "\"A\"\"<\\\",\"1\n\",2,3,4\n"),
       REPORT(std::string(InfoHead)),
       R"({"usage":{"A\"\u003c\\":{"used":"1","free":"2","total":"3","pctfree":"4"}},"status":{}})"},
      {"reports without data records", REPORT(std::string(UsageHead)), REPORT("N\n-\n"),
       R"({"usage":{},"status":{}})"},
      {"usage report missing, statuses still there",
       [] { return Missing("/tmp/oracle/storeusage.csv"); },
       REPORT(std::string(InfoHead) + "P,USERS,ONLINE\n"),
       R"({"usage_error":"Error: open /tmp/oracle/storeusage.csv: no such file or directory",)"
       R"("usage":{},"status":{"USERS":"ONLINE"}})"},
      {"info report malformed, figures still there", REPORT(std::string(UsageHead) + "U,1,2,3,4\n"),
       REPORT("a,b\nc\n"),
       R"({"usage":{"U":{"used":"1","free":"2","total":"3","pctfree":"4"}},)"
       R"("info_error":"Error: line 2, column 0: wrong number of fields in line","status":{}})"},
      {"usage report too narrow for pctfree", REPORT("N,U,F,T\n-,-,-,-\nU,1,2,3\n"), REPORT(""),
       R"({"usage":{"U":{"used":"1","free":"2","total":"3","pctfree":)"
       R"("Error: /tmp/oracle/storeusage.csv: pctfree needs 5 fields per record, the report has 4"}},)"
       R"("status":{}})"},
      {"info report without a name field", REPORT(""), REPORT("N\n-\nU\n"),
       R"({"usage":{},"info_error":)"
       R"("Error: /tmp/oracle/tablespace_info.csv: the tablespace name needs 2 fields per record, the report has 1",)"
       R"("status":{}})"},
      {"info report without a value field", REPORT(""), REPORT("C,N\n-,-\nP,U\n"),
       R"({"usage":{},"status":{"U":)"
       R"("Error: /tmp/oracle/tablespace_info.csv: the value needs 3 fields per record, the report has 2"}})"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(std::string(Each.Name));
    const LoadResult Usage = Each.Usage();
    const LoadResult Info = Each.Info();
    const auto Document = EncodeSnapshot(Usage, Info);
    ASSERT_TRUE(Document.has_value());
    EXPECT_EQ(Document->Text(), Each.Document);
  }
}

} // namespace
} // namespace storesnapshot

namespace storesnapshot {
namespace {

// Records whose fields end on each side of the 64 bytes that the quick loop
// looks at: names and values of every length up to past them, blank-padded
// or quoted (blanks inside the quotes), with LF or CR LF, a comma or a quote
// in a field now and then; once with distinct names, once with names that
// come again. Every kernel writes what the full path (the portable kernel)
// writes, for the document and each part.
TEST(QuickRows, AgreeWithTheFullPath) {
  for (const bool Repeat : {false, true}) {
    std::string Usage(UsageHead);
    std::string Info(InfoHead);
    for (std::size_t Length = 0; Length < 70; ++Length)
      for (std::size_t Variant = 0; Variant < 6; ++Variant) {
        std::string Name = std::string(Length, static_cast<char>('A' + Variant)) +
                           std::to_string(Repeat ? Length % 7 : Length);
        if (Variant == 1)
          Name = "\"" + Name + "   \"";
        else if (Variant == 2)
          Name += std::string(Length % 5, ' ');
        else if (Variant == 3)
          Name = "\" " + Name + ",x\"";
        else if (Variant == 4)
          Name = " " + Name;
        const std::string Value = Variant == 5
                                      ? "\"" + std::string(Length, '9') + "\""
                                      : std::string(Length % 9, ' ') + std::to_string(Length);
        const char *End = Length % 3 == 0 ? "\r\n" : "\n";
        // A field for each row of report::UsageMetrics: the first the value,
        // the last quoted or not, those between with blanks or not.
        Usage += Name;
        for (std::size_t Figure = 0; Figure < report::UsageMetrics.size(); ++Figure)
          Usage +=
              "," + (Figure == 0                                 ? Value
                     : Figure + 1 == report::UsageMetrics.size() ? (Variant == 4 ? "\"4\"" : "4.5")
                     : Figure % 2 == 1                           ? std::to_string(Figure + 1)
                                       : " " + std::to_string(Figure + 1) + " ");
        Usage += End;
        Info += "P," + Name + "," + (Variant == 3 ? "\"READ ONLY\"" : " ONLINE") + End;
      }
    const LoadResult UsageTable = Parsed(Usage);
    const LoadResult InfoTable = Parsed(Info);
    ASSERT_TRUE(UsageTable.has_value() && InfoTable.has_value());
    ASSERT_EQ(UsageTable->FieldCount(), 1 + report::UsageMetrics.size())
        << "the rows written here must have a field for each row of report::UsageMetrics";
    const auto Full = EncodeSnapshotWith(UsageTable, InfoTable, report::Kernel::Portable);
    ASSERT_TRUE(Full.has_value());
    for (const report::Kernel Loop : report::SupportedKernels()) {
      SCOPED_TRACE(std::string(report::KernelName(Loop)) + (Repeat ? ", names repeated" : ""));
      const auto Quick = EncodeSnapshotWith(UsageTable, InfoTable, Loop);
      ASSERT_TRUE(Quick.has_value());
      EXPECT_EQ(Quick->Text(), Full->Text());
      for (std::size_t Figure = 0; Figure < report::UsageMetrics.size(); ++Figure)
        EXPECT_EQ(EncodeFigureWith(UsageTable, Figure, Loop)->Text(),
                  EncodeFigureWith(UsageTable, Figure, report::Kernel::Portable)->Text());
      EXPECT_EQ(EncodeStatusWith(InfoTable, Loop)->Text(),
                EncodeStatusWith(InfoTable, report::Kernel::Portable)->Text());
    }
  }
}

} // namespace
} // namespace storesnapshot
