#include "report/errno_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace report {
namespace {

TEST(ErrnoText, RowsThatReportFilesMeet) {
  const struct {
    int Number;
    std::string_view Text;
  } Cases[] = {
      {EPERM, "operation not permitted"},
      {ENOENT, "no such file or directory"},
      {EIO, "input/output error"},
      {ENXIO, "no such device or address"},
      {ENOMEM, "cannot allocate memory"},
      {EACCES, "permission denied"},
      {ENOTDIR, "not a directory"},
      {EISDIR, "is a directory"},
      {ENFILE, "too many open files in system"},
      {EMFILE, "too many open files"},
      {ENAMETOOLONG, "file name too long"},
      {ELOOP, "too many levels of symbolic links"},
      {EINTR, "interrupted system call"},
      {EREMOTEIO, "remote I/O error"},
      {ERFKILL, "operation not possible due to RF-kill"},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(ErrnoText(Case.Number), Case.Text) << Case.Number;
}

TEST(ErrnoText, NumbersWithoutText) {
  EXPECT_EQ(ErrnoText(0), "errno 0");
  EXPECT_EQ(ErrnoText(41), "errno 41");
  EXPECT_EQ(ErrnoText(58), "errno 58");
  EXPECT_EQ(ErrnoText(133), "errno 133");
  EXPECT_EQ(ErrnoText(200), "errno 200");
  EXPECT_EQ(ErrnoText(-5), "errno -5");
}

// Every row is the C library's description of its number in the lower-case
// style: the first letter lower-cased, unless the text begins with an
// abbreviation ("RFS specific error").
TEST(ErrnoText, EveryRowIsTheCLibrarysTextInLowerCase) {
  for (int Number = 1; Number <= 132; ++Number) {
    if (Number == 41 || Number == 58)
      continue;
    const char *Described = ::strerrordesc_np(Number);
    ASSERT_NE(Described, nullptr) << Number;
    std::string Expected = Described;
    const auto Upper = [&](std::size_t At) {
      return At < Expected.size() && std::isupper(static_cast<unsigned char>(Expected[At]));
    };
    if (Upper(0) && !Upper(1))
      Expected[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(Expected[0])));
    EXPECT_EQ(ErrnoText(Number), Expected) << Number;
  }
}

} // namespace
} // namespace report
