#include "storestates/states.h"

#include "report/failure_lines.h"

#include "tests/support/parsed_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace storestates {
namespace {

constexpr const char *Path = "/tmp/oracle/databases.csv";

using parsed_report::Parsed;

struct Case {
  std::string_view Name;
  LoadResult (*States)();
  std::string_view Document;
};

#define REPORT(Bytes) [] { return Parsed(Bytes); }

TEST(EncodeStates, Documents) {
  const Case Cases[] = {
      {"fields as loaded, blanks kept, quotes undone",
       REPORT("DATABASE,STATE,REASON\n ORCL ,\"OK\",\"a \"\"b\"\", c\"\n"),
       R"({"databases":[{"DATABASE":" ORCL ","STATE":"OK","REASON":"a \"b\", c"}]})"},
      {"records in file order, one heading and no dashes record", REPORT("D,C\nB,\nA,P\n"),
       R"({"databases":[{"D":"B","C":""},{"D":"A","C":"P"}]})"},
      {"text escaped as the other documents escape it, bytes that do not decode as U+FFFD",
       REPORT("D<,R\nX,\"a\nb\"\nY,\xff\n"),
       R"({"databases":[{"D\u003c":"X","R":"a\nb"},{"D\u003c":"Y","R":")"
       "\xEF\xBF\xBD\"}]}"},
      {"a heading alone", REPORT("D,C\n"),
       R"({"databases_error":"Error: /tmp/oracle/databases.csv: no data record, the report has )"
       R"(1 records","databases":[]})"},
      {"no record at all", REPORT(""),
       R"({"databases_error":"Error: /tmp/oracle/databases.csv: no data record, the report has )"
       R"(0 records","databases":[]})"},
      {"a report that does not parse", REPORT("D,C\nX\n"),
       R"({"databases_error":"Error: line 2, column 0: wrong number of fields in line",)"
       R"("databases":[]})"},
      {"a report that did not load",
       [] {
         return LoadResult(std::unexpected(report::LoadFailure{
             report::LoadFailureKind::Open, "open /tmp/oracle/databases.csv: is a symbolic link"}));
       },
       R"({"databases_error":"Error: open /tmp/oracle/databases.csv: is a symbolic link",)"
       R"("databases":[]})"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const auto Document = EncodeStates(Each.States(), Path);
    ASSERT_TRUE(Document.has_value());
    EXPECT_EQ(Document->Text(), Each.Document);
  }
}

TEST(EncodeStorage, Documents) {
  constexpr const char *StoragePath = "/tmp/oracle/storage.csv";
  const Case Cases[] = {
      {"a unit as the job writes it",
       REPORT("DATABASE,UNIT,KIND,SIZE,FREE,CAN_GROW,TABLESPACES,STATE\n"
              "\"ORCL\",\"/u01\",\"filesystem\",100,10,50,\"APP, IDX\",\"ok\"\n"),
       R"({"storage":[{"DATABASE":"ORCL","UNIT":"/u01","KIND":"filesystem","SIZE":"100",)"
       R"("FREE":"10","CAN_GROW":"50","TABLESPACES":"APP, IDX","STATE":"ok"}]})"},
      {"the heading alone is no unit, not a failure", REPORT("DATABASE,UNIT\n"),
       R"({"storage":[]})"},
      {"no record at all", REPORT(""),
       R"({"storage_error":"Error: /tmp/oracle/storage.csv: no data record, the report has 0 )"
       R"(records","storage":[]})"},
      {"a report that does not parse", REPORT("D,U\nX\n"),
       R"({"storage_error":"Error: line 2, column 0: wrong number of fields in line",)"
       R"("storage":[]})"},
      {"a report that did not load",
       [] {
         return LoadResult(std::unexpected(
             report::LoadFailure{report::LoadFailureKind::Open,
                                 "open /tmp/oracle/storage.csv: no such file or directory"}));
       },
       R"({"storage_error":"Error: open /tmp/oracle/storage.csv: no such file or directory",)"
       R"("storage":[]})"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const auto Document = EncodeStorage(Each.States(), StoragePath);
    ASSERT_TRUE(Document.has_value());
    EXPECT_EQ(Document->Text(), Each.Document);
  }
}

TEST(EncodeLimits, Documents) {
  const Case Cases[] = {
      {"each name trimmed, once where it first appears, its last record's limit",
       REPORT("TABLESPACE_NAME,USED,FREE,TOTAL,PCTFREE,LIMIT,UNIT\n---,-,-,-,-,-,-\n"
              "\"APP\",1,1,2,50.00,\"maxbytes\",\"\"\n"
              "\"SYSTEM \",1,1,2,50.00,\"pdb\",\"\"\n"
              "\"APP\",1,1,2,50.00,\"storage\",\"/u01\"\n"),
       R"({"APP":"storage","SYSTEM":"pdb"})"},
      {"a report written before the column: each name with an empty limit",
       REPORT("TABLESPACE_NAME,USED,FREE,TOTAL,PCTFREE\n---,-,-,-,-\n\"A\",1,1,2,50.00\n"),
       R"({"A":""})"},
      {"no data record", REPORT("N,U,F,T,P,L,U\n-,-,-,-,-,-,-\n"), R"({})"},
      {"a report that did not load",
       [] {
         return LoadResult(std::unexpected(
             report::LoadFailure{report::LoadFailureKind::Open,
                                 "open /tmp/oracle/storeusage.csv: is a symbolic link"}));
       },
       R"({" error":"Error: open /tmp/oracle/storeusage.csv: is a symbolic link"})"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    const auto Document = EncodeLimits(Each.States());
    ASSERT_TRUE(Document.has_value());
    EXPECT_EQ(Document->Text(), Each.Document);
  }
}

} // namespace
} // namespace storestates
