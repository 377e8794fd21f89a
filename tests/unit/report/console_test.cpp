#include "report/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace report {
namespace {

// Runs Write with standard output on a pipe and gives what came out of it.
template <typename Function> std::string CaptureOutput(Function Write) {
  int Ends[2];
  EXPECT_EQ(::pipe(Ends), 0);
  const int Saved = ::dup(STDOUT_FILENO);
  ::dup2(Ends[1], STDOUT_FILENO);
  ::close(Ends[1]);
  std::string Output;
  std::thread Reader([&] {
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(Ends[0], Buffer, sizeof Buffer)) > 0;)
      Output.append(Buffer, static_cast<std::size_t>(Got));
  });
  Write();
  ::dup2(Saved, STDOUT_FILENO);
  ::close(Saved);
  Reader.join();
  ::close(Ends[0]);
  return Output;
}

TEST(PrintLine, JoinsOperandsWithOneBlank) {
  const struct {
    std::initializer_list<std::string_view> Operands;
    std::string_view Line;
  } Cases[] = {
      {{"Error!"}, "Error!\n"},
      {{"Error:", "open /tmp/oracle/x.csv: permission denied"},
       "Error: open /tmp/oracle/x.csv: permission denied\n"},
      {{""}, "\n"},
      {{"json err:", ""}, "json err: \n"},
      {{"", ""}, " \n"},
      {{"a\tb\rc\nd"}, "a\tb\rc\nd\n"},
      {{std::string_view("\0", 1)}, std::string_view("\0\n", 2)},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(Case.Line)));
    EXPECT_EQ(CaptureOutput([&] { PrintLine(Case.Operands); }), Case.Line);
  }
}

// A line larger than the pipe's buffer is taken a part at a time.
TEST(PrintLine, ContinuesAfterPartialWrites) {
  const std::string Large(1 << 20, 'x');
  EXPECT_EQ(CaptureOutput([&] { PrintLine({"A", Large}); }), "A " + Large + "\n");
}

TEST(PrintLine, SurvivesPipeWithoutReader) {
  int Ends[2];
  ASSERT_EQ(::pipe(Ends), 0);
  ::close(Ends[0]);
  const int Saved = ::dup(STDOUT_FILENO);
  ::dup2(Ends[1], STDOUT_FILENO);
  ::close(Ends[1]);
  PrintLine({"lost"}); // would end the process if the broken-pipe signal were not ignored
  ::dup2(Saved, STDOUT_FILENO);
  ::close(Saved);
  SUCCEED();
}

// Standard output a file over the process's file-size limit: the write fails
// (the system would end the process with SIGXFSZ), and the run goes on to
// exit normally.
TEST(PrintLine, FileOverTheSizeLimitEndsTheWritingSilently) {
  const std::string Path = (std::filesystem::temp_directory_path() / "print_line_XXXXXX").string();
  std::string Name = Path;
  const int File = ::mkstemp(Name.data());
  ASSERT_GE(File, 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    const rlimit Limit{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0 || ::dup2(File, STDOUT_FILENO) < 0)
      std::_Exit(2);
    PrintLine({"Error:", "more than four bytes"});
    std::_Exit(0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ::close(File);
  std::filesystem::remove(Name);
  EXPECT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

} // namespace
} // namespace report
