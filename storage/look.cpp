// The looks at the storage, made by child processes within a deadline.
//
// The paths are grouped by the mount point their text lies under. A few
// workers take the groups one at a time from the parent: each worker is
// forked by a go-between that exits at once, so it belongs to init and the
// parent never waits for it. A worker keeps two descriptors and no other:
// the pipe it reads group numbers from and the pipe it writes its pid and
// then one answer a path to, and a mark at the end of each group. A stat
// on a hung hard NFS mount cannot be interrupted: the worker stuck there
// takes no more groups, the parent starts another while one has been busy
// longer than a slice (at most Parallel at a time), and at the deadline it
// stops reading, sends the busy workers SIGKILL (each dies once the kernel
// lets it) and goes on; the paths not answered stay NoAnswer.

#include "storage/storage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storage {
namespace {

// A worker busy on one group this long gets a companion.
constexpr std::chrono::milliseconds Slice(100);

// One answer on the pipe: a fixed head, then RealPathLength bytes. Index
// EndOfGroup closes a group.
struct Answer {
  std::uint32_t Index;
  std::uint8_t Outcome;
  std::uint8_t Regular;
  std::int32_t Error;
  std::uint64_t Size, Device, Avail, Blocks, FsId;
  std::uint32_t RealPathLength;
};
constexpr std::uint32_t EndOfGroup = UINT32_MAX;

// The paths of one group: pointers into the caller's strings, and their
// indexes among all paths.
struct Group {
  std::vector<const char *> Paths;
  std::vector<std::uint32_t> Indexes;
};

void WriteAll(int Descriptor, const void *Bytes, std::size_t Length) {
  const char *At = static_cast<const char *>(Bytes);
  while (Length > 0) {
    const ssize_t Written = ::write(Descriptor, At, Length);
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0)
      ::_exit(1);
    At += Written;
    Length -= static_cast<std::size_t>(Written);
  }
}

// Every descriptor closed but Read and Write, by close_range where the
// kernel has it (5.9 and later), one by one elsewhere.
void CloseAllBut(int Read, int Write) {
  const int Low = std::min(Read, Write), High = std::max(Read, Write);
  const auto Close = [](int From, int To) {
    if (From > To)
      return;
    if (::close_range(static_cast<unsigned>(From), static_cast<unsigned>(To), 0) != 0)
      for (int Descriptor = From; Descriptor <= To; ++Descriptor)
        ::close(Descriptor);
  };
  Close(0, Low - 1);
  Close(Low + 1, High - 1);
  if (::close_range(static_cast<unsigned>(High) + 1U, ~0U, 0) != 0) {
    const long Limit = ::sysconf(_SC_OPEN_MAX);
    for (long Descriptor = High + 1; Descriptor < (Limit > 0 ? Limit : 65536); ++Descriptor)
      ::close(static_cast<int>(Descriptor));
  }
}

// The room of the file system of Path; the figures of the last file system
// asked again while the device is the same (statfs answers per file
// system).
void Room(const char *Path, dev_t Device, Answer &Head) {
  static dev_t LastDevice = 0;
  static Answer Last{};
  static bool Known = false;
  if (Known && Device == LastDevice) {
    Head.Avail = Last.Avail;
    Head.Blocks = Last.Blocks;
    Head.FsId = Last.FsId;
    return;
  }
  struct statfs Figures {};
  if (::statfs(Path, &Figures) != 0) {
    Head.Error = errno;
    Head.Outcome = static_cast<std::uint8_t>(FileLook::Outcome::Failed);
    return;
  }
  const auto Fragment =
      static_cast<std::uint64_t>(Figures.f_frsize ? Figures.f_frsize : Figures.f_bsize);
  Head.Avail = static_cast<std::uint64_t>(Figures.f_bavail) * Fragment;
  Head.Blocks = static_cast<std::uint64_t>(Figures.f_blocks) * Fragment;
  std::uint32_t Halves[2];
  static_assert(sizeof Halves == sizeof Figures.f_fsid);
  std::memcpy(Halves, &Figures.f_fsid, sizeof Halves);
  Head.FsId = (std::uint64_t{Halves[0]} << 32) | Halves[1];
  LastDevice = Device;
  Last = Head;
  Known = true;
}

