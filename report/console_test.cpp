#include "report/console.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace
} // namespace report
