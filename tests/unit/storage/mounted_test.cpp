// The storage model on real file systems that each test mounts in a
// private mount namespace (tmpfs, bind and overlay mounts, and a FUSE file
// system that never answers): a database whose files are not where the job
// looks, a data file that is a link onto another file system, overlays
// sharing one tmpfs, a hung mount. Needs root; skips without it.
#include "storage/storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::steady_clock;
using storage::Binding;
using storage::DatabaseInput;
using storage::UnitKind;
using storage::UnitState;
using storage::Verification;

constexpr std::uint64_t M = 1048576;
constexpr std::uint64_t G32 = 34359721984;

class Mounted : public testing::Test {
protected:
  // A private mount namespace for this process, and a fresh tmpfs under
  // /tmp for the test's mounts.
  static void SetUpTestSuite() {
    if (::geteuid() != 0)
      return;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      return;
    char Template[] = "/tmp/storage-test.XXXXXX";
    if (::mkdtemp(Template) == nullptr || ::mount("tmpfs", Template, "tmpfs", 0, "size=1m") != 0)
      return;
    Root = Template;
  }

  static void TearDownTestSuite() {
    if (!Root.empty()) {
      ::umount2(Root.c_str(), MNT_DETACH);
      ::rmdir(Root.c_str());
    }
  }

  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root for a private mount namespace";
    ASSERT_FALSE(Root.empty()) << "no private mount namespace with a tmpfs on /tmp";
  }

  // A folder under the test's tmpfs.
  static std::string Folder(const std::string &Name) {
    const std::string Path = Root + "/" + Name;
    ::mkdir(Path.c_str(), 0755);
    return Path;
  }

  // A tmpfs of Size bytes mounted on a new folder.
  static std::string Tmpfs(const std::string &Name, std::uint64_t Size) {
    const std::string Path = Folder(Name);
    const std::string Options = "size=" + std::to_string(Size) + ",mode=755";
    EXPECT_EQ(::mount("tmpfs", Path.c_str(), "tmpfs", 0, Options.c_str()), 0) << Path;
    return Path;
  }

  // The bytes free to an unprivileged user where Path lies.
  static std::uint64_t Room(const std::string &Path) {
    struct statvfs Figures {};
    EXPECT_EQ(::statvfs(Path.c_str(), &Figures), 0);
    return std::uint64_t{Figures.f_bavail} * Figures.f_frsize;
  }

  // Fills the file system of Folder until Left bytes are left.
  static void Leave(const std::string &Where, std::uint64_t Left) {
    std::ofstream Filler(Where + "/filler", std::ios::binary | std::ios::app);
    const std::string Block(4096, '\0');
    for (std::uint64_t Room = Mounted::Room(Where); Room > Left; Room -= Block.size())
      Filler.write(Block.data(), static_cast<std::streamsize>(Block.size()));
    Filler.close();
    EXPECT_EQ(Mounted::Room(Where), Left);
  }

  // A data file of Size bytes (sparse: it takes no room).
  static void DataFile(const std::string &Path, std::uint64_t Size) {
    const int Descriptor = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(Descriptor, 0) << Path;
    ASSERT_EQ(::ftruncate(Descriptor, static_cast<off_t>(Size)), 0);
    ::close(Descriptor);
  }

  static std::string ThisHost() {
    struct utsname Names {};
    ::uname(&Names);
    return Names.nodename;
  }

  // One container's database: each file (tablespace, bytes, path) growing
  // without limit, each tablespace USED bytes used of its files' MAXBYTES.
  struct File {
    std::string Tablespace;
    std::uint64_t Bytes;
    std::string Path;
  };
  static DatabaseInput Database(const std::vector<File> &Files, std::uint64_t Used,
                                std::chrono::milliseconds Within = std::chrono::seconds(5)) {
    DatabaseInput Input;
    Input.Containers.emplace_back();
    for (const File &One : Files) {
      Input.Containers[0].Files.push_back({One.Tablespace, One.Bytes, G32, One.Path});
      auto Found = std::find_if(Input.Usages.begin(), Input.Usages.end(),
                                [&](const storage::Usage &U) { return U.Name == One.Tablespace; });
      if (Found == Input.Usages.end())
        Found = Input.Usages.insert(Input.Usages.end(), {One.Tablespace, Used, 0, 0});
      Found->Total += G32;
      Found->Free = Found->Total - Used;
    }
    Input.Deadline = steady_clock::now() + Within;
    return Input;
  }

  static inline std::string Root;
};

