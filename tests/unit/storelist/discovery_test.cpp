#include "storelist/discovery.h"

#include "report/kernels.h"
#include "report/report_table.h"

#include <gtest/gtest.h>

namespace storelist {
namespace {

std::string Encode(std::string_view Report) {
  const auto Table = report::ParseReport(Report);
  EXPECT_TRUE(Table.has_value());
  const auto Document = EncodeServerslice(ServersOf(*Table));
  EXPECT_TRUE(Document.has_value());
  return std::string(Document->Text());
}

TEST(EncodeServerslice, Documents) {
  EXPECT_EQ(Encode(""), R"({"data":null})");
  EXPECT_EQ(Encode("N\n-\n"), R"({"data":null})");
  EXPECT_EQ(Encode("N\n-\n \t \n"), R"({"data":[{"{#TABLESPACE}":""}]})");
  EXPECT_EQ(Encode("N,U\n-,-\n USERS ,1\nTEMP,2\nUSERS,3\n"),
            R"({"data":[{"{#TABLESPACE}":"USERS"},{"{#TABLESPACE}":"TEMP"},)"
            R"({"{#TABLESPACE}":"USERS"}]})");
}

// Names longer than the first guess of the document's size, and names that
// grow sixfold when escaped, make the document grow as it is written.
TEST(EncodeServerslice, GrowsForLongAndEscapedNames) {
  std::string Report = "N\n-\n";
  std::string Expected = R"({"data":[)";
  for (int Record = 0; Record < 300; ++Record) {
    const std::string Name = Record % 2 == 0
                                 ? std::string(static_cast<std::size_t>(100 + Record), 'x')
                                 : std::string(50, '<');
    Report += Name + "\n";
    Expected += (Record == 0 ? "" : ",");
    Expected += R"({"{#TABLESPACE}":)";
    report::AppendJsonString(Expected, Name);
    Expected += "}";
  }
  Expected += "]}";
  EXPECT_EQ(Encode(Report), Expected);
}

// Every byte value, in every place of the 32 bytes that the quick path reads
// at the start of a record, and names on either side of its length limit:
// each build of the quick path writes what the full path writes.
TEST(EncodeServerslice, QuickPathsMatchTheFullPathOnEveryByte) {
  std::string Report = "N,V\n-,-\n";
  for (unsigned Byte = 0; Byte < 256; ++Byte) {
    if (Byte == ',' || Byte == '\n' || Byte == '"' || Byte == '\r')
      continue; // bytes that would change the records themselves
    for (std::size_t Place = 0; Place < 32; Place += 7)
      Report += std::string(Place, 'a') + static_cast<char>(Byte) + "z,1\n";
  }
  for (std::size_t Length = 29; Length <= 33; ++Length) {
    Report += std::string(Length, 'n') + ",1\n";
    Report += std::string(Length - 3, 'n') + "   ,1\n";
    Report.append(" ")
        .append(Length - 1, 'n')
        .append(",1\n"); // not " " + string: GCC 12 -Wrestrict
  }
  Report += ",1\n     ,1\nx,1\n"; // empty names, and a record too near the end for 32 bytes
  const auto Table = report::ParseReport(Report);
  ASSERT_TRUE(Table.has_value());
  const Serverslice Slice = ServersOf(*Table);
  // The portable kernel has no quick loop: every element takes the full path.
  const auto Full = EncodeServersliceWith(Slice, report::Kernel::Portable);
  ASSERT_TRUE(Full.has_value());
  for (const report::Kernel Path : report::SupportedKernels()) {
    SCOPED_TRACE(report::KernelName(Path));
    const auto Quick = EncodeServersliceWith(Slice, Path);
    ASSERT_TRUE(Quick.has_value());
    EXPECT_EQ(Quick->Text(), Full->Text());
  }
}

} // namespace
} // namespace storelist
