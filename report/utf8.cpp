#include "report/internal/utf8.h"

namespace report {

namespace {

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

bool InRange(unsigned char Byte, unsigned char Low, unsigned char High) {
  return Byte >= Low && Byte <= High;
}

} // namespace

std::size_t WellFormedLength(std::string_view Text) {
  const auto At = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = At(0);
  if (Lead < 0x80)
    return 1;
  if (InRange(Lead, 0xC2, 0xDF))
    return Text.size() >= 2 && IsContinuation(At(1)) ? 2 : 0;
  if (InRange(Lead, 0xE0, 0xEF)) {
    if (Text.size() < 3)
      return 0;
    // E0 needs A0.. to not be overlong; ED stops at 9F before the surrogates.
    const unsigned char Low = Lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char High = Lead == 0xED ? 0x9F : 0xBF;
    return InRange(At(1), Low, High) && IsContinuation(At(2)) ? 3 : 0;
  }
  if (InRange(Lead, 0xF0, 0xF4)) {
    if (Text.size() < 4)
      return 0;
    // F0 needs 90.. to not be overlong; F4 stops at 8F, below U+110000.
    const unsigned char Low = Lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char High = Lead == 0xF4 ? 0x8F : 0xBF;
    return InRange(At(1), Low, High) && IsContinuation(At(2)) && IsContinuation(At(3)) ? 4 : 0;
  }
  return 0; // a stray continuation byte, C0, C1 or F5..FF
}

std::size_t CountCharacters(std::string_view Text) {
  std::size_t Count = 0;
  while (!Text.empty()) {
    const std::size_t Length = WellFormedLength(Text);
    Text.remove_prefix(Length == 0 ? 1 : Length);
    ++Count;
  }
  return Count;
}

} // namespace report
