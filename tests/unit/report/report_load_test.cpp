#include "report/report_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace report {
namespace {

// Owns one temporary directory for the files of a test.
class LoadReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string Template = (std::filesystem::temp_directory_path() / "load_report_XXXXXX").string();
    ASSERT_NE(::mkdtemp(Template.data()), nullptr);
    Directory = Template;
  }
  void TearDown() override { std::filesystem::remove_all(Directory); }

  std::string Write(const std::string &Name, const std::string &Bytes) {
    const std::string Path = (Directory / Name).string();
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }

  std::filesystem::path Directory;
};

TEST_F(LoadReportTest, LoadsFileAndKeepsItOpen) {
  const std::string Path = Write("usage.csv", "NAME,USED\n----,----\nUSERS,12\n");
  const auto Table = LoadReport(Path.c_str());
  ASSERT_TRUE(Table.has_value()) << Table.error().Reason;
  EXPECT_EQ(Table->RecordCount(), 3u);
  EXPECT_EQ(Table->Field(2, 1), "12");
  EXPECT_GE(Table->FileDescriptor(), 0);
  EXPECT_EQ(::fcntl(Table->FileDescriptor(), F_GETFD), FD_CLOEXEC);
}

TEST_F(LoadReportTest, WordsSystemFailures) {
  const std::string Plain = Write("plain", "x\n");
  const std::string Loop = (Directory / "loop.csv").string();
  std::filesystem::create_symlink(Loop, Loop);
  const std::string Missing = (Directory / "missing.csv").string();
  const std::string UnderFile = Plain + "/report.csv";
  const std::string Long = (Directory / std::string(300, 'x')).string();
  // No reports: a device and a socket, refused before a byte is read; a
  // sparse file of a terabyte, which no machine here can hold, refused at
  // once rather than faulted in until memory runs out.
  const std::string Socket = (Directory / "socket.csv").string();
  const int Listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  Socket.copy(Address.sun_path, sizeof Address.sun_path - 1);
  ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr *>(&Address), sizeof Address), 0);
  const std::string Sparse = Write("sparse.csv", "");
  std::filesystem::resize_file(Sparse, std::uintmax_t{1} << 40);

  const struct {
    std::string Path;
    LoadFailureKind Kind;
    std::string Reason;
  } Cases[] = {
      {Missing, LoadFailureKind::Open, "open " + Missing + ": no such file or directory"},
      {UnderFile, LoadFailureKind::Open, "open " + UnderFile + ": not a directory"},
      {Loop, LoadFailureKind::Open, "open " + Loop + ": too many levels of symbolic links"},
      {Long, LoadFailureKind::Open, "open " + Long + ": file name too long"},
      {Directory.string(), LoadFailureKind::Read,
       "read " + Directory.string() + ": is a directory"},
      {"/dev/zero", LoadFailureKind::Read, "read /dev/zero: no such device or address"},
      {Socket, LoadFailureKind::Open, "open " + Socket + ": no such device or address"},
      {Sparse, LoadFailureKind::Read, "read " + Sparse + ": cannot allocate memory"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Path);
    const auto Table = LoadReport(Case.Path.c_str());
    ASSERT_FALSE(Table.has_value());
    EXPECT_EQ(Table.error().Kind, Case.Kind);
    EXPECT_EQ(Table.error().Reason, Case.Reason);
  }
  ::close(Listener);
}

TEST_F(LoadReportTest, ParseFailureAfterGoodRecords) {
  const std::string Path = Write("bad.csv", "a,b\nc,d\ne,f\"\n");
  const auto Table = LoadReport(Path.c_str());
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, LoadFailureKind::Parse);
  EXPECT_EQ(Table.error().Reason, "line 3, column 3: bare \" in non-quoted-field");
}

// A file whose size the system does not tell (a pipe) is read to its end,
// the buffer growing as it fills.
TEST_F(LoadReportTest, ReadsPipeOfUnknownSize) {
  const std::string Path = (Directory / "fifo.csv").string();
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  std::string Bytes;
  for (int Record = 0; Record < 20000; ++Record)
    Bytes += "TS" + std::to_string(Record) + ",1,2,3,4\n";
  std::thread Writer([&] { std::ofstream(Path, std::ios::binary) << Bytes; });
  const auto Table = LoadReport(Path.c_str());
  Writer.join();
  ASSERT_TRUE(Table.has_value()) << Table.error().Reason;
  EXPECT_EQ(Table->RecordCount(), 20000u);
  EXPECT_EQ(Table->Field(19999, 0), "TS19999");
}

} // namespace
} // namespace report
