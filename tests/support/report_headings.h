#ifndef TESTS_SUPPORT_REPORT_HEADINGS_H
#define TESTS_SUPPORT_REPORT_HEADINGS_H

// The two heading records of a report, each with its line feed: the
// headings of the figure table (report/lookup.h), then their dashes. The
// reports that the tests write by hand start with them.

#include "jobdata/records.h"
#include "report/lookup.h"

#include <string>

namespace report_headings {

inline std::string Of(jobdata::ReportKind Kind) {
  return jobdata::HeadingRecord(Kind) + "\n" + jobdata::DashesRecord(Kind) + "\n";
}

// The usage report's columns that the programs read, the name and the
// figures (the job writes LIMIT and UNIT after them): the reports the tests
// write for the programs have these.
inline std::string Usage() {
  std::string Names(report::UsageNameHeading);
  std::string Dashes(report::UsageNameHeading.size(), '-');
  for (const report::UsageMetric &Metric : report::UsageMetrics) {
    Names += ',';
    Names += Metric.Heading;
    Dashes += ',';
    Dashes.append(Metric.Heading.size(), '-');
  }
  return Names + "\n" + Dashes + "\n";
}
inline std::string Info() { return Of(jobdata::ReportKind::Info); }

} // namespace report_headings

#endif // TESTS_SUPPORT_REPORT_HEADINGS_H
