#include "report/field_scan.h"

#include "report/internal/utf8.h"
#include "report/line_ends.h"

namespace report {

bool DecodeField(std::string_view Raw, bool Quoted, std::string &Text) {
  Text.clear();
  bool Changed = false;
  for (std::size_t I = 0; I < Raw.size();) {
    const char Byte = Raw[I];
    if (Quoted && Byte == '"') { // the first of a doubled quote
      Text += '"';
      I += 2;
      Changed = true;
    } else if (Quoted && Byte == '\r' && LineEndAt(Raw, I)) {
      Text += '\n';
      I += 2;
      Changed = true;
    } else if (static_cast<unsigned char>(Byte) < 0x80) {
      Text += Byte;
      ++I;
    } else if (const std::size_t Length = WellFormedLength(Raw.substr(I)); Length != 0) {
      Text.append(Raw.substr(I, Length));
      I += Length;
    } else {
      Text += ReplacementCharacter;
      ++I;
      Changed = true;
    }
  }
  return Changed;
}

} // namespace report