// A database on another host whose path also exists here with 1 MiB free:
// what was "APP",6291456,3145728,9437184 (the remote 8 MiB plus this
// host's 1 MiB) is its MAXBYTES, and said so; the same file of the same
// size on a standby with the same paths is told by the host name.
TEST_F(Mounted, FilesNotOnThisHostKeepTheirMaxBytes) {
  const std::string Here = Tmpfs("here", 16 * M);
  Leave(Here, M);
  struct Case {
    std::string Name;
    std::optional<std::uint64_t> FileHere;
    std::optional<std::string> HostName;
    std::uint64_t Total;
    std::string State;
  };
  const std::string NotHere = "storage not verified: 1 file not on this host";
  const Case Cases[] = {
      {"an empty failover mount point", std::nullopt, std::nullopt, G32, NotHere},
      {"another database's file of another size", 2 * M, std::nullopt, G32, NotHere},
      {"a standby's file with the primary's host name", 8 * M, "primary.example.com", G32, NotHere},
      {"this host's file with this host's name", 8 * M, ThisHost(), 9 * M, ""},
      {"this host's file, no host name", 8 * M, std::nullopt, 9 * M, ""},
  };
  for (const Case &One : Cases) {
    SCOPED_TRACE(One.Name);
    ::unlink((Here + "/app01.dbf").c_str());
    if (One.FileHere)
      DataFile(Here + "/app01.dbf", *One.FileHere);
    DatabaseInput Input = Database({{"APP", 8 * M, Here + "/app01.dbf"}}, 6 * M);
    Input.HostName = One.HostName;
    const auto Result = storage::CapDatabase(Input);
    EXPECT_EQ(Result.Usages[0].Total, One.Total);
    EXPECT_EQ(Result.Usages[0].Free, One.Total - 6 * M);
    EXPECT_EQ(Result.Usages[0].Limit, One.State.empty() ? Binding::Storage : Binding::MaxBytes);
    EXPECT_EQ(Result.State, One.State);
    EXPECT_EQ(Result.Verified,
              One.State.empty() ? Verification::Verified : Verification::NotVerified);
    EXPECT_EQ(Result.Units.size(), One.State.empty() ? 1U : 0U);
  }
}

// The remote path absent here, in three containers: told once, in the
// state and in the messages.
TEST_F(Mounted, AbsentPathsAreToldOncePerDatabase) {
  DatabaseInput Input;
  for (const std::string Container : {"CDB-ROOT", "PDB1", "PDB2"}) {
    const DatabaseInput One =
        Database({{Container + ":APP", 8 * M, "/u02-not-here/" + Container + ".dbf"}}, M);
    Input.Containers.push_back(One.Containers[0]);
    Input.Usages.push_back(One.Usages[0]);
    Input.Deadline = One.Deadline;
  }
  const auto Result = storage::CapDatabase(Input);
  EXPECT_EQ(Result.State, "storage not verified: 3 files not on this host");
  EXPECT_EQ(Result.Messages,
            (std::vector<std::string>{
                "storage not verified: 3 files not on this host, their TOTAL is their MAXBYTES"}));
  for (const auto &One : Result.Usages)
    EXPECT_EQ(One.Total, G32);
}

