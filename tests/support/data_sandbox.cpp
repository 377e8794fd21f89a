#include "tests/support/data_sandbox.h"

#include <string>
#include <sys/mount.h>
#include <sys/stat.h>

namespace sandbox {

const char *MountDataSandbox(int DataFd) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "make mounts private";
  if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
    return "mount /tmp";
  if (DataFd < 0)
    return nullptr;
  if (::mkdir("/tmp/oracle", 0755) != 0)
    return "mkdir /tmp/oracle";
  const std::string Source = "/proc/self/fd/" + std::to_string(DataFd);
  if (::mount(Source.c_str(), "/tmp/oracle", nullptr, MS_BIND, nullptr) != 0)
    return "bind /tmp/oracle";
  return nullptr;
}

} // namespace sandbox
