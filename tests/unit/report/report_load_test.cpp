#include "report/report_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A path that loads no table, with the failure it gives.
struct FailureCase {
  std::string Path;
  LoadFailureKind Kind;
  std::string Reason;
};

void ExpectFailures(std::span<const FailureCase> Cases) {
  for (const FailureCase &Case : Cases) {
    SCOPED_TRACE(Case.Path);
    const auto Table = LoadReport(Case.Path.c_str());
    EXPECT_FALSE(Table.has_value());
    if (Table.has_value())
      continue;
    EXPECT_EQ(Table.error().Kind, Case.Kind);
    EXPECT_EQ(Table.error().Reason, Case.Reason);
  }
}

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
  const std::string Missing = (Directory / "missing.csv").string();
  const std::string UnderFile = Plain + "/report.csv";
  const std::string Long = (Directory / std::string(300, 'x')).string();
  const FailureCase Cases[] = {
      {Missing, LoadFailureKind::Open, "open " + Missing + ": no such file or directory"},
      {UnderFile, LoadFailureKind::Open, "open " + UnderFile + ": not a directory"},
      {Long, LoadFailureKind::Open, "open " + Long + ": file name too long"},
      {Directory.string(), LoadFailureKind::Read,
       "read " + Directory.string() + ": is a directory"},
  };
  ExpectFailures(Cases);
}

// Files that are not as the report job leaves them, refused before a byte of
// them is read: links (to a report too), what is not a regular file (a FIFO
// without a writer must not block), a sparse file past the size limit (not
// faulted in), and a directory that is a link or that others may write in.
TEST_F(LoadReportTest, RefusesWhatTheJobDoesNotWrite) {
  ::alarm(20); // a FIFO that blocks ends the test instead of hanging it
  const std::string Good = Write("good.csv", "N,V\n-,-\nUSERS,1\n");
  const std::string Link = (Directory / "link.csv").string();
  std::filesystem::create_symlink(Good, Link);
  const std::string Loop = (Directory / "loop.csv").string();
  std::filesystem::create_symlink(Loop, Loop);
  const std::string Fifo = (Directory / "fifo.csv").string();
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const std::string Socket = (Directory / "socket.csv").string();
  const int Listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  Socket.copy(Address.sun_path, sizeof Address.sun_path - 1);
  ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr *>(&Address), sizeof Address), 0);
  const std::string Over = Write("over.csv", "");
  std::filesystem::resize_file(Over, MaxReportBytes + 1);
  const std::string Terabyte = Write("terabyte.csv", "");
  std::filesystem::resize_file(Terabyte, std::uintmax_t{1} << 40);
  // A directory that is a link to one that holds a good report.
  const std::filesystem::path Real = Directory / "real";
  std::filesystem::create_directory(Real);
  std::filesystem::permissions(Real, std::filesystem::perms(0755));
  std::ofstream(Real / "r.csv", std::ios::binary) << "N,V\n-,-\nUSERS,1\n";
  std::filesystem::create_directory_symlink(Real, Directory / "linked");
  const std::string ThroughLink = (Directory / "linked" / "r.csv").string();
  // Directories that group or others may write in, with and without the
  // sticky bit; the report in each is good.
  const auto Shared = [&](const std::string &Name, unsigned Mode) {
    const std::filesystem::path Place = Directory / Name;
    std::filesystem::create_directory(Place);
    std::ofstream(Place / "r.csv", std::ios::binary) << "N,V\n-,-\nUSERS,1\n";
    EXPECT_EQ(::chmod(Place.c_str(), Mode), 0);
    return (Place / "r.csv").string();
  };
  const std::string InWorldWritable = Shared("world", 0777);
  const std::string InGroupWritable = Shared("group", 0775);
  const std::string InSticky = Shared("sticky", 01777);

  const FailureCase Cases[] = {
      {Link, LoadFailureKind::Open, "open " + Link + ": is a symbolic link"},
      {Loop, LoadFailureKind::Open, "open " + Loop + ": is a symbolic link"},
      {"/dev/zero", LoadFailureKind::Read, "read /dev/zero: not a regular file"},
      {Socket, LoadFailureKind::Read, "read " + Socket + ": not a regular file"},
      {Over, LoadFailureKind::Read, "read " + Over + ": larger than 1 GiB"},
      {Terabyte, LoadFailureKind::Read, "read " + Terabyte + ": larger than 1 GiB"},
      {ThroughLink, LoadFailureKind::Open,
       "open " + (Directory / "linked").string() + ": is a symbolic link"},
      {InWorldWritable, LoadFailureKind::Open,
       "open " + (Directory / "world").string() + ": writable by group or others and not sticky"},
      {InGroupWritable, LoadFailureKind::Open,
       "open " + (Directory / "group").string() + ": writable by group or others and not sticky"},
      {Fifo, LoadFailureKind::Read, "read " + Fifo + ": not a regular file"},
  };
  ExpectFailures(Cases);
  // The sticky bit keeps each user to their own files: a report of the
  // directory's owner there is read.
  const auto Table = LoadReport(InSticky.c_str());
  ASSERT_TRUE(Table.has_value()) << Table.error().Reason;
  EXPECT_EQ(Table->Field(2, 1), "1");
  ::close(Listener);
  ::alarm(0);
}

// A report that another user than the directory's owner put there, which a
// sticky directory allows; needs root to make.
TEST_F(LoadReportTest, RefusesAReportOfAnotherOwner) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to give a file to another user";
  const std::string Path = Write("other.csv", "N,V\n-,-\nUSERS,1\n");
  ASSERT_EQ(::chown(Path.c_str(), 65534, 65534), 0);
  const auto Table = LoadReport(Path.c_str());
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, LoadFailureKind::Open);
  EXPECT_EQ(Table.error().Reason,
            "open " + Path + ": not owned by the owner of " + Directory.string());
}

TEST_F(LoadReportTest, ParseFailureAfterGoodRecords) {
  const std::string Path = Write("bad.csv", "a,b\nc,d\ne,f\"\n");
  const auto Table = LoadReport(Path.c_str());
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, LoadFailureKind::Parse);
  EXPECT_EQ(Table.error().Reason, "line 3, column 3: bare \" in non-quoted-field");
}

} // namespace
} // namespace report
