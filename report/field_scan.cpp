#include "report/field_scan.h"

#include "report/internal/utf8.h"
#include "report/line_ends.h"

namespace report {

DecodedField DecodeField(std::string_view Raw, bool Quoted, char *Out, std::size_t Room) {
  DecodedField Text{0, false, false, true};
  const auto Append = [&](std::string_view Bytes) {
    if (Room - Text.Length < Bytes.size()) {
      Text.Fits = false;
      return false;
    }
    Bytes.copy(Out + Text.Length, Bytes.size());
    Text.Length += Bytes.size();
    return true;
  };
  for (std::size_t I = 0; I < Raw.size();) {
    const char Byte = Raw[I];
    bool Appended = false;
    if (Quoted && Byte == '"') { // the first of a doubled quote
      Appended = Append("\"");
      I += 2;
      Text.Changed = true;
    } else if (Quoted && Byte == '\r' && LineEndAt(Raw, I)) {
      Appended = Append("\n");
      I += 2;
      Text.Changed = true;
    } else if (static_cast<unsigned char>(Byte) < 0x80) {
      Appended = Append(Raw.substr(I, 1));
      ++I;
    } else if (const std::size_t Length = WellFormedLength(Raw.substr(I)); Length != 0) {
      Appended = Append(Raw.substr(I, Length));
      I += Length;
    } else {
      Appended = Append(ReplacementCharacter);
      ++I;
      Text.Changed = Text.Undecodable = true;
    }
    if (!Appended)
      break;
  }
  return Text;
}

} // namespace report
