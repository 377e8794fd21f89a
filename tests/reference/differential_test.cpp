// The production parser, trimming and JSON writer against the plain
// reference, on the worked examples of the dialect and on many generated
// inputs built from the bytes that matter to it.

#include "tests/reference/reference_parser.h"

#include "tests/reference/compare.h"

#include "report/lookup.h"
#include "report/report_table.h"
#include "report/trim_blanks.h"
#include "storelist/discovery.h"
#include "tests/support/snapshot_property.h"
#include "tests/support/worked_examples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

using worked::AllFields;
using worked::Records;

// The reference itself must load and fail the worked examples as the
// dialect says; the production parser is held to them in its own tests.
TEST(Reference, WorkedExamples) {
  for (const worked::GoodReport &Case : worked::GoodReports) {
    SCOPED_TRACE(Case.Name);
    const reference::Table Table = reference::Parse(Case.Bytes);
    ASSERT_TRUE(Table.Loaded) << Table.Reason;
    EXPECT_EQ(Table.Records, Case.Expected);
  }
  for (const worked::BadReport &Case : worked::BadReports) {
    SCOPED_TRACE(Case.Name);
    const reference::Table Table = reference::Parse(Case.Bytes);
    EXPECT_FALSE(Table.Loaded);
    EXPECT_EQ(Table.Reason, Case.Reason);
  }
}

// Bytes that decide the dialect, several of them parts of multi-byte
// characters, white space or broken sequences.
constexpr std::string_view Alphabet[] = {"a",
                                         "b",
                                         " ",
                                         ",",
                                         ",",
                                         "\"",
                                         "\"",
                                         "\r",
                                         "\n",
                                         "\n",
                                         "\t",
                                         "\xC3\xA9",
                                         "\xE2\x80\xA8",
                                         "\xC2\xA0",
                                         "\xEF\xBB\xBF",
                                         "\xFF",
                                         "\xE2\x82",
                                         "\x80",
                                         "\xF0\x9F\x98\x80",
                                         "\xED\xA0\x80",
                                         "\xE3\x80\x80",
                                         "<",
                                         "\\"};

std::string RandomBytes(std::mt19937_64 &Random, std::size_t Length) {
  std::string Bytes;
  while (Bytes.size() < Length)
    Bytes += Alphabet[Random() % std::size(Alphabet)];
  return Bytes;
}

// Records of plain fields with a fault or an odd byte here and there, long
// enough to cross the parser's 64-byte blocks.
std::string RandomReport(std::mt19937_64 &Random) {
  std::string Bytes;
  const std::size_t Fields = 1 + Random() % 4;
  const std::size_t Lines = Random() % 12;
  for (std::size_t Line = 0; Line < Lines; ++Line) {
    for (std::size_t Field = 0; Field < Fields; ++Field) {
      if (Field != 0)
        Bytes += ',';
      const std::size_t Kind = Random() % 8;
      if (Kind == 0)
        Bytes += '"' + RandomBytes(Random, Random() % 40) + '"';
      else if (Kind == 1)
        Bytes += RandomBytes(Random, Random() % 8);
      else
        Bytes += std::string(Random() % 30, 'x');
    }
    Bytes += Random() % 3 == 0 ? "\r\n" : "\n";
  }
  return Bytes;
}

void ExpectSameTable(std::string_view Bytes) {
  for (const report::Kernel Loop : report::SupportedKernels())
    ASSERT_EQ(reference::DifferenceFromReference(Bytes, Loop), "")
        << report::KernelName(Loop) << ": " << testing::PrintToString(std::string(Bytes));
}

TEST(Differential, ParserAgreesWithReference) {
  std::mt19937_64 Random(20261215);
  for (int Case = 0; Case < 20000; ++Case) {
    ExpectSameTable(RandomBytes(Random, Random() % 24));
    ExpectSameTable(RandomReport(Random));
    if (HasFatalFailure())
      return;
  }
}

