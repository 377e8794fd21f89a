#ifndef TESTS_E2E_PROGRAM_RUN_H
#define TESTS_E2E_PROGRAM_RUN_H

// Runs a built program the way the agent does, against a fixture directory
// that stands in for the data directory. Each run gets a private mount
// namespace with a fresh /tmp, so the real /tmp/oracle is never touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace e2e {

// A temporary directory of report files, removed when it goes.
class Fixture {
public:
  Fixture();
  ~Fixture();
  Fixture(const Fixture &) = delete;
  Fixture &operator=(const Fixture &) = delete;

  // Writes a file of the data directory; Mode 0 makes it unreadable to all
  // but root.
  void Write(const std::string &Name, const std::string &Bytes, mode_t Mode = 0644);
  void MakeDirectory(const std::string &Name);
  void MakeSymlink(const std::string &Name, const std::string &Target);
  void MakeFifo(const std::string &Name);
  // A file of Size bytes that holds no data: a hole, written by no one.
  void MakeSparse(const std::string &Name, std::uintmax_t Size);
  // Gives a file to another user; needs root.
  void GiveTo(const std::string &Name, uid_t Owner);
  // The mode of the directory itself.
  void SetDirectoryMode(mode_t Mode);
  const std::filesystem::path &Path() const { return Directory; }

private:
  std::filesystem::path Directory;
};

// Where standard output goes: a pipe read by the test, nowhere (closed), a
// pipe whose reader has gone, /dev/full, where every write fails, or a file
// with the process's file-size limit at four bytes, where a longer write
// raises SIGXFSZ.
enum class Output { Pipe, Closed, PipeWithoutReader, DeviceFull, FileOverSizeLimit };

struct RunOptions {
  // Without a fixture the data directory does not exist.
  const Fixture *Data = nullptr;
  // Run as the user nobody, so that file modes hold.
  bool Unprivileged = false;
  Output Stdout = Output::Pipe;
  // /tmp/oracle a symbolic link to the fixture, which is bound elsewhere.
  bool DataThroughLink = false;
  // A program still running after this long is killed and the run fails.
  int TimeoutSeconds = 20;
  // Runs in the child once the fresh /tmp and the fixture are mounted,
  // before the program starts: to replay what another user does there. It
  // may drop privileges itself; a false result fails the run.
  std::function<bool()> InSandbox = {};
};

struct RunResult {
  std::string Stdout;
  std::string Stderr;
  bool Exited = false;
  int Status = -1; // the exit status, or the signal that ended the process
  bool TimedOut = false;
};

// Runs Program with Arguments (argument 0 is the program's base name).
RunResult RunProgram(const std::string &Program, const std::vector<std::string> &Arguments,
                     const RunOptions &Options);

// True when this process may drop to another user for the refused-open cases.
bool CanRunUnprivileged();

// In a child: becomes the user nobody (uid and gid 65534, no other groups).
bool DropToNobody();

} // namespace e2e

#endif // TESTS_E2E_PROGRAM_RUN_H