// A data file that is a link onto a full file system, from a folder on one
// with room: capped by the full one, where it really lies.
TEST_F(Mounted, ALinkIsCappedWhereTheFileLies) {
  const std::string Roomy = Tmpfs("roomy", 64 * M);
  const std::string Full = Tmpfs("full", 16 * M);
  DataFile(Full + "/app01.dbf", 8 * M);
  ASSERT_EQ(::symlink((Full + "/app01.dbf").c_str(), (Roomy + "/app01.dbf").c_str()), 0);
  Leave(Full, 0);
  const auto Result =
      storage::CapDatabase(Database({{"APP", 8 * M, Roomy + "/app01.dbf"}}, 8 * M - 4096));
  EXPECT_EQ(Result.Usages[0].Total, 8 * M);
  EXPECT_EQ(Result.Usages[0].Free, 4096U);
  EXPECT_EQ(Result.Usages[0].Limit, Binding::Storage);
  EXPECT_EQ(Result.Usages[0].Unit, Full);
  ASSERT_EQ(Result.Units.size(), 1U);
  EXPECT_EQ(Result.Units[0].Id, Full);
  EXPECT_EQ(Result.Units[0].FreeToDatabase, 0U);
  EXPECT_EQ(Result.Units[0].Caps, (std::vector<std::string>{"APP"}));
  EXPECT_EQ(Result.Verified, Verification::Verified);
}

// Two overlays whose upper directories share a tmpfs with 10 MiB left, and
// the tmpfs reached through a bind mount and a folder: one pool, its room
// counted once (26 MiB for 16 MiB allocated, not 36).
TEST_F(Mounted, OnePoolHoweverItIsReached) {
  const std::string Pool = Tmpfs("pool", 32 * M);
  for (const char *Name : {"/l", "/u1", "/w1", "/u2", "/w2", "/idx"})
    ::mkdir((Pool + Name).c_str(), 0755);
  const std::string First = Folder("ov1"), Second = Folder("ov2"), Bound = Folder("bound");
  for (const auto &[Point, Number] : {std::pair{First, "1"}, std::pair{Second, "2"}}) {
    const std::string Options = "lowerdir=" + Pool + "/l,upperdir=" + Pool + "/u" + Number +
                                ",workdir=" + Pool + "/w" + Number;
    ASSERT_EQ(::mount("overlay", Point.c_str(), "overlay", 0, Options.c_str()), 0)
        << "overlay mounts: " << std::strerror(errno);
  }
  ASSERT_EQ(::mount((Pool + "/idx").c_str(), Bound.c_str(), nullptr, MS_BIND, nullptr), 0);
  DataFile(First + "/app01.dbf", 8 * M);
  DataFile(Second + "/app02.dbf", 8 * M);
  DataFile(Pool + "/idx/idx01.dbf", 4 * M);
  DataFile(Bound + "/idx02.dbf", 4 * M);
  Leave(Pool, 10 * M);
  const auto Result = storage::CapDatabase(Database({{"APP", 8 * M, First + "/app01.dbf"},
                                                     {"APP", 8 * M, Second + "/app02.dbf"},
                                                     {"IDX", 4 * M, Pool + "/idx/idx01.dbf"},
                                                     {"IDX", 4 * M, Bound + "/idx02.dbf"}},
                                                    M));
  EXPECT_EQ(Result.Usages[0].Total, 26 * M);
  EXPECT_EQ(Result.Usages[1].Total, 18 * M);
  ASSERT_EQ(Result.Units.size(), 1U);
  EXPECT_EQ(Result.Units[0].Id, Pool);
  EXPECT_EQ(Result.Units[0].Kind, UnitKind::Pool);
  EXPECT_EQ(Result.Units[0].FreeToDatabase, 10 * M);
  EXPECT_EQ(Result.Units[0].Size, 32 * M);
  EXPECT_EQ(Result.Units[0].CanStillGrow, 4 * G32 - 24 * M);
  EXPECT_EQ(Result.Units[0].Caps, (std::vector<std::string>{"APP", "IDX"}));
  EXPECT_EQ(Result.Usages[0].Unit, Pool);
  EXPECT_EQ(Result.Verified, Verification::Verified);
}

