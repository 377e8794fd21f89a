#ifndef REPORT_CONSOLE_H
#define REPORT_CONSOLE_H

// The one output line of a run. Every program writes exactly one line (the discovery program two
// after an encoding failure) and ends with exit status 0: a failure is told by the text of the line
// alone, never by the exit status or on standard error.

#include <initializer_list>
#include <string_view>

namespace report {

// Writes the operands to standard output joined by single blanks and ended by
// one line feed, in one write request. A partial write is continued and a
// write interrupted by a signal is repeated; any other failure ends the
// writing silently. The broken-pipe signal is ignored from the first call on,
// so a reader that has gone away cannot end the process.
void PrintLine(std::initializer_list<std::string_view> Operands);

} // namespace report

#endif // REPORT_CONSOLE_H
