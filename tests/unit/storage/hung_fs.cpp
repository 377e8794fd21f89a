// A file system that does not answer, standing in for a hard NFS mount
// whose server is gone: its root answers at once (so that the test can see
// it mounted), every other lookup and every statfs sleeps for an hour.
//   hung_fs MOUNT_POINT
// runs in the foreground, single-threaded, until killed.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int HungGetattr(const char *Path, struct stat *Status, fuse_file_info *) {
  if (std::strcmp(Path, "/") != 0)
    ::sleep(3600);
  *Status = {};
  Status->st_mode = S_IFDIR | 0755;
  Status->st_nlink = 2;
  return 0;
}

int HungStatfs(const char *, struct statvfs *) {
  ::sleep(3600);
  return 0;
}

} // namespace

int main(int Count, char **Arguments) {
  if (Count != 2)
    return 2;
  fuse_operations Operations{};
  Operations.getattr = HungGetattr;
  Operations.statfs = HungStatfs;
  char Foreground[] = "-f";
  char SingleThreaded[] = "-s";
  char *Passed[] = {Arguments[0], Foreground, SingleThreaded, Arguments[1], nullptr};
  return fuse_main(4, Passed, &Operations, nullptr);
}
