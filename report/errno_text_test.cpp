#include "report/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace report {
namespace {

TEST(ErrnoText, RowsThatReportFilesMeet) {
  const struct {
    int Number;
    std::string_view Text;
  } Cases[] = {
      {EPERM, "operation not permitted"},       {ENOENT, "no such file or directory"},
      {EIO, "input/output error"},              {ENXIO, "no such device or address"},
      {ENOMEM, "cannot allocate memory"},       {EACCES, "permission denied"},
      {ENOTDIR, "not a directory"},             {EISDIR, "is a directory"},
      {ENFILE, "too many open files in system"}, {EMFILE, "too many open files"},
      {ENAMETOOLONG, "file name too long"},     {ELOOP, "too many levels of symbolic links"},
      {EINTR, "interrupted system call"},       {EREMOTEIO, "remote I/O error"},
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

// Every other row holds a text in the lower-case style: it starts with a
// lower-case letter unless it starts with an abbreviation.
TEST(ErrnoText, EveryRowIsWordedInLowerCase) {
  for (int Number = 1; Number <= 132; ++Number) {
    if (Number == 41 || Number == 58)
      continue;
    const std::string Text = ErrnoText(Number);
    SCOPED_TRACE(Text);
    ASSERT_FALSE(Text.starts_with("errno ")) << Number;
    const bool Abbreviation = Text.starts_with("RFS ") || Text.starts_with(".lib ");
    EXPECT_TRUE(Abbreviation || std::islower(static_cast<unsigned char>(Text[0]))) << Number;
  }
}

} // namespace
} // namespace report