// A mount whose stat never returns (a FUSE file system standing in for a
// hard NFS mount whose server is gone): the look ends by its deadline, the
// other file system's files are capped, the hung one's are "cannot
// examine"; the worker left behind holds no descriptor of the caller's (a
// lock taken before is free once the caller closes it), and the next look
// at once ends by its deadline too.
TEST_F(Mounted, AHungMountCostsNoMoreThanTheDeadline) {
#ifndef HUNG_FS_PATH
  GTEST_SKIP() << "hung_fs is not built (no libfuse3-dev, or a cross build)";
#else
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    GTEST_SKIP() << "no /dev/fuse";
  const std::string Healthy = Tmpfs("healthy", 16 * M);
  const std::string Hung = Folder("hung");
  const pid_t Daemon = ::fork();
  ASSERT_GE(Daemon, 0);
  if (Daemon == 0) {
    ::execl(HUNG_FS_PATH, HUNG_FS_PATH, Hung.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  // Mounted once mountinfo shows it (never a look at it from here).
  bool Up = false;
  for (int Try = 0; Try < 250 && !Up; ++Try) {
    std::ifstream Info("/proc/self/mountinfo");
    std::stringstream Text;
    Text << Info.rdbuf();
    Up = Text.str().find(" " + Hung + " ") != std::string::npos;
    if (!Up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto Stop = [&] {
    ::kill(Daemon, SIGKILL);
    ::waitpid(Daemon, nullptr, 0);
    ::umount2(Hung.c_str(), MNT_DETACH);
  };
  if (!Up) {
    Stop();
    FAIL() << "hung_fs did not mount within 5 s";
  }
  DataFile(Healthy + "/app01.dbf", 8 * M);
  Leave(Healthy, 4 * M);
  const std::string LockPath = Healthy + "/lock";
  const int Lock = ::open(LockPath.c_str(), O_RDWR | O_CREAT, 0600); // inherited by a fork
  ASSERT_GE(Lock, 0);
  ASSERT_EQ(::flock(Lock, LOCK_EX), 0);
  const auto Run = [&] {
    return storage::CapDatabase(
        Database({{"APP", 8 * M, Healthy + "/app01.dbf"}, {"HUNG", 8 * M, Hung + "/hung01.dbf"}}, M,
                 std::chrono::milliseconds(500)));
  };
  for (const char *Which : {"the first run", "the next run at once"}) {
    SCOPED_TRACE(Which);
    const auto Start = steady_clock::now();
    const auto Result = Run();
    // A bound on the wait, not a measure of speed: the deadline is 0.5 s.
    EXPECT_LT(steady_clock::now() - Start, std::chrono::seconds(5));
    EXPECT_EQ(Result.Usages[0].Total, 12 * M);
    EXPECT_EQ(Result.Usages[0].Limit, Binding::Storage);
    EXPECT_EQ(Result.Usages[1].Total, G32);
    EXPECT_EQ(Result.Usages[1].Limit, Binding::MaxBytes);
    EXPECT_EQ(Result.State, "storage not examined: 1 file did not answer");
    EXPECT_EQ(Result.Verified, Verification::NotExamined);
    ASSERT_EQ(Result.Units.size(), 2U);
    EXPECT_EQ(Result.Units[1].Id, Hung);
    EXPECT_EQ(Result.Units[1].State, UnitState::CannotExamine);
    EXPECT_EQ(Result.Units[1].Tablespaces, (std::vector<std::string>{"HUNG"}));
    EXPECT_EQ(Result.Messages,
              (std::vector<std::string>{"cannot examine " + Hung +
                                        ": no answer within the deadline, the files under it are "
                                        "not capped by its storage"}));
  }
  ::close(Lock);
  const int Again = ::open(LockPath.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(::flock(Again, LOCK_EX | LOCK_NB), 0) << "a worker still holds the caller's lock";
  ::close(Again);
  Stop();
#endif
}

} // namespace
