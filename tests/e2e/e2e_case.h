#ifndef TESTS_E2E_E2E_CASE_H
#define TESTS_E2E_E2E_CASE_H

// Tables of end-to-end cases: the files of the data directory, the command
// line and the exact output. Every run must write nothing on standard error
// and exit with status 0.

#include "tests/e2e/program_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct ReportFile {
  std::string Name;
  std::string Bytes;
};

struct Case {
  std::string Name;
  std::vector<ReportFile> Files;
  std::vector<std::string> Arguments;
  std::string Stdout;
};

inline void ExpectCleanRun(const RunResult &Result, const std::string &Stdout) {
  EXPECT_FALSE(Result.TimedOut) << "killed after its time ran out";
  EXPECT_EQ(Result.Stdout, Stdout);
  EXPECT_EQ(Result.Stderr, "");
  EXPECT_TRUE(Result.Exited) << "ended by signal " << Result.Status;
  EXPECT_EQ(Result.Status, 0);
}

inline void RunCases(const std::string &Program, const std::vector<Case> &Cases) {
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Fixture Data;
    for (const ReportFile &File : Each.Files)
      Data.Write(File.Name, File.Bytes);
    ExpectCleanRun(RunProgram(Program, Each.Arguments, {.Data = &Data}), Each.Stdout);
  }
}

} // namespace e2e

#endif // TESTS_E2E_E2E_CASE_H
