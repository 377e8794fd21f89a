#include "tests/e2e/program_run.h"

#include "tests/support/data_sandbox.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

constexpr uid_t Nobody = 65534;

[[noreturn]] void Fail(const char *Step) {
  // Reported on the child's standard error, which the test checks is empty.
  std::fprintf(stderr, "harness: %s: %d\n", Step, errno);
  std::_Exit(127);
}

void WriteProcFile(const char *Path, const std::string &Text) {
  const int Fd = ::open(Path, O_WRONLY);
  if (Fd < 0 || ::write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
    Fail(Path);
  ::close(Fd);
}

// In the child: a mount namespace of its own with a fresh /tmp, the fixture
// bound on /tmp/oracle, then the program.
[[noreturn]] void StartChild(const std::string &Program, std::vector<char *> &Argv,
                             const RunOptions &Options, int OutFd, int ErrFd) {
  const uid_t Uid = ::geteuid();
  const gid_t Gid = ::getegid();
  if (Uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0)
      Fail("unshare");
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      Fail("unshare");
    WriteProcFile("/proc/self/setgroups", "deny");
    WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1");
    WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1");
  }
  // The program and the fixture may live under /tmp: hold them open before
  // a fresh /tmp hides them.
  const int ProgramFd = ::open(Program.c_str(), O_RDONLY | O_CLOEXEC);
  if (ProgramFd < 0)
    Fail("open program");
  int DataFd = -1;
  if (Options.Data) {
    DataFd = ::open(Options.Data->Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (DataFd < 0)
      Fail("open fixture");
  }
  if (const char *Step = sandbox::MountDataSandbox(Options.DataThroughLink ? -1 : DataFd))
    Fail(Step);
  if (Options.DataThroughLink && DataFd >= 0) {
    const std::string Source = "/proc/self/fd/" + std::to_string(DataFd);
    if (::mkdir("/tmp/elsewhere", 0755) != 0 ||
        ::mount(Source.c_str(), "/tmp/elsewhere", nullptr, MS_BIND, nullptr) != 0 ||
        ::symlink("/tmp/elsewhere", "/tmp/oracle") != 0)
      Fail("data directory through a link");
  }
  if (Options.InSandbox && !Options.InSandbox())
    Fail("replay in the sandbox");
  if (Options.Unprivileged && !DropToNobody())
    Fail("drop privileges");

  if (::dup2(ErrFd, STDERR_FILENO) < 0)
    Fail("dup2 stderr");
  if (Options.Stdout == Output::Closed) {
    ::close(STDOUT_FILENO);
  } else if (Options.Stdout == Output::DeviceFull) {
    const int Full = ::open("/dev/full", O_WRONLY);
    if (Full < 0 || ::dup2(Full, STDOUT_FILENO) < 0)
      Fail("open /dev/full");
  } else if (Options.Stdout == Output::FileOverSizeLimit) {
    const int File = ::open("/tmp", O_TMPFILE | O_WRONLY, 0600);
    const rlimit Limit{4, 4};
    if (File < 0 || ::dup2(File, STDOUT_FILENO) < 0 || ::setrlimit(RLIMIT_FSIZE, &Limit) != 0)
      Fail("file over the size limit");
  } else if (::dup2(OutFd, STDOUT_FILENO) < 0) {
    Fail("dup2 stdout");
  }
  char *Environment[] = {nullptr};
#ifdef PROGRAM_EMULATOR
  // A cross build: the program runs under the emulator, which opens it
  // through the descriptor held above.
  static char Emulator[] = PROGRAM_EMULATOR;
  std::vector<char *> Command;
  for (char *Word = std::strtok(Emulator, " "); Word != nullptr; Word = std::strtok(nullptr, " "))
    Command.push_back(Word);
  std::string Held = "/proc/self/fd/" + std::to_string(ProgramFd);
  ::fcntl(ProgramFd, F_SETFD, 0);
  Command.push_back(Held.data());
  Command.insert(Command.end(), Argv.begin() + 1, Argv.end());
  ::execve(Command[0], Command.data(), Environment);
#else
  ::fexecve(ProgramFd, Argv.data(), Environment);
#endif
  Fail("exec");
}

// Reads both pipes to their end; a child still running at the deadline is
// killed, by its pid.
void Drain(pid_t Child, int TimeoutSeconds, int OutFd, int ErrFd, RunResult &Result) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
  pollfd Fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  std::string *Sinks[2] = {&Result.Stdout, &Result.Stderr};
  int Open = 0;
  for (pollfd &Fd : Fds)
    Open += Fd.fd >= 0;
  char Buffer[65536];
  while (Open > 0) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    const int Ready = ::poll(
        Fds, 2, Result.TimedOut ? -1 : static_cast<int>(std::max<long long>(Left.count(), 0)));
    if (Ready < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error("poll");
    }
    if (Ready == 0) {
      Result.TimedOut = true;
      ::kill(Child, SIGKILL);
      continue;
    }
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || Fds[I].revents == 0)
        continue;
      const ssize_t Got = ::read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[I]->append(Buffer, static_cast<std::size_t>(Got));
      } else {
        ::close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
}

} // namespace

