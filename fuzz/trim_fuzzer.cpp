// Arbitrary bytes through TrimBlanks and the plain reference trim: the same
// bytes of the same text.

#include "report/trim_blanks.h"
#include "tests/reference/reference_parser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char *>(Data), Size);
  const std::string_view Trimmed = report::TrimBlanks(Text);
  const std::string_view Expected = reference::Trim(Text);
  if (Trimmed.data() != Expected.data() || Trimmed.size() != Expected.size())
    __builtin_trap();
  return 0;
}
