// Times whole processes side by side. In a private mount namespace with a
// fresh /tmp, DATA is bound on /tmp/oracle; then the commands run one after
// another, round after round, so that all of them meet the same machine
// noise. Prints for each command the median and the lowest wall time, the
// median peak resident memory and the ratio of its median to the first
// command's.
//
//   timerun DATA ROUNDS -- NAME CMD ARGS... -- NAME CMD ARGS... ...
//   timerun DATA ROUNDS/PAUSE -- ...      (PAUSE milliseconds before each run)
//   timerun DATA exec -- CMD ARGS...      (one command in the namespace)
//
// A pause lets the system take back the memory that the runs before freed:
// on a virtual machine that reports free pages to its host, a run after a
// pause meets memory that has to be faulted in from the host again, as a
// program started now and then by an agent does.
//
// Standard output of the timed commands goes to /dev/null.

#include "tests/support/data_sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Die(const char *What) {
  std::fprintf(stderr, "timerun: %s: %s\n", What, std::strerror(errno));
  std::exit(2);
}

void EnterNamespace(const char *Data) {
  if (::unshare(CLONE_NEWNS) != 0)
    Die("unshare (run as root)");
  const int DataFd = ::open(Data, O_PATH | O_DIRECTORY);
  if (DataFd < 0)
    Die(Data);
  if (const char *Step = sandbox::MountDataSandbox(DataFd))
    Die(Step);
  ::close(DataFd);
}

struct Command {
  std::string Name;
  std::vector<char *> Argv;
  std::vector<double> Micros;
  std::vector<long> PeakKiB;
};

double Now() {
  timespec Time{};
  ::clock_gettime(CLOCK_MONOTONIC, &Time);
  return static_cast<double>(Time.tv_sec) * 1e6 + static_cast<double>(Time.tv_nsec) / 1e3;
}

void RunOnce(Command &Each, int DevNull, long PauseMillis) {
  if (PauseMillis > 0) {
    const timespec Pause{PauseMillis / 1000, PauseMillis % 1000 * 1000000};
    ::nanosleep(&Pause, nullptr);
  }
  const double Start = Now();
  const pid_t Child = ::fork();
  if (Child < 0)
    Die("fork");
  if (Child == 0) {
    ::dup2(DevNull, STDOUT_FILENO);
    ::execvp(Each.Argv[0], Each.Argv.data());
    _exit(127);
  }
  int Status = 0;
  rusage Usage{};
  if (::wait4(Child, &Status, 0, &Usage) < 0)
    Die("wait4");
  Each.Micros.push_back(Now() - Start);
  Each.PeakKiB.push_back(Usage.ru_maxrss);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::fprintf(stderr, "timerun: %s did not exit 0\n", Each.Name.c_str());
    std::exit(2);
  }
}

template <typename T> T Median(std::vector<T> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr,
                 "usage: timerun DATA ROUNDS[/PAUSE]|exec -- NAME CMD... [-- NAME CMD...]\n");
    return 2;
  }
  EnterNamespace(argv[1]);
  if (std::strcmp(argv[2], "exec") == 0) {
    ::execvp(argv[4], argv + 4);
    Die(argv[4]);
  }
  char *Rest = nullptr;
  const long Rounds = std::strtol(argv[2], &Rest, 10);
  const long PauseMillis = *Rest == '/' ? std::strtol(Rest + 1, nullptr, 10) : 0;

  std::vector<Command> Commands;
  for (int I = 3; I < argc; ++I) {
    if (std::strcmp(argv[I], "--") == 0) {
      if (I + 1 >= argc)
        break;
      Commands.push_back({argv[I + 1], {}, {}, {}});
      ++I;
      continue;
    }
    Commands.back().Argv.push_back(argv[I]);
  }
  for (Command &Each : Commands)
    Each.Argv.push_back(nullptr);

  const int DevNull = ::open("/dev/null", O_WRONLY);
  for (Command &Each : Commands) // warm-up round, not counted
    RunOnce(Each, DevNull, PauseMillis), Each.Micros.clear(), Each.PeakKiB.clear();
  for (long Round = 0; Round < Rounds; ++Round)
    for (Command &Each : Commands)
      RunOnce(Each, DevNull, PauseMillis);

  const double Base = Median(Commands.front().Micros);
  std::printf(
      "| command | median | lowest | ratio to %s | peak memory |\n|---|---:|---:|---:|---:|\n",
      Commands.front().Name.c_str());
  for (const Command &Each : Commands) {
    const double Mid = Median(Each.Micros);
    std::printf("| %s | %.0f us | %.0f us | %.2f | %ld KiB |\n", Each.Name.c_str(), Mid,
                *std::min_element(Each.Micros.begin(), Each.Micros.end()), Mid / Base,
                Median(Each.PeakKiB));
  }
  return 0;
}
