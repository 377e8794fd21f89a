// The report job's data half, piece by piece: the shape of the records,
// the check of a spool, the cap of TOTAL, the name check over every
// database, the escaping of a told line and the state report.

#include "jobdata/capacity.h"
#include "jobdata/names.h"
#include "jobdata/records.h"
#include "jobdata/state.h"
#include "report/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

namespace {

using jobdata::ReportKind;

TEST(Records, HeadingsComeFromTheFigureTable) {
  std::string Expected = std::string(report::UsageNameHeading);
  for (const report::UsageMetric &Metric : report::UsageMetrics)
    Expected += "," + std::string(Metric.Heading);
  Expected += ",LIMIT,UNIT";
  EXPECT_EQ(jobdata::HeadingRecord(ReportKind::Usage), Expected);
  std::string Info, Dashes;
  for (const std::string_view Heading : report::InfoHeadings) {
    Info += (Info.empty() ? "" : ",") + std::string(Heading);
    Dashes += (Dashes.empty() ? "" : ",") + std::string(Heading.size(), '-');
  }
  EXPECT_EQ(jobdata::HeadingRecord(ReportKind::Info), Info);
  EXPECT_EQ(jobdata::DashesRecord(ReportKind::Info), Dashes);
  EXPECT_EQ(jobdata::DashesRecord(ReportKind::Usage).size(), Expected.size());
}

// What reportjob columns prints for the scripts: a line per column of both
// reports, fields counted from 0, the figures with their word and form.
TEST(Records, ColumnsForScripts) {
  std::string Headings[2];
  std::vector<std::string> Figures;
  std::size_t Next[2] = {0, 0};
  const std::string Text = jobdata::ColumnsText();
  for (const std::string_view Line : jobdata::LinesOf(Text)) {
    std::vector<std::string> Words;
    for (std::size_t At = 0; At <= Line.size();) {
      const std::size_t Blank = std::min(Line.find(' ', At), Line.size());
      Words.emplace_back(Line.substr(At, Blank - At));
      At = Blank + 1;
    }
    ASSERT_GE(Words.size(), 4U) << Line;
    ASSERT_TRUE(Words[0] == "usage" || Words[0] == "info") << Line;
    const std::size_t Report = Words[0] == "usage" ? 0 : 1;
    EXPECT_EQ(Words[1], std::to_string(Next[Report]++)) << Line;
    Headings[Report] += (Headings[Report].empty() ? "" : ",") + Words[2];
    if (Words[3] == "figure") {
      ASSERT_EQ(Words.size(), 6U) << Line;
      Figures.push_back(Words[4] + " " + Words[5]);
    } else {
      EXPECT_EQ(Words.size(), 4U) << Line;
    }
  }
  EXPECT_EQ(Headings[0], jobdata::HeadingRecord(ReportKind::Usage));
  EXPECT_EQ(Headings[1], jobdata::HeadingRecord(ReportKind::Info));
  std::vector<std::string> Expected;
  for (const report::UsageMetric &Metric : report::UsageMetrics)
    Expected.push_back(std::string(Metric.Word) +
                       (Metric.Form == report::FigureForm::Bytes ? " bytes" : " percent"));
  EXPECT_EQ(Figures, Expected);
}

TEST(Records, Shape) {
  // Shaped: as the job writes it; Spooled: as the SQL spools it; Carried:
  // carried over from a report of an older shape.
  struct Case {
    ReportKind Kind;
    std::string Line;
    bool Shaped, Spooled, Carried;
  };
  const Case Cases[] = {
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"maxbytes","")", true, false, true},
      {ReportKind::Usage, R"("A,B""Q",1,2,3,50.00,"storage","/u01/a,""b")", true, false, true},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"pdb","")", true, false, true},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00)", false, true, false},
      {ReportKind::Usage, R"("A,B""Q",1,2,3,50.00)", false, true, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"","")", false, false, true},
      {ReportKind::Usage, R"("USERS",1,2,,50.00,"","")", false, false, true},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"other","")", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,maxbytes,"")", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"maxbytes")", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,"maxbytes","",7)", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.0)", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3,50.00,7)", false, false, false},
      {ReportKind::Usage, R"("USERS",1,2,3)", false, false, false},
      {ReportKind::Usage, R"(USERS,1,2,3,50.00)", false, false, false},
      {ReportKind::Usage, R"("USERS",-1,2,3,50.00)", false, false, false},
      {ReportKind::Info, R"("PERMANENT","USERS","READ ONLY")", true, true, true},
      {ReportKind::Info, R"("PERMANENT","USERS","read only")", false, false, false},
      {ReportKind::Info, R"("PERMANENT","USERS")", false, false, false},
  };
  for (const Case &Each : Cases) {
    EXPECT_EQ(jobdata::OfShape(Each.Kind, Each.Line), Each.Shaped) << Each.Line;
    EXPECT_EQ(jobdata::OfSpooledShape(Each.Kind, Each.Line), Each.Spooled) << Each.Line;
    EXPECT_EQ(jobdata::OfShape(Each.Kind, Each.Line, true), Each.Carried) << Each.Line;
  }
}

