// Arbitrary bytes through the production parser, with each block loop this
// processor can run, and through the reference parser: the same table or the
// same failure text, line and column, or the run stops. A table that loads
// also gives the same discovery document through every quick path of
// storelist as through the full path.

#include "report/report_table.h"
#include "storelist/discovery.h"
#include "tests/reference/compare.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

[[noreturn]] void Mismatch(std::string_view Bytes, const std::string &What) {
  std::fprintf(stderr, "mismatch (%s) on %zu bytes\n", What.c_str(), Bytes.size());
  __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char *>(Data), Size);
  for (const report::Kernel Loop : report::SupportedKernels()) {
    const std::string Difference = reference::DifferenceFromReference(Bytes, Loop);
    if (!Difference.empty())
      Mismatch(Bytes, Difference);
    const auto Table = report::ParseReportWith(Bytes, Loop);
    if (!Table)
      continue;
    const storelist::Serverslice Slice = storelist::ServersOf(*Table);
    const auto Full = storelist::EncodeServersliceWith(Slice, report::Kernel::Portable);
    for (const report::Kernel Path : report::SupportedKernels()) {
      const auto Quick = storelist::EncodeServersliceWith(Slice, Path);
      if (!Full || !Quick || Quick->Text() != Full->Text())
        Mismatch(Bytes, "discovery document");
    }
  }
  return 0;
}
