#ifndef TESTS_REFERENCE_COMPARE_H
#define TESTS_REFERENCE_COMPARE_H

// The production parser held to the reference on one input: the one
// comparison that the differential test and the parse fuzzer both make.

#include "report/kernels.h"

#include <string>
#include <string_view>

namespace reference {

// Empty when ParseReportWith(Bytes, Loop) gives what Parse(Bytes) gives: the
// same records and fields, or the same failure text, line and column.
// Otherwise a short account of the first difference.
[[nodiscard]] std::string DifferenceFromReference(std::string_view Bytes, report::Kernel Loop);

} // namespace reference

#endif // TESTS_REFERENCE_COMPARE_H