TEST(Records, SpoolCheck) {
  struct Case {
    ReportKind Kind;
    std::string Text;
    std::string Reason; // empty: the records are good
  };
  const Case Cases[] = {
      {ReportKind::Usage, "\"U\",1,2,3,50.00\nEND OF REPORT\n", ""},
      {ReportKind::Usage, "\"U\",1,2,3,50.00\n",
       "the usage records are cut short (no END OF REPORT line at their end)"},
      {ReportKind::Usage, "",
       "the usage records are cut short (no END OF REPORT line at their end)"},
      {ReportKind::Usage, "END OF REPORT",
       "the usage records are cut short (no END OF REPORT line at their end)"},
      {ReportKind::Info, "END OF REPORT\n", "no info record"},
      {ReportKind::Usage, "ORA-28365: wallet is not open\nEND OF REPORT\n",
       "errors in the usage records: ORA-28365: wallet is not open"},
      {ReportKind::Usage, "\"ORA-01555: X\",1,2,3,50.00\nEND OF REPORT\n", ""},
      {ReportKind::Usage, "\"U\",1,2,3,50.00\n\"V\",1,2\nEND OF REPORT\n",
       "usage record 2 is not of the report's shape: \"V\",1,2"},
  };
  for (const Case &Each : Cases) {
    const jobdata::SpoolCheck Check = jobdata::CheckSpool(Each.Kind, Each.Text);
    EXPECT_EQ(Check.Failed, !Each.Reason.empty()) << Each.Text;
    EXPECT_EQ(Check.Reason, Each.Reason) << Each.Text;
  }
}

TEST(Capacity, PercentRoundsHalfUp) {
  const struct {
    unsigned long long Free, Total;
    std::string Percent;
  } Cases[] = {
      {0, 0, "100.00"}, {1, 2, "50.00"},    {1, 3, "33.33"},    {2, 3, "66.67"},
      {1, 8, "12.50"},  {1, 80000, "0.00"}, {1, 20000, "0.01"}, {~0ULL / 2, ~0ULL / 2, "100.00"}};
  for (const auto &Each : Cases)
    EXPECT_EQ(jobdata::PercentFree(Each.Free, Each.Total), Each.Percent)
        << Each.Free << "/" << Each.Total;
}

