#ifndef TESTS_SUPPORT_REPORT_HEADINGS_H
#define TESTS_SUPPORT_REPORT_HEADINGS_H

// The two heading records of a report as the job writes them, each with its
// line feed: the headings of the figure table (report/lookup.h), then their
// dashes. The reports that the tests write by hand start with them.

#include "jobdata/records.h"

#include <string>

namespace report_headings {

inline std::string Of(jobdata::ReportKind Kind) {
  return jobdata::HeadingRecord(Kind) + "\n" + jobdata::DashesRecord(Kind) + "\n";
}

inline std::string Usage() { return Of(jobdata::ReportKind::Usage); }
inline std::string Info() { return Of(jobdata::ReportKind::Info); }

} // namespace report_headings

#endif // TESTS_SUPPORT_REPORT_HEADINGS_H
