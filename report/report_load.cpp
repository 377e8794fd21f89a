#include "report/report_table.h"

#include "report/failure_lines.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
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

// Reads the whole file into one block. The size from fstat is a hint only:
// one byte more is asked for, so the end of the file is seen at once when the
// size held, and the block grows when the file did.
std::expected<std::size_t, int> ReadWhole(int Descriptor, LargeBlock &Buffer) {
  struct stat Status {};
  const bool Stated = ::fstat(Descriptor, &Status) == 0;
  // A character or block device or a socket is no report: /dev/zero would
  // be read until memory ran out. Refused before reading, worded as the
  // system words a file that has no device behind it. FIFOs stay readable.
  if (Stated && (S_ISCHR(Status.st_mode) || S_ISBLK(Status.st_mode) || S_ISSOCK(Status.st_mode)))
    return std::unexpected(ENXIO);
  const bool Known = Stated && S_ISREG(Status.st_mode) && Status.st_size > 0;
  const std::size_t Capacity =
      Known ? static_cast<std::size_t>(Status.st_size) + 1 : UnknownSizeCapacity;
  Buffer = LargeBlock::Allocate(Capacity);
  if (!Buffer)
    return std::unexpected(ENOMEM);
  if (Known)
    Buffer.Prefault(0, Capacity); // the read fills it whole

  std::size_t Size = 0;
  for (;;) {
    if (Size == Buffer.Size() && !Buffer.Resize(Size * 2))
      return std::unexpected(ENOMEM);
    const ssize_t Got = ::read(Descriptor, Buffer.Data() + Size, Buffer.Size() - Size);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno);
    }
    if (Got == 0)
      return Size;
    Size += static_cast<std::size_t>(Got);
  }
}

} // namespace

std::expected<ReportTable, LoadFailure> LoadReport(const char *Path) {
  OpenFile File(::open(Path, O_RDONLY | O_CLOEXEC));
  if (File.Descriptor < 0)
    return std::unexpected(SystemFailure(LoadFailureKind::Open, Path, errno));

  LargeBlock Buffer;
  const auto Size = ReadWhole(File.Descriptor, Buffer);
  if (!Size)
    return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, Size.error()));

  try {
    auto Parsed = ParseReport(std::string_view(Buffer.Data(), *Size));
    if (!Parsed)
      return std::unexpected(LoadFailure{LoadFailureKind::Parse, FormatParseError(Parsed.error())});
    Parsed->Storage = std::move(Buffer);
    Parsed->File = std::move(File);
    return std::move(*Parsed);
  } catch (const std::bad_alloc &) {
    // The table of a report too large for memory: worded as a failed read.
    return std::unexpected(SystemFailure(LoadFailureKind::Read, Path, ENOMEM));
  }
}

} // namespace report
