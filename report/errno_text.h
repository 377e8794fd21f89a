#ifndef REPORT_ERRNO_TEXT_H
#define REPORT_ERRNO_TEXT_H

#include <string>

namespace report {

// The lower-case text of a Linux error number, such as "no such file or
// directory" for ENOENT. A number without a text of its own (0, 41, 58, a
// negative number, a number above 132) gives "errno " and the number in
// decimal, such as "errno 41".
[[nodiscard]] std::string ErrnoText(int Number);

} // namespace report

#endif // REPORT_ERRNO_TEXT_H
