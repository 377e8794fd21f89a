// The operating system's refusals that a fixture cannot make, injected by
// linker wrapping of read, writev, malloc and mmap in this test binary only:
// the library's calls go through the wrappers below, which fail on command.

#include "report/console.h"
#include "report/report_table.h"
#include "storelist/discovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Faults {
  // read
  int ReadInterruptions = 0;  // calls that fail with EINTR first
  std::size_t ReadLimit = 0;  // most bytes one read gives; 0 for no limit
  long ReadsBeforeError = -1; // successful reads before one fails with ReadError
  int ReadError = EIO;
  // writev on standard output: captured here instead of written
  bool CaptureOutput = false;
  std::string Output;
  int WriteInterruptions = 0;
  std::size_t WriteLimit = 0;
  int WriteError = 0; // every write fails with it
  int WriteCalls = 0;
  // allocations of LargeBlockBytes or more
  std::size_t LargeBlockBytes = std::size_t{1} << 20;
  long LargeAllocationsAllowed = -1;
};

Faults Injected;

} // namespace

extern "C" {
ssize_t __real_read(int, void *, std::size_t);
ssize_t __real_writev(int, const iovec *, int);
void *__real_malloc(std::size_t);
void *__real_mmap(void *, std::size_t, int, int, int, off_t);
ssize_t __wrap_read(int Fd, void *Buffer, std::size_t Count);
ssize_t __wrap_writev(int Fd, const iovec *Parts, int Count);
void *__wrap_malloc(std::size_t Size);
void *__wrap_mmap(void *Address, std::size_t Size, int Protection, int Flags, int Fd, off_t Offset);

ssize_t __wrap_read(int Fd, void *Buffer, std::size_t Count) {
  if (Injected.ReadInterruptions > 0) {
    --Injected.ReadInterruptions;
    errno = EINTR;
    return -1;
  }
  if (Injected.ReadsBeforeError == 0) {
    errno = Injected.ReadError;
    return -1;
  }
  if (Injected.ReadsBeforeError > 0)
    --Injected.ReadsBeforeError;
  if (Injected.ReadLimit != 0 && Count > Injected.ReadLimit)
    Count = Injected.ReadLimit;
  return __real_read(Fd, Buffer, Count);
}

ssize_t __wrap_writev(int Fd, const iovec *Parts, int Count) {
  if (Fd != STDOUT_FILENO || !Injected.CaptureOutput)
    return __real_writev(Fd, Parts, Count);
  ++Injected.WriteCalls;
  if (Injected.WriteInterruptions > 0) {
    --Injected.WriteInterruptions;
    errno = EINTR;
    return -1;
  }
  if (Injected.WriteError != 0) {
    errno = Injected.WriteError;
    return -1;
  }
  std::size_t Written = 0;
  for (int I = 0; I < Count; ++I) {
    std::size_t Take = Parts[I].iov_len;
    if (Injected.WriteLimit != 0 && Written + Take > Injected.WriteLimit)
      Take = Injected.WriteLimit - Written;
    Injected.Output.append(static_cast<const char *>(Parts[I].iov_base), Take);
    Written += Take;
    if (Take < Parts[I].iov_len)
      break;
  }
  return static_cast<ssize_t>(Written);
}

// Decides whether an allocation of Size bytes may go on.
static bool AllowAllocation(std::size_t Size) {
  if (Size < Injected.LargeBlockBytes || Injected.LargeAllocationsAllowed < 0)
    return true;
  if (Injected.LargeAllocationsAllowed == 0)
    return false;
  --Injected.LargeAllocationsAllowed;
  return true;
}

void *__wrap_malloc(std::size_t Size) {
  if (!AllowAllocation(Size))
    return nullptr;
  return __real_malloc(Size);
}

void *__wrap_mmap(void *Address, std::size_t Size, int Protection, int Flags, int Fd,
                  off_t Offset) {
  if (!AllowAllocation(Size)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return __real_mmap(Address, Size, Protection, Flags, Fd, Offset);
}
}

namespace {

class FaultInjection : public ::testing::Test {
protected:
  void SetUp() override {
    Injected = Faults{};
    Directory = std::filesystem::temp_directory_path() / ("faults_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Directory);
    // Not writable by others, whatever the umask: the loader refuses that.
    std::filesystem::permissions(Directory, std::filesystem::perms(0755));
  }
  void TearDown() override {
    Injected = Faults{};
    std::filesystem::remove_all(Directory);
  }

  std::string Write(const std::string &Bytes) {
    const std::string Path = (Directory / "report.csv").string();
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }

  // A report of Records records of five fields.
  static std::string Report(std::size_t Records) {
    std::string Bytes;
    for (std::size_t Record = 0; Record < Records; ++Record)
      Bytes += "TS_" + std::to_string(Record) + ",1,2,3,4\n";
    return Bytes;
  }

  std::filesystem::path Directory;
};

TEST_F(FaultInjection, InterruptedAndShortReadsStillLoadTheWholeFile) {
  const std::string Path = Write(Report(3000));
  Injected.ReadInterruptions = 3;
  Injected.ReadLimit = 7;
  const auto Table = report::LoadReport(Path.c_str());
  ASSERT_TRUE(Table.has_value()) << Table.error().Reason;
  EXPECT_EQ(Table->RecordCount(), 3000u);
  EXPECT_EQ(Table->Field(2999, 0), "TS_2999");
}

TEST_F(FaultInjection, ReadFailingPartWay) {
  const std::string Path = Write(Report(3000));
  Injected.ReadLimit = 4096;
  Injected.ReadsBeforeError = 2;
  const auto Table = report::LoadReport(Path.c_str());
  ASSERT_FALSE(Table.has_value());
  EXPECT_EQ(Table.error().Kind, report::LoadFailureKind::Read);
  EXPECT_EQ(Table.error().Reason, "read " + Path + ": input/output error");
}

// A report too large for memory: the buffer, or later the record index,
// cannot be had. Either way a failed read, never an abort.
TEST_F(FaultInjection, AllocationFailureIsAFailedRead) {
  const std::string Path = Write(Report(400000)); // about 7 MiB, 400,000 records
  for (const long Allowed : {0L, 1L, 2L}) {
    SCOPED_TRACE(Allowed);
    Injected.LargeAllocationsAllowed = Allowed;
    const auto Table = report::LoadReport(Path.c_str());
    ASSERT_FALSE(Table.has_value());
    EXPECT_EQ(Table.error().Kind, report::LoadFailureKind::Read);
    EXPECT_EQ(Table.error().Reason, "read " + Path + ": cannot allocate memory");
  }
  Injected.LargeAllocationsAllowed = -1;
  const auto Table = report::LoadReport(Path.c_str());
  ASSERT_TRUE(Table.has_value());
  EXPECT_EQ(Table->RecordCount(), 400000u);
}

// The discovery document of a large report cannot be had: the encoding
// reports it, and storelist writes the line of "json err:".
TEST_F(FaultInjection, DocumentAllocationFailureIsAnEncodingFailure) {
  const std::string Bytes = Report(60000);
  const auto Table = report::ParseReport(Bytes);
  ASSERT_TRUE(Table.has_value());
  Injected.LargeAllocationsAllowed = 0;
  const auto Document = storelist::EncodeServerslice(storelist::ServersOf(*Table));
  Injected.LargeAllocationsAllowed = -1;
  ASSERT_FALSE(Document.has_value());
  EXPECT_EQ(Document.error(), "cannot allocate memory");
}

TEST_F(FaultInjection, OutputTakenAPartAtATimeAndAfterInterruptions) {
  Injected.CaptureOutput = true;
  Injected.WriteLimit = 3;
  Injected.WriteInterruptions = 2;
  report::PrintLine({"Error:", "open /tmp/oracle/storeusage.csv: permission denied"});
  EXPECT_EQ(Injected.Output, "Error: open /tmp/oracle/storeusage.csv: permission denied\n");
}

TEST_F(FaultInjection, FailedWriteEndsTheWritingSilently) {
  for (const int Error : {EPIPE, ENOSPC, EBADF, EIO}) {
    SCOPED_TRACE(Error);
    Injected = Faults{};
    Injected.CaptureOutput = true;
    Injected.WriteError = Error;
    report::PrintLine({"{\"data\":null}"});
    EXPECT_EQ(Injected.Output, "");
    EXPECT_EQ(Injected.WriteCalls, 1);
  }
}

} // namespace