// Where Path really lies, into Real: the real path of its folder (the
// last one asked kept) and its name, or the whole real path of a link.
bool RealPath(const char *Path, bool Link, char (&Real)[PATH_MAX]) {
  static char Folder[PATH_MAX], RealFolder[PATH_MAX];
  static bool Known = false;
  const char *Slash = std::strrchr(Path, '/');
  const std::size_t FolderLength = Slash ? static_cast<std::size_t>(Slash - Path) : 0;
  if (Link || Slash == nullptr || FolderLength >= PATH_MAX)
    return ::realpath(Path, Real) != nullptr;
  if (!Known || std::strncmp(Folder, Path, FolderLength) != 0 || Folder[FolderLength] != '\0') {
    std::memcpy(Folder, Path, FolderLength);
    Folder[FolderLength] = '\0';
    Known = ::realpath(FolderLength ? Folder : "/", RealFolder) != nullptr;
    if (!Known)
      return false;
  }
  const std::size_t RealLength = std::strlen(RealFolder);
  const std::size_t NameLength = std::strlen(Slash + 1);
  const bool Top = RealLength == 1;
  if (RealLength + NameLength + 2 > PATH_MAX)
    return false;
  std::memcpy(Real, RealFolder, RealLength);
  std::memcpy(Real + RealLength - (Top ? 1 : 0), "/", 1);
  std::memcpy(Real + RealLength + (Top ? 0 : 1), Slash + 1, NameLength + 1);
  return true;
}

// The worker: takes group numbers from Orders until it closes, looks at
// each path of the group (lstat; stat after a link; statfs; the real path:
// nothing that allocates) and writes its answer. Never returns.
[[noreturn]] void Work(int Orders, int Answers, const std::vector<Group> &Groups) {
  CloseAllBut(Orders, Answers);
  const std::int32_t Self = ::getpid();
  WriteAll(Answers, &Self, sizeof Self);
  std::uint32_t Number = 0;
  while (true) {
    const ssize_t Got = ::read(Orders, &Number, sizeof Number);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got != sizeof Number || Number >= Groups.size())
      ::_exit(0);
    const Group &Paths = Groups[Number];
    for (std::size_t I = 0; I < Paths.Paths.size(); ++I) {
      const char *Path = Paths.Paths[I];
      Answer Head{};
      Head.Index = Paths.Indexes[I];
      static char Real[PATH_MAX];
      Real[0] = '\0';
      struct stat Status {};
      bool Link = false;
      int Looked = ::lstat(Path, &Status);
      if (Looked == 0 && S_ISLNK(Status.st_mode)) {
        Link = true;
        Looked = ::stat(Path, &Status);
      }
      if (Looked != 0) {
        Head.Error = errno;
        Head.Outcome = static_cast<std::uint8_t>(errno == ENOENT || errno == ENOTDIR
                                                     ? FileLook::Outcome::Absent
                                                     : FileLook::Outcome::Failed);
      } else {
        Head.Outcome = static_cast<std::uint8_t>(FileLook::Outcome::Seen);
        Head.Regular = S_ISREG(Status.st_mode) ? 1 : 0;
        Head.Size = static_cast<std::uint64_t>(Status.st_size);
        Head.Device = static_cast<std::uint64_t>(Status.st_dev);
        Room(Path, Status.st_dev, Head);
        if (Head.Outcome == static_cast<std::uint8_t>(FileLook::Outcome::Seen) &&
            !RealPath(Path, Link, Real)) {
          Head.Error = errno;
          Head.Outcome = static_cast<std::uint8_t>(FileLook::Outcome::Failed);
          Real[0] = '\0';
        }
      }
      Head.RealPathLength = static_cast<std::uint32_t>(std::strlen(Real));
      WriteAll(Answers, &Head, sizeof Head);
      WriteAll(Answers, Real, Head.RealPathLength);
    }
    Answer End{};
    End.Index = EndOfGroup;
    WriteAll(Answers, &End, sizeof End);
  }
}

