#ifndef REPORT_LINE_ENDS_H
#define REPORT_LINE_ENDS_H

// The dialect's one rule for line ends, for every path that meets them: a
// line ends at an LF, or at a CR directly followed by an LF, the two
// counting as one line end. Any other CR is an ordinary character.

#include <cstddef>
#include <string_view>

namespace report {

// True when a line end starts at Offset of Bytes.
[[nodiscard]] inline bool LineEndAt(std::string_view Bytes, std::size_t Offset) {
  return Offset < Bytes.size() &&
         (Bytes[Offset] == '\n' ||
          (Bytes[Offset] == '\r' && Offset + 1 < Bytes.size() && Bytes[Offset + 1] == '\n'));
}

// Where the text of a line ends whose LF is at LineFeed and whose text
// starts at Start: at the CR of a CR LF, else at the LF.
[[nodiscard]] inline std::size_t LineTextEnd(const char *Bytes, std::size_t Start,
                                             std::size_t LineFeed) {
  return LineFeed > Start && Bytes[LineFeed - 1] == '\r' ? LineFeed - 1 : LineFeed;
}

} // namespace report

#endif // REPORT_LINE_ENDS_H
