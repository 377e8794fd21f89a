// The looks at the storage, made by child processes within a deadline.
//
// Each group of paths (those under one mount point, as the text of their
// paths says) goes to a worker: the parent forks a go-between that forks
// the worker and exits at once, so the worker belongs to init and the
// parent never waits for it. The worker closes every descriptor but the
// pipe's end it writes, writes its pid, looks at its paths one by one (stat after the links,
// statfs, realpath: nothing that allocates) and writes one record a path. A stat on a hung hard NFS
// mount cannot be interrupted: the parent stops reading at the deadline, sends the worker SIGKILL
// (it dies once the kernel lets it) and goes on.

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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storage {
namespace {

// One answer on the pipe: a fixed head, then RealPathLength bytes.
struct Answer {
  std::uint32_t Index;
  std::uint8_t Outcome;
  std::uint8_t Regular;
  std::int32_t Error;
  std::uint64_t Size, Device, Avail, Blocks, FsId;
  std::uint32_t RealPathLength;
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

// Every descriptor but Keep closed, by close_range where the kernel has it.
void CloseAllBut(int Keep) {
  const auto Upper = static_cast<unsigned>(Keep);
  if (Keep > 0 && ::syscall(SYS_close_range, 0U, Upper - 1U, 0U) != 0)
    for (int Descriptor = 0; Descriptor < Keep; ++Descriptor)
      ::close(Descriptor);
  if (::syscall(SYS_close_range, Upper + 1U, ~0U, 0U) != 0)
    for (int Descriptor = Keep + 1; Descriptor < 65536; ++Descriptor)
      ::close(Descriptor);
}

// The worker: looks at each path and writes its answer. Never returns.
[[noreturn]] void Work(int Pipe, const std::vector<const char *> &Paths,
                       const std::vector<std::uint32_t> &Indexes) {
  CloseAllBut(Pipe);
  const std::int32_t Self = ::getpid();
  WriteAll(Pipe, &Self, sizeof Self);
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    Answer Head{};
    Head.Index = Indexes[I];
    static char Real[PATH_MAX];
    Real[0] = '\0';
    struct stat Status {};
    if (::stat(Paths[I], &Status) != 0) {
      Head.Error = errno;
      Head.Outcome = static_cast<std::uint8_t>(errno == ENOENT || errno == ENOTDIR
                                                   ? FileLook::Outcome::Absent
                                                   : FileLook::Outcome::Failed);
    } else {
      struct statfs Room {};
      if (::statfs(Paths[I], &Room) != 0 || ::realpath(Paths[I], Real) == nullptr) {
        Head.Error = errno;
        Head.Outcome = static_cast<std::uint8_t>(FileLook::Outcome::Failed);
        Real[0] = '\0';
      } else {
        Head.Outcome = static_cast<std::uint8_t>(FileLook::Outcome::Seen);
        Head.Regular = S_ISREG(Status.st_mode) ? 1 : 0;
        Head.Size = static_cast<std::uint64_t>(Status.st_size);
        Head.Device = static_cast<std::uint64_t>(Status.st_dev);
        const auto Fragment =
            static_cast<std::uint64_t>(Room.f_frsize ? Room.f_frsize : Room.f_bsize);
        Head.Avail = static_cast<std::uint64_t>(Room.f_bavail) * Fragment;
        Head.Blocks = static_cast<std::uint64_t>(Room.f_blocks) * Fragment;
        std::uint32_t Halves[2];
        static_assert(sizeof Halves == sizeof Room.f_fsid);
        std::memcpy(Halves, &Room.f_fsid, sizeof Halves);
        Head.FsId = (std::uint64_t{Halves[0]} << 32) | Halves[1];
      }
    }
    Head.RealPathLength = static_cast<std::uint32_t>(std::strlen(Real));
    WriteAll(Pipe, &Head, sizeof Head);
    WriteAll(Pipe, Real, Head.RealPathLength);
  }
  ::_exit(0);
}

// A worker at work: its pipe, its pid once told, what it has sent.
struct Worker {
  int Pipe = -1;
  pid_t Pid = 0;
  std::string Received;
  bool PidRead = false;
};

// Starts a worker for Paths (their Indexes); false where fork or pipe fails.
bool Start(Worker &Into, const std::vector<const char *> &Paths,
           const std::vector<std::uint32_t> &Indexes) {
  int Ends[2];
  if (::pipe2(Ends, O_CLOEXEC) != 0)
    return false;
  const pid_t Between = ::fork();
  if (Between < 0) {
    ::close(Ends[0]);
    ::close(Ends[1]);
    return false;
  }
  if (Between == 0) {
    ::close(Ends[0]);
    if (::fork() == 0)
      Work(Ends[1], Paths, Indexes);
    ::_exit(0);
  }
  ::close(Ends[1]);
  int Status = 0;
  while (::waitpid(Between, &Status, 0) < 0 && errno == EINTR) {
  }
  ::fcntl(Ends[0], F_SETFL, O_NONBLOCK);
  Into.Pipe = Ends[0];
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
    if (Head.Index < Looks.size()) {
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

void Abandon(Worker &Gone) {
  if (Gone.Pid > 0)
    ::kill(Gone.Pid, SIGKILL);
  if (Gone.Pipe >= 0)
    ::close(Gone.Pipe);
  Gone.Pipe = -1;
}

} // namespace

std::vector<FileLook> LookAt(const std::vector<std::string> &Paths,
                             const std::vector<std::string> &MountPoints,
                             std::chrono::steady_clock::time_point Deadline, std::size_t Parallel) {
  std::vector<FileLook> Looks(Paths.size());
  // The groups: the paths under each mount point, by the text of the path.
  std::vector<Mount> Points;
  Points.reserve(MountPoints.size());
  for (const std::string &Point : MountPoints) {
    Mount Named;
    Named.MountPoint = Point;
    Points.push_back(std::move(Named));
  }
  std::map<std::string, std::pair<std::vector<const char *>, std::vector<std::uint32_t>>> Groups;
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    const Mount *Under = MountOf(Points, Paths[I]);
    auto &Group = Groups[Under ? Under->MountPoint : std::string()];
    Group.first.push_back(Paths[I].c_str());
    Group.second.push_back(static_cast<std::uint32_t>(I));
  }
  // A SIGPIPE would end the worker, not this process; the parent never
  // writes to a pipe.
  auto Next = Groups.begin();
  std::vector<Worker> Running;
  Parallel = std::max<std::size_t>(Parallel, 1);
  while (true) {
    while (Next != Groups.end() && Running.size() < Parallel &&
           std::chrono::steady_clock::now() < Deadline) {
      Worker Started;
      if (Start(Started, Next->second.first, Next->second.second))
        Running.push_back(std::move(Started));
      ++Next;
    }
    if (Running.empty())
      break;
    const auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      break;
    std::vector<pollfd> Waits;
    for (const Worker &Each : Running)
      Waits.push_back(pollfd{.fd = Each.Pipe, .events = POLLIN, .revents = 0});
    const int Ready = ::poll(Waits.data(), Waits.size(),
                             static_cast<int>(std::min<long long>(Left.count(), INT_MAX)));
    if (Ready < 0 && errno != EINTR)
      break;
    for (std::size_t I = 0; I < Running.size(); ++I) {
      if (Waits[I].revents == 0)
        continue;
      std::array<char, 65536> Buffer;
      const ssize_t Got = ::read(Running[I].Pipe, Buffer.data(), Buffer.size());
      if (Got > 0) {
        Running[I].Received.append(Buffer.data(), static_cast<std::size_t>(Got));
        TakeAnswers(Running[I], Looks);
      } else if (Got == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(Running[I].Pipe);
        Running[I].Pipe = -1;
      }
    }
    std::erase_if(Running, [](const Worker &Each) { return Each.Pipe < 0; });
  }
  for (Worker &Each : Running)
    Abandon(Each);
  return Looks;
}

} // namespace storage