// A worker: its pipes, its pid once told, what it has sent, the group it
// is busy with.
struct Worker {
  int Orders = -1;
  int Answers = -1;
  pid_t Pid = 0;
  std::string Received;
  bool PidRead = false;
  bool Busy = false;
  std::chrono::steady_clock::time_point Since;
};

// Starts a worker; false where fork or pipe fails.
bool Start(Worker &Into, const std::vector<Group> &Groups) {
  int Orders[2], Answers[2];
  if (::pipe2(Orders, O_CLOEXEC) != 0)
    return false;
  if (::pipe2(Answers, O_CLOEXEC) != 0) {
    ::close(Orders[0]);
    ::close(Orders[1]);
    return false;
  }
  const pid_t Between = ::fork();
  if (Between == 0) {
    if (::fork() == 0)
      Work(Orders[0], Answers[1], Groups);
    ::_exit(0);
  }
  ::close(Orders[0]);
  ::close(Answers[1]);
  if (Between < 0) {
    ::close(Orders[1]);
    ::close(Answers[0]);
    return false;
  }
  int Status = 0;
  while (::waitpid(Between, &Status, 0) < 0 && errno == EINTR) {
  }
  ::fcntl(Answers[0], F_SETFL, O_NONBLOCK);
  Into.Orders = Orders[1];
  Into.Answers = Answers[0];
  return true;
}

// Takes the complete answers out of what a worker sent.
void TakeAnswers(Worker &From, std::vector<FileLook> &Looks) {
  std::size_t At = 0;
  if (!From.PidRead && From.Received.size() >= sizeof(std::int32_t)) {
    std::int32_t Pid = 0;
    std::memcpy(&Pid, From.Received.data(), sizeof Pid);
    From.Pid = Pid;
    From.PidRead = true;
    At = sizeof Pid;
  }
  while (From.PidRead && From.Received.size() - At >= sizeof(Answer)) {
    Answer Head{};
    std::memcpy(&Head, From.Received.data() + At, sizeof Head);
    if (From.Received.size() - At - sizeof Head < Head.RealPathLength)
      break;
    if (Head.Index == EndOfGroup) {
      From.Busy = false;
    } else if (Head.Index < Looks.size()) {
      FileLook &Look = Looks[Head.Index];
      Look.Result = static_cast<FileLook::Outcome>(Head.Outcome);
      Look.Error = Head.Error;
      Look.RegularFile = Head.Regular != 0;
      Look.Size = Head.Size;
      Look.Device = Head.Device;
      Look.Avail = Head.Avail;
      Look.Blocks = Head.Blocks;
      Look.FsId = Head.FsId;
      Look.RealPath.assign(From.Received, At + sizeof Head, Head.RealPathLength);
    }
    At += sizeof Head + Head.RealPathLength;
  }
  From.Received.erase(0, At);
}

void Stop(Worker &Gone) {
  if (Gone.Busy && Gone.Pid > 0)
    ::kill(Gone.Pid, SIGKILL);
  if (Gone.Orders >= 0)
    ::close(Gone.Orders);
  if (Gone.Answers >= 0)
    ::close(Gone.Answers);
  Gone.Orders = Gone.Answers = -1;
}

} // namespace

