#ifndef TESTS_SUPPORT_DATA_SANDBOX_H
#define TESTS_SUPPORT_DATA_SANDBOX_H

// The sandbox in which the tests and benchmarks run the programs: a mount
// namespace of the process's own with a fresh /tmp and a directory of the
// test's bound on /tmp/oracle, so that the machine's own /tmp/oracle is
// never read or written.

namespace sandbox {

// In a process that has just entered a mount namespace of its own
// (unshare(CLONE_NEWNS)): makes every mount private, mounts a fresh tmpfs on
// /tmp and, when DataFd is an open directory (O_PATH will do), binds it on
// /tmp/oracle. Whatever lives under /tmp must be opened before the call,
// since the fresh /tmp hides it. Gives the step that failed, with errno set,
// or nullptr.
[[nodiscard]] const char *MountDataSandbox(int DataFd);

} // namespace sandbox

#endif // TESTS_SUPPORT_DATA_SANDBOX_H