// Bytes from 0x80 up in blocks with no quote or CR, which the AVX2 block
// loop checks in bulk: well-formed sequences and near misses of each rule
// (overlong, surrogate, too large, cut, stray, impossible bytes), at every
// place of a 64-byte block, its halves and its end included.
TEST(Differential, BulkUtf8AgreesWithReference) {
  constexpr std::string_view Sequences[] = {"\xC2\x80",
                                            "\xDF\xBF",
                                            "\xE0\xA0\x80",
                                            "\xEF\xBF\xBF",
                                            "\xED\x9F\xBF",
                                            "\xF0\x90\x80\x80",
                                            "\xF4\x8F\xBF\xBF",
                                            "\xF1\x80\x80\x80",
                                            "\xC0\x80",
                                            "\xC1\xBF",
                                            "\xE0\x9F\xBF",
                                            "\xED\xA0\x80",
                                            "\xF0\x8F\xBF\xBF",
                                            "\xF4\x90\x80\x80",
                                            "\xF5\x80\x80\x80",
                                            "\xC2",
                                            "\xE2\x82",
                                            "\xF0\x9F\x98",
                                            "\x80",
                                            "\xBF\xBF",
                                            "\xFE",
                                            "\xFF",
                                            "\xC2\xC2\x80",
                                            "\xE2\x82\xAC\xAC"};
  std::mt19937_64 Random(8);
  for (int Case = 0; Case < 20000; ++Case) {
    std::string Bytes = "N,V\n-,-\n";
    const std::size_t Lead = Random() % 140;
    Bytes += std::string(Lead, 'a');
    for (std::size_t Piece = 0, Pieces = 1 + Random() % 4; Piece < Pieces; ++Piece) {
      Bytes += Sequences[Random() % std::size(Sequences)];
      Bytes += std::string(Random() % 3, 'b');
    }
    Bytes += std::string(Random() % 70, 'c') + ",x\n";
    Bytes += std::string(70, 'd') + ",e\n";
    ExpectSameTable(Bytes);
    if (HasFatalFailure())
      return;
  }
}

TEST(Differential, TrimAgreesWithReference) {
  std::mt19937_64 Random(7);
  for (int Case = 0; Case < 50000; ++Case) {
    const std::string Text = RandomBytes(Random, Random() % 12);
    ASSERT_EQ(report::TrimBlanks(Text), reference::Trim(Text)) << testing::PrintToString(Text);
  }
}

TEST(Differential, JsonDecodesToTheSanitizedText) {
  std::mt19937_64 Random(11);
  for (int Case = 0; Case < 50000; ++Case) {
    std::string Text = RandomBytes(Random, Random() % 16);
    if (Random() % 4 == 0)
      Text += static_cast<char>(Random() % 0x20);
    std::string Json;
    report::AppendJsonString(Json, Text);
    const std::optional<std::string> Decoded = reference::DecodeJsonString(Json);
    ASSERT_TRUE(Decoded.has_value()) << testing::PrintToString(Json);
    ASSERT_EQ(*Decoded, reference::Sanitize(Text)) << testing::PrintToString(Text);
    ASSERT_EQ(Json.find_first_of("<>&"), std::string::npos);
    ASSERT_EQ(Json.find("\xE2\x80\xA8"), std::string::npos);
    ASSERT_EQ(Json.find("\xE2\x80\xA9"), std::string::npos);
  }
}

} // namespace

