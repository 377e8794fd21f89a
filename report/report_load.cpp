#include "report/report_table.h"

#include "report/failure_lines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace report {

namespace {

// The first buffer for a file whose size the system does not tell.
constexpr std::size_t UnknownSizeCapacity = 64 * 1024;

// A report that could not be opened or read.
LoadFailure SystemFailure(LoadFailureKind Kind, const char *Path, int Number) {
  return {Kind, SystemFailureReason(Kind, Path, Number)};
}

LoadFailure Refused(RefusedReport Why, const char *Path) {
  return {RefusedReportKind(Why), RefusedReportReason(Why, Path)};
}

// Whether others than the owner of a directory may replace what it holds:
// its group or others may write in it, and it is not sticky (where each user
// can replace only their own files).
bool OthersMayReplace(const struct stat &Directory) {
  return (Directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (Directory.st_mode & S_ISVTX) == 0;
}

// The directory of the report and the report's name in it, opened as a place
// to look up names (O_PATH) and not followed when it is a link.
struct ReportPlace {
  OpenFile Directory;
  const char *Name; // the end of the report's path
  uid_t DirectoryOwner = 0;
};

std::expected<ReportPlace, LoadFailure> OpenDirectoryOf(const char *Path) {
  const std::string_view Whole(Path);
  const std::size_t Slash = Whole.rfind('/');
  char Directory[PATH_MAX]; // set below, not cleared: a page of stores saved
  std::size_t Length = Slash == std::string_view::npos ? 0 : Slash == 0 ? 1 : Slash;
  if (Length >= sizeof Directory)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, ENAMETOOLONG));
  if (Length == 0)
    Directory[Length++] = '.';
  else
    Whole.copy(Directory, Length);
  Directory[Length] = '\0';
  ReportPlace Place{OpenFile(::open(Directory, O_PATH | O_NOFOLLOW | O_CLOEXEC)),
                    Slash == std::string_view::npos ? Path : Path + Slash + 1};
  // The system's failures are the report's, worded as a failed open of it.
  if (Place.Directory.Descriptor < 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, errno));
  struct stat Status {};
  if (::fstat(Place.Directory.Descriptor, &Status) != 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, errno));
  if (S_ISLNK(Status.st_mode))
    return std::unexpected(Refused(RefusedReport::DirectoryLink, Path));
  if (!S_ISDIR(Status.st_mode))
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, ENOTDIR));
  // Whoever may write in the directory may replace the report, unless the
  // sticky bit keeps each user to their own files (which the owner rule
  // below then refuses).
  if (OthersMayReplace(Status))
    return std::unexpected(Refused(RefusedReport::DirectoryWritable, Path));
  Place.DirectoryOwner = Status.st_uid;
  // So may whoever may write in its parent: they can move the directory
  // away and put one of their own, with their own reports, in its place.
  // The parent is the one the directory has now, mount points crossed.
  if (::fstatat(Place.Directory.Descriptor, "..", &Status, 0) != 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, errno));
  if (OthersMayReplace(Status))
    return std::unexpected(Refused(RefusedReport::ParentWritable, Path));
  return Place;
}

// Opens the report without following a link and without waiting (a FIFO
// without a writer would block), only when it is a regular file of the
// directory's owner and no larger than MaxReportBytes; a directory in its
// place fails as a read of it would. The file is looked at before it is
// opened, so no device or FIFO is ever opened, and again once open, so a
// file put in its place between the two is refused too.
std::expected<OpenFile, LoadFailure> OpenReport(const char *Path, std::size_t &Size) {
  auto Place = OpenDirectoryOf(Path);
  if (!Place)
    return std::unexpected(std::move(Place.error()));
  const auto Check = [&](const struct stat &Status) -> std::expected<void, LoadFailure> {
    if (S_ISLNK(Status.st_mode))
      return std::unexpected(Refused(RefusedReport::Link, Path));
    if (S_ISDIR(Status.st_mode))
      return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, EISDIR));
    if (!S_ISREG(Status.st_mode))
      return std::unexpected(Refused(RefusedReport::NotRegular, Path));
    if (Status.st_uid != Place->DirectoryOwner)
      return std::unexpected(Refused(RefusedReport::OtherOwner, Path));
    if (Status.st_size < 0 || static_cast<std::uintmax_t>(Status.st_size) > MaxReportBytes)
      return std::unexpected(Refused(RefusedReport::TooLarge, Path));
    return {};
  };
  struct stat Status {};
  if (::fstatat(Place->Directory.Descriptor, Place->Name, &Status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, errno));
  if (auto Checked = Check(Status); !Checked)
    return std::unexpected(std::move(Checked.error()));
  OpenFile File(::openat(Place->Directory.Descriptor, Place->Name,
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (File.Descriptor < 0) {
    const int Number = errno;
    if (Number == ELOOP)
      return std::unexpected(Refused(RefusedReport::Link, Path));
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, Number));
  }
  if (::fstat(File.Descriptor, &Status) != 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, errno));
  if (auto Checked = Check(Status); !Checked)
    return std::unexpected(std::move(Checked.error()));
  Size = static_cast<std::size_t>(Status.st_size);
  return File;
}

// Reads the whole file into one block. Its size (from fstat) is a hint only:
// one byte more is asked for, so the end of the file is seen at once when the
// size held, and the block grows when the file did, up to one byte past
// MaxReportBytes, which fails.
std::expected<std::size_t, LoadFailure> ReadWhole(int Descriptor, std::size_t Known,
                                                  LargeBlock &Buffer, const char *Path) {
  const std::size_t Capacity = Known > 0 ? Known + 1 : UnknownSizeCapacity;
  Buffer = LargeBlock::Allocate(Capacity);
  if (!Buffer)
    return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, ENOMEM));
  if (Known > 0)
    Buffer.Prefault(0, Capacity); // the read fills it whole

  std::size_t Size = 0;
  for (;;) {
    if (Size > MaxReportBytes)
      return std::unexpected(Refused(RefusedReport::TooLarge, Path));
    if (Size == Buffer.Size() && !Buffer.Resize(std::min(Size * 2, MaxReportBytes + 1)))
      return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, ENOMEM));
    const ssize_t Got = ::read(Descriptor, Buffer.Data() + Size, Buffer.Size() - Size);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, errno));
    }
    if (Got == 0)
      return Size;
    Size += static_cast<std::size_t>(Got);
  }
}

} // namespace

std::expected<ReportTable, LoadFailure> LoadReport(const char *Path) {
  std::size_t Known = 0;
  auto File = OpenReport(Path, Known);
  if (!File)
    return std::unexpected(std::move(File.error()));

  LargeBlock Buffer;
  const auto Size = ReadWhole(File->Descriptor, Known, Buffer, Path);
  if (!Size)
    return std::unexpected(std::move(Size.error()));

  try {
    auto Parsed = ParseReport(std::string_view(Buffer.Data(), *Size));
    if (!Parsed)
      return std::unexpected(LoadFailure{LoadFailureKind::Parse, FormatParseError(Parsed.error())});
    Parsed->Storage = std::move(Buffer);
    Parsed->File = std::move(*File);
    return std::move(*Parsed);
  } catch (const std::bad_alloc &) {
    // The table of a report too large for memory: worded as a failed read.
    return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, ENOMEM));
  }
}

} // namespace report