TEST(Capacity, CapsByDiskGroupAndPdbNamingTheLimit) {
  struct Case {
    std::string Label, Storage, Limit, Record, Expected, Reason, Told;
  };
  const std::string Record = R"("DATA",10,90,100,90.00)";
  const std::string Own = Record + R"(,"maxbytes","")";
  const Case Cases[] = {
      {"a disk group with 20 left", "A,20,DG\nF,\"DATA\",50,100,+DG/x\nEND OF REPORT\n", "storage",
       Record, R"("DATA",10,60,70,85.71,"storage","+DG")", "", ""},
      {"the PDB's room", "P,\"DATA\",5\nF,\"DATA\",50,100,+DG/x\nA,1000,dg\nEND OF REPORT\n",
       "storage", Record, R"("DATA",10,45,55,81.82,"pdb","")", "", ""},
      {"never below USED", "A,1,DG\nF,\"DATA\",5,100,+DG/x\nEND OF REPORT\n", "storage", Record,
       R"("DATA",10,0,10,0.00,"storage","+DG")", "", ""},
      {"the files' MAXBYTES below the room", "A,900,DG\nF,\"DATA\",50,100,+DG/x\nEND OF REPORT\n",
       "storage", Record, Own, "", ""},
      {"a record not of the spooled shape is left as it is",
       "A,20,DG\nF,\"DATA\",50,100,+DG/x\nEND OF REPORT\n", "storage",
       R"("DATA",10,90,100,90.00,7)", R"("DATA",10,90,100,90.00,7)", "", ""},
      {"maxbytes", "garbage", "maxbytes", Record, Own, "", ""},
      {"an unknown setting", "", "none", Record, Record,
       "TOTAL_LIMIT is 'none': it must be storage or maxbytes", ""},
      {"cut short", "A,20,DG\n", "storage", Record, Record,
       "the storage records are cut short (no END OF REPORT line at their end)", ""},
      {"not of its shape", "Q,1\nEND OF REPORT\n", "storage", Record, Record,
       "storage record 1 is not an F, P or A record: Q,1", ""},
      {"an error in the query", "ORA-00942: table or view does not exist\nEND OF REPORT\n",
       "storage", Record, Own, "",
       "TOTAL is not capped by the storage: ORA-00942: table or view does not exist ("},
      {"a disk group not shown", "F,\"DATA\",50,100,+GONE/x\nEND OF REPORT\n", "storage", Record,
       Own, "", "the ASM disk group +GONE is not in V$ASM_DISKGROUP_STAT"},
  };
  for (const Case &Each : Cases) {
    std::vector<std::string> Records = {Each.Record};
    // As the job does it: the setting, then the container's spool, then
    // the database's records capped.
    const auto Limit = jobdata::TotalLimit(Each.Limit);
    std::string Reason = Limit ? "" : Limit.error();
    std::vector<std::string> Told;
    if (Limit) {
      jobdata::StorageSpool Read;
      if (*Limit == storage::Setting::Storage)
        Read = jobdata::ReadStorageSpool(Each.Storage);
      Reason = Read.Reason;
      if (!Read.Told.empty())
        Told.push_back(Read.Told);
      if (!Read.Failed) {
        const storage::DatabaseStorage Found = jobdata::CapRecords(
            Records, {{Read.Records}, *Limit, std::nullopt, std::chrono::steady_clock::now()});
        Told.insert(Told.end(), Found.Messages.begin(), Found.Messages.end());
      }
    }
    EXPECT_EQ(Reason, Each.Reason) << Each.Label;
    EXPECT_EQ(Records.front(), Each.Expected) << Each.Label;
    if (Each.Told.empty())
      EXPECT_TRUE(Told.empty()) << Each.Label;
    else
      EXPECT_TRUE(!Told.empty() && Told.front().starts_with(Each.Told)) << Each.Label;
  }
}