Fixture::Fixture() {
  std::string Template = (std::filesystem::temp_directory_path() / "reports_XXXXXX").string();
  if (::mkdtemp(Template.data()) == nullptr)
    throw std::runtime_error("mkdtemp");
  Directory = Template;
  std::filesystem::permissions(Directory, std::filesystem::perms(0755));
}

Fixture::~Fixture() {
  std::error_code Ignored;
  std::filesystem::remove_all(Directory, Ignored);
}

void Fixture::Write(const std::string &Name, const std::string &Bytes, mode_t Mode) {
  const std::filesystem::path File = Directory / Name;
  std::ofstream(File, std::ios::binary) << Bytes;
  std::filesystem::permissions(File, std::filesystem::perms(Mode));
}

void Fixture::MakeDirectory(const std::string &Name) {
  std::filesystem::create_directory(Directory / Name);
}

void Fixture::MakeSymlink(const std::string &Name, const std::string &Target) {
  std::filesystem::create_symlink(Target, Directory / Name);
}

void Fixture::MakeFifo(const std::string &Name) {
  if (::mkfifo((Directory / Name).c_str(), 0644) != 0)
    throw std::runtime_error("mkfifo");
}

void Fixture::MakeSparse(const std::string &Name, std::uintmax_t Size) {
  std::ofstream(Directory / Name, std::ios::binary).close();
  std::filesystem::resize_file(Directory / Name, Size);
}

void Fixture::GiveTo(const std::string &Name, uid_t Owner) {
  if (::chown((Directory / Name).c_str(), Owner, Owner) != 0)
    throw std::runtime_error("chown");
}

void Fixture::SetDirectoryMode(mode_t Mode) {
  if (::chmod(Directory.c_str(), Mode) != 0)
    throw std::runtime_error("chmod");
}

bool CanRunUnprivileged() { return ::geteuid() == 0; }

bool DropToNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
}

RunResult RunProgram(const std::string &Program, const std::vector<std::string> &Arguments,
                     const RunOptions &Options) {
  std::vector<std::string> Texts;
  Texts.push_back(std::filesystem::path(Program).filename().string());
  Texts.insert(Texts.end(), Arguments.begin(), Arguments.end());
  std::vector<char *> Argv;
  for (std::string &Text : Texts)
    Argv.push_back(Text.data());
  Argv.push_back(nullptr);

  int Out[2], Err[2];
  if (::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(Err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  if (Options.Stdout == Output::PipeWithoutReader) {
    ::close(Out[0]);
    Out[0] = -1;
  }
  const pid_t Child = ::fork();
  if (Child < 0)
    throw std::runtime_error("fork");
  if (Child == 0)
    StartChild(Program, Argv, Options, Out[1], Err[1]);
  ::close(Out[1]);
  ::close(Err[1]);

  RunResult Result;
  Drain(Child, Options.TimeoutSeconds, Out[0], Err[0], Result);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  Result.Exited = WIFEXITED(Status);
  Result.Status = Result.Exited ? WEXITSTATUS(Status) : WTERMSIG(Status);
  return Result;
}

} // namespace e2e
