// Arbitrary bytes as a usage report and an info report, split where the
// first byte says: the snapshot document must read back and say for every
// name what storelist, storeusage and storedetail say on the same reports
// (tests/support/snapshot_property.h), or the run stops.

#include "tests/support/snapshot_property.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  const std::string_view Bytes(reinterpret_cast<const char *>(Data) + 1, Size - 1);
  const std::size_t Split = Bytes.size() * Data[0] / 256;
  const std::string Mismatch = snapshot_property::Mismatch(
      Bytes.substr(0, Split), Bytes.substr(Split), {"", "USERS", "A,B", "x"});
  if (!Mismatch.empty()) {
    std::fprintf(stderr, "mismatch: %s\n", Mismatch.c_str());
    __builtin_trap();
  }
  return 0;
}