TEST(Names, ScreenOverEveryDatabase) {
  const std::string Nbsp = "\xC2\xA0";
  struct Case {
    std::string Label;
    std::vector<std::string> Orcl, Sales; // ORCL=- SALES
    std::vector<std::string> LeftOut;     // DATABASE:NAME
  };
  const Case Cases[] = {
      {"distinct names", {"\"USERS\",1,1,2,50.00"}, {"\"SALES:USERS\",1,1,2,50.00"}, {}},
      {"another qualifier's form in the unqualified database",
       {"\"SALES:GHOST\",1,1,2,50.00"},
       {"\"SALES:USERS\",1,1,2,50.00"},
       {"0:SALES:GHOST"}},
      {"another database's name",
       {"\"SALES:USERS\",1,1,2,50.00"},
       {"\"SALES:USERS\",1,1,2,50.00"},
       {"0:SALES:USERS"}},
      {"another database's name with a no-break space",
       {"\"SALES:USERS" + Nbsp + "\",1,1,2,50.00"},
       {"\"SALES:USERS\",1,1,2,50.00"},
       {"0:SALES:USERS" + Nbsp}},
      {"a trimmed twin within one database",
       {"\"SYSTEM\",1,1,2,50.00", "\"SYSTEM\t\",1,1,2,50.00"},
       {},
       {"0:SYSTEM\t"}},
      {"two that need trimming",
       {"\" X\",1,1,2,50.00", "\"X \",1,1,2,50.00"},
       {},
       {"0: X", "0:X "}},
      {"a duplicate", {"\"X\",1,1,2,50.00", "\"X\",1,1,2,50.00"}, {}, {"0:X", "0:X"}},
      {"bytes that do not decode",
       {"\"A\xFF\",1,1,2,50.00", "\"A\xFE\",1,1,2,50.00"},
       {},
       {"0:A\xFF", "0:A\xFE"}},
  };
  for (const Case &Each : Cases) {
    const std::vector<jobdata::NamedRecords> Databases = {{"-", &Each.Orcl},
                                                          {"SALES", &Each.Sales}};
    std::vector<std::string> Found;
    for (const jobdata::LeftOut &Out : jobdata::ScreenNames(Databases))
      Found.push_back(std::to_string(Out.Database) + ":" + Out.Name);
    EXPECT_EQ(Found, Each.LeftOut) << Each.Label;
  }
}

TEST(Names, ToldLinesHaveNoControlCharacters) {
  const struct {
    std::string Text, Escaped;
  } Cases[] = {
      {"plain", "plain"},
      {"tab\tstays", "tab\tstays"},
      {"a\nline", "a\\x0Aline"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"back\\slash", "back\\slash"},
      {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},
      {"no-break\xC2\xA0space", "no-break\xC2\xA0space"},
      {"bad \xFF", "bad \\xFF"},
  };
  for (const auto &Each : Cases)
    EXPECT_EQ(jobdata::Escaped(Each.Text), Each.Escaped);
}

TEST(State, CarriesTheLastSuccess) {
  // A previous report of the first shape, its six columns.
  const std::string Previous =
      "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON"
      "\n\"ORCL\",\"\",\"OK\",0,1000,\"\"\n\"ORCL\",\"PDB1\",\"READ WRITE\",0,1000,\"\"\n"
      "\"NEW\",\"\",\"FAILED\",30,0,\"x\"\n";
  const std::vector<jobdata::StateLine> Lines = {{"ORCL", "", "FAILED", "down", false},
                                                 {"ORCL", "", "", "", true},
                                                 {"NEW", "", "FAILED", "still down", false},
                                                 {"SALES", "", "OK", "", false},
                                                 {"STBY", "", "SKIPPED", "a standby", false}};
  EXPECT_EQ(jobdata::StateReport(Previous, 1100, 1090, Lines),
            std::string(jobdata::StateHeading) +
                "\n"
                "\"NEW\",\"\",\"FAILED\",40,0,\"still down\",\"\",0,\"\",\"\",\"\",\"YES\"\n"
                "\"ORCL\",\"\",\"FAILED\",100,1000,\"down\",\"\",0,\"\",\"\",\"\",\"YES\"\n"
                "\"ORCL\",\"PDB1\",\"READ WRITE\",0,1000,\"\",\"\",0,\"\",\"\",\"\",\"YES\"\n"
                "\"SALES\",\"\",\"OK\",0,1100,\"\",\"\",0,\"\",\"\",\"\",\"YES\"\n"
                "\"STBY\",\"\",\"SKIPPED\",0,0,\"a standby\",\"\",0,\"\",\"\",\"\",\"YES\"\n");
  EXPECT_EQ(jobdata::OneLine("a\tb\nc\xC2\xA0" + std::string(300, 'x')).size(), 200U);
}

} // namespace

