// Arbitrary bytes through the JSON string writer: the result must be one
// valid JSON string that decodes to the input with each undecodable byte as
// U+FFFD, and must hold no raw control character, '<', '>', '&', U+2028 or
// U+2029.

#include "report/json_text.h"
#include "tests/reference/reference_parser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char *>(Data), Size);
  std::string Json;
  report::AppendJsonString(Json, Text);
  const std::optional<std::string> Decoded = reference::DecodeJsonString(Json);
  if (!Decoded || *Decoded != reference::Sanitize(Text))
    __builtin_trap();
  for (const char Byte : Json)
    if (static_cast<unsigned char>(Byte) < 0x20 || Byte == '<' || Byte == '>' || Byte == '&')
      __builtin_trap();
  if (Json.find("\xE2\x80\xA8") != std::string::npos ||
      Json.find("\xE2\x80\xA9") != std::string::npos)
    __builtin_trap();
  return 0;
}
