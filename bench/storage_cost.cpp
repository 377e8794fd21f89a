// The cost of looking at the storage under a database's files: FILES data
// files (sparse) spread over SYSTEMS tmpfs file systems mounted in a
// private mount namespace, capped by storage::CapDatabase ROUNDS times.
// Prints the median, least and most wall time of CapDatabase, of the looks
// alone (storage::LookAt) and of the model alone (storage::CapWithLooks on
// the looks made), in milliseconds. Needs root.
//   storage_cost [FILES [SYSTEMS [ROUNDS]]]   (default 2000 100 21)
#include "storage/storage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Print(const char *What, std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  std::printf("%-34s median %8.2f ms  least %8.2f ms  most %8.2f ms\n", What,
              Times[Times.size() / 2], Times.front(), Times.back());
}

std::vector<double> Time(int Rounds, const std::function<void()> &Run) {
  std::vector<double> Times;
  for (int Round = 0; Round < Rounds; ++Round) {
    const auto Start = Clock::now();
    Run();
    Times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
  }
  return Times;
}

} // namespace

int main(int Count, char **Arguments) {
  const int Files = Count > 1 ? std::atoi(Arguments[1]) : 2000;
  const int Systems = Count > 2 ? std::atoi(Arguments[2]) : 100;
  const int Rounds = Count > 3 ? std::atoi(Arguments[3]) : 21;
  if (Files < 1 || Systems < 1 || Rounds < 1) {
    std::fprintf(stderr, "usage: storage_cost [FILES [SYSTEMS [ROUNDS]]]\n");
    return 2;
  }
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    std::perror("a private mount namespace (needs root)");
    return 1;
  }
  char Template[] = "/tmp/storage-cost.XXXXXX";
  if (::mkdtemp(Template) == nullptr || ::mount("tmpfs", Template, "tmpfs", 0, "size=1m") != 0) {
    std::perror(Template);
    return 1;
  }
  const std::string Root = Template;
  storage::DatabaseInput Input;
  Input.Containers.emplace_back();
  for (int System = 0; System < Systems; ++System) {
    const std::string Point = Root + "/u" + std::to_string(System);
    ::mkdir(Point.c_str(), 0755);
    if (::mount("tmpfs", Point.c_str(), "tmpfs", 0, "size=64m") != 0) {
      std::perror(Point.c_str());
      return 1;
    }
  }
  // File I on file system I % SYSTEMS, ten files a tablespace.
  for (int File = 0; File < Files; ++File) {
    const std::string Path =
        Root + "/u" + std::to_string(File % Systems) + "/oradata/f" + std::to_string(File) + ".dbf";
    ::mkdir(Path.substr(0, Path.rfind('/')).c_str(), 0755);
    const int Descriptor = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (Descriptor < 0 || ::ftruncate(Descriptor, 104857600) != 0) {
      std::perror(Path.c_str());
      return 1;
    }
    ::close(Descriptor);
    const std::string Tablespace = "TS" + std::to_string(File / 10);
    Input.Containers[0].Files.push_back({Tablespace, 104857600, 34359721984, Path});
    if (File % 10 == 0)
      Input.Usages.push_back({Tablespace, 52428800, 0, 343597219840});
  }
  std::printf("%d data files on %d file systems, %d rounds\n", Files, Systems, Rounds);
  storage::DatabaseStorage Last;
  Print("CapDatabase (looks and model)", Time(Rounds, [&] {
          Input.Deadline = Clock::now() + std::chrono::seconds(10);
          Last = storage::CapDatabase(Input);
        }));
  if (Last.Verified != storage::Verification::Verified ||
      Last.Units.size() != static_cast<std::size_t>(Systems)) {
    std::fprintf(stderr, "not every file verified (%zu units): %s\n", Last.Units.size(),
                 Last.State.c_str());
    return 1;
  }
  const std::vector<std::string> Paths = storage::PathsToLook(Input);
  std::ifstream Info("/proc/self/mountinfo");
  std::stringstream Text;
  Text << Info.rdbuf();
  const auto Mounts = storage::ParseMountInfo(Text.str());
  std::vector<std::string> Points;
  for (const storage::Mount &One : Mounts)
    Points.push_back(One.MountPoint);
  std::vector<storage::FileLook> Looks;
  Print("LookAt (the child processes)", Time(Rounds, [&] {
          Looks = storage::LookAt(Paths, Points, Clock::now() + std::chrono::seconds(10));
        }));
  Print("CapWithLooks (the model)",
        Time(Rounds, [&] { Last = storage::CapWithLooks(Input, Looks, Mounts, "bench"); }));
  Print("ParseMountInfo", Time(Rounds, [&] { (void)storage::ParseMountInfo(Text.str()); }));
  for (int System = 0; System < Systems; ++System)
    ::umount2((Root + "/u" + std::to_string(System)).c_str(), MNT_DETACH);
  ::umount2(Root.c_str(), MNT_DETACH);
  ::rmdir(Root.c_str());
  return 0;
}