std::vector<FileLook> LookAt(const std::vector<std::string> &Paths,
                             const std::vector<std::string> &MountPoints,
                             std::chrono::steady_clock::time_point Deadline, std::size_t Parallel) {
  using Clock = std::chrono::steady_clock;
  std::vector<FileLook> Looks(Paths.size());
  // The groups: the paths under each mount point, by the text of the path.
  std::vector<Mount> Points;
  Points.reserve(MountPoints.size());
  for (const std::string &Point : MountPoints) {
    Mount Named;
    Named.MountPoint = Point;
    Points.push_back(std::move(Named));
  }
  std::map<std::string, std::size_t> GroupOf;
  std::map<std::string_view, const Mount *> MountOfFolder; // a folder's files share their mount
  std::vector<Group> Groups;
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    const std::string_view Folder = std::string_view(Paths[I]).substr(0, Paths[I].rfind('/'));
    auto Cached = MountOfFolder.find(Folder);
    if (Cached == MountOfFolder.end())
      Cached = MountOfFolder.emplace(Folder, MountOf(Points, Paths[I])).first;
    const Mount *Under = Cached->second;
    const auto [Found, New] = GroupOf.emplace(Under ? Under->MountPoint : "", Groups.size());
    if (New)
      Groups.emplace_back();
    Groups[Found->second].Paths.push_back(Paths[I].c_str());
    Groups[Found->second].Indexes.push_back(static_cast<std::uint32_t>(I));
  }
  // A worker that dies leaves its orders pipe without a reader.
  struct sigaction Ignore {
  }, Before{};
  Ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &Ignore, &Before);
  Parallel = std::max<std::size_t>(Parallel, 1);
  std::size_t Next = 0;
  std::vector<Worker> Workers;
  Clock::time_point RetryAfter{};
  while (Clock::now() < Deadline) {
    // Orders to the idle workers; a worker more while all are busy and one
    // has been for a slice (or none has started).
    for (Worker &Idle : Workers)
      if (!Idle.Busy && Idle.Answers >= 0 && Next < Groups.size()) {
        const auto Number = static_cast<std::uint32_t>(Next);
        if (::write(Idle.Orders, &Number, sizeof Number) != sizeof Number) {
          Stop(Idle);
          continue;
        }
        Idle.Busy = true;
        Idle.Since = Clock::now();
        ++Next;
      }
    const bool AllBusy = std::all_of(Workers.begin(), Workers.end(),
                                     [](const Worker &W) { return W.Busy || W.Answers < 0; });
    const bool Slow = std::any_of(Workers.begin(), Workers.end(), [&](const Worker &W) {
      return W.Busy && Clock::now() - W.Since >= Slice;
    });
    std::erase_if(Workers, [](const Worker &W) { return W.Answers < 0; });
    if (Next < Groups.size() && AllBusy && Workers.size() < Parallel && (Workers.empty() || Slow) &&
        Clock::now() >= RetryAfter) {
      Worker Started;
      if (Start(Started, Groups)) {
        Workers.push_back(std::move(Started));
        continue;
      }
      // No process or pipe to be had: the workers there are go on, and
      // another is tried a slice later.
      if (Workers.empty())
        break;
      RetryAfter = Clock::now() + Slice;
    }
    if (Next >= Groups.size() &&
        std::none_of(Workers.begin(), Workers.end(), [](const Worker &W) { return W.Busy; }))
      break;
    auto Wait = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now());
    if (Next < Groups.size() && Workers.size() < Parallel)
      Wait = std::min(Wait, std::chrono::ceil<std::chrono::milliseconds>(Slice));
    if (Wait.count() <= 0)
      break;
    std::vector<pollfd> Waits;
    for (const Worker &Each : Workers)
      Waits.push_back(pollfd{.fd = Each.Answers, .events = POLLIN, .revents = 0});
    if (::poll(Waits.data(), Waits.size(),
               static_cast<int>(std::min<long long>(Wait.count(), INT_MAX))) < 0 &&
        errno != EINTR)
      break;
    for (std::size_t I = 0; I < Workers.size(); ++I) {
      if (Waits[I].revents == 0)
        continue;
      std::array<char, 65536> Buffer;
      const ssize_t Got = ::read(Workers[I].Answers, Buffer.data(), Buffer.size());
      if (Got > 0) {
        Workers[I].Received.append(Buffer.data(), static_cast<std::size_t>(Got));
        TakeAnswers(Workers[I], Looks);
      } else if (Got == 0 || (errno != EAGAIN && errno != EINTR)) {
        Workers[I].Busy = false;
        Stop(Workers[I]);
      }
    }
  }
  for (Worker &Each : Workers)
    Stop(Each);
  ::sigaction(SIGPIPE, &Before, nullptr);
  return Looks;
}

} // namespace storage