namespace {

// Each build of the quick path of the discovery document must give the
// document of the full path, byte for byte: on names that fit the quick path,
// names that just miss it (at the 32-byte span, with leading blanks, odd
// bytes, quotes, one-field records) and records too close to the end of the
// file for 32 bytes to be read.
TEST(Differential, QuickPathsAgreeWithTheFullPath) {
  std::mt19937_64 Random(3);
  std::size_t Documents = 0;
  for (int Case = 0; Case < 5000; ++Case) {
    const bool OneField = Random() % 8 == 0;
    std::string Bytes = OneField ? "N\n-\n" : "N,V\n-,-\n";
    for (int Record = 0, Count = static_cast<int>(Random() % 12); Record < Count; ++Record) {
      std::string Name;
      switch (Random() % 4) {
      case 0:
        Name = RandomBytes(Random, Random() % 6);
        break;
      case 1:
        Name = '"' + std::string(Random() % 3, 'Q') + "\"\"" + '"';
        break;
      default:
        Name = "TS_" + std::to_string(Random() % 100000) + std::string(Random() % 20, 'x');
      }
      if (Name.front() != '"') {
        Name.erase(std::remove(Name.begin(), Name.end(), ','), Name.end());
        Name.erase(std::remove(Name.begin(), Name.end(), '\n'), Name.end());
        Name.erase(std::remove(Name.begin(), Name.end(), '"'), Name.end());
        Name = std::string(Random() % 4 == 0 ? 1 : 0, ' ') + Name + std::string(Random() % 24, ' ');
      }
      Bytes += Name + (OneField ? "\n" : ",1\n");
    }
    const auto Table = report::ParseReport(Bytes);
    if (!Table)
      continue;
    ++Documents;
    const storelist::Serverslice Slice = storelist::ServersOf(*Table);
    const auto Full = storelist::EncodeServersliceWith(Slice, report::Kernel::Portable);
    ASSERT_TRUE(Full.has_value());
    for (const report::Kernel Path : report::SupportedKernels()) {
      const auto Quick = storelist::EncodeServersliceWith(Slice, Path);
      ASSERT_TRUE(Quick.has_value());
      ASSERT_EQ(Quick->Text(), Full->Text()) << testing::PrintToString(Bytes);
    }
  }
  EXPECT_GT(Documents, 2500u);
}

} // namespace

namespace {

// A report of names drawn from a small pool, so that names repeat within a
// report and between the two reports: names with blanks around them, quoted
// with commas, quotes and line breaks, non-ASCII, empty; values with white
// space at their ends. Most reports have the columns the lookups read, some
// fewer; now and then the bytes of RandomReport instead, malformed or not.
std::string RandomNamedReport(std::mt19937_64 &Random, std::size_t NameField) {
  constexpr std::string_view Names[] = {
      "USERS",    "  USERS ", "SYSTEM",      "\"A,B\"", "\"Q\"\"Q\"", "\"L\nM\"",
      "\"\t  \"", "",         "CAF\xC3\x89", "CAF\xC9", "\"$#'\\:\"", "\xE2\x80\xA8X\xE2\x80\xA8",
      "<&>",      "users"};
  constexpr std::string_view Values[] = {"1",     " 2 ",        "\"3\n\"",   "",   "\" \"",
                                         "50.00", "\"x\"\"y\"", "READ ONLY", "\t4"};
  if (Random() % 10 == 0)
    return RandomReport(Random);
  // Mostly a field for the name and each figure of report::UsageMetrics,
  // now and then fewer.
  const std::size_t Full = NameField + 1 + report::UsageMetrics.size();
  const std::size_t Fields = Random() % 4 == 0 ? 1 + Random() % Full : Full;
  std::string Bytes;
  const std::size_t Count = Random() % 10;
  for (std::size_t Record = 0; Record < Count; ++Record) {
    for (std::size_t Field = 0; Field < Fields; ++Field) {
      if (Field != 0)
        Bytes += ',';
      Bytes += Field == NameField || Record < 2 ? Names[Random() % std::size(Names)]
                                                : Values[Random() % std::size(Values)];
    }
    Bytes += Random() % 4 == 0 ? "\r\n" : "\n";
  }
  return Bytes;
}

// The snapshot says for every name what storelist, storeusage and storedetail
// say on the same reports.
TEST(Differential, SnapshotAgreesWithTheLookups) {
  std::mt19937_64 Random(18);
  const std::vector<std::string> Probes = {"", "USERS", "NONE", "A,B", "CAF\xEF\xBF\xBD"};
  for (int Case = 0; Case < 20000; ++Case) {
    const std::string Usage = RandomNamedReport(Random, report::UsageNameField);
    const std::string Info = RandomNamedReport(Random, report::InfoNameField);
    ASSERT_EQ(snapshot_property::Mismatch(Usage, Info, Probes), "")
        << testing::PrintToString(Usage) << " / " << testing::PrintToString(Info);
  }
}

} // namespace