namespace {

std::string SourceFile(const std::string &Path) {
  std::string Text;
  if (FILE *File = std::fopen((std::string(PROJECT_SOURCE_DIR) + "/" + Path).c_str(), "rb")) {
    char Buffer[4096];
    for (std::size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
      Text.append(Buffer, Got);
    std::fclose(File);
  }
  return Text;
}

// The places outside C++ that describe a report, checked against the
// figure table: the SQL that writes the usage records (a column for each
// figure after the name, the percentage last) and the sample reports.
TEST(Records, TheSqlAndTheSamplesFollowTheFigureTable) {
  const std::string Sql = SourceFile("oracle_job/sql/usage.sql");
  ASSERT_FALSE(Sql.empty()) << "oracle_job/sql/usage.sql not found";
  const std::string Select = Sql.substr(Sql.rfind("\nSELECT "));
  std::size_t Columns = 0;
  for (std::size_t At = Select.find("|| ',' ||"); At != std::string::npos;
       At = Select.find("|| ',' ||", At + 1))
    ++Columns;
  EXPECT_EQ(Columns, report::UsageMetrics.size())
      << "oracle_job/sql/usage.sql writes a column (|| ',' || ...) for each row of "
         "report::UsageMetrics (report/lookup.h)";
  for (const auto &[Sample, Kind] :
       {std::pair{"examples/reports/storeusage.csv", ReportKind::Usage},
        std::pair{"examples/reports/tablespace_info.csv", ReportKind::Info}}) {
    const std::string Text = SourceFile(Sample);
    EXPECT_TRUE(
        Text.starts_with(jobdata::HeadingRecord(Kind) + "\n" + jobdata::DashesRecord(Kind) + "\n"))
        << Sample << " begins with the heading records of report/lookup.h's tables";
    const std::vector<std::string_view> Lines = jobdata::LinesOf(Text);
    for (std::size_t Line = 2; Line < Lines.size(); ++Line)
      EXPECT_TRUE(jobdata::OfShape(Kind, Lines[Line])) << Sample << " line " << Line + 1;
  }
}

// The manual pages' synopses name every figure's word on the line that
// lists them, and reports.md names each one (`WORD`).
TEST(Records, TheDocumentsNameEveryFigure) {
  for (const char *Path : {"man/storeusage.1", "man/storesnapshot.1"}) {
    const std::string Text = SourceFile(Path);
    const std::size_t At = Text.find(std::string(report::UsageMetrics[0].Word) + " |");
    ASSERT_NE(At, std::string::npos) << Path << " lists the figures' words";
    const std::size_t Start = Text.rfind('\n', At) + 1;
    const std::string Line = " " + Text.substr(Start, Text.find('\n', At) - Start) + " ";
    for (const report::UsageMetric &Metric : report::UsageMetrics)
      EXPECT_NE(Line.find(" " + std::string(Metric.Word) + " "), std::string::npos)
          << Path << " does not name the figure " << Metric.Word << " in:" << Line;
  }
  const std::string Reports = SourceFile("docs/reports.md");
  for (const report::UsageMetric &Metric : report::UsageMetrics)
    EXPECT_NE(Reports.find("`" + std::string(Metric.Word) + "`"), std::string::npos)
        << "docs/reports.md does not name the figure " << Metric.Word;
}

} // namespace
