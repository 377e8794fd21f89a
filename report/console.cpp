#include "report/console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <sys/uio.h>
#include <unistd.h>

namespace report {

namespace {

// Programs pass one or two operands; any beyond four are not written.
constexpr std::size_t MaxOperands = 4;

} // namespace

void PrintLine(std::initializer_list<std::string_view> Operands) {
  // A write that fails must end the writing silently, never the process: a
  // pipe without a reader raises SIGPIPE, a file over the process's size
  // limit SIGXFSZ; ignored, each is a failed write (EPIPE, EFBIG) instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  // The line is gathered from the operands in place, so a large document is
  // not copied once more before it is written.
  std::array<iovec, 2 * MaxOperands> Parts{};
  std::size_t Count = 0;
  static constexpr char Blank = ' ';
  static constexpr char LineFeed = '\n';
  std::size_t Taken = 0;
  for (std::string_view Operand : Operands) {
    if (Taken++ == MaxOperands)
      break;
    if (Taken > 1)
      Parts[Count++] = {const_cast<char *>(&Blank), 1};
    if (!Operand.empty())
      Parts[Count++] = {const_cast<char *>(Operand.data()), Operand.size()};
  }
  Parts[Count++] = {const_cast<char *>(&LineFeed), 1};

  iovec *Next = Parts.data();
  std::size_t Left = Count;
  while (Left != 0) {
    const ssize_t Written = ::writev(STDOUT_FILENO, Next, static_cast<int>(Left));
    if (Written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    auto Done = static_cast<std::size_t>(Written);
    while (Left != 0 && Done >= Next->iov_len) {
      Done -= Next->iov_len;
      ++Next;
      --Left;
    }
    if (Left != 0) {
      Next->iov_base = static_cast<char *>(Next->iov_base) + Done;
      Next->iov_len -= Done;
    }
  }
}

} // namespace report
