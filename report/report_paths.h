#ifndef REPORT_REPORT_PATHS_H
#define REPORT_REPORT_PATHS_H

// The data directory and the reports in it. Nothing here is configurable.

#include <string>
#include <string_view>

namespace report {

inline constexpr std::string_view DataDirectory = "/tmp/oracle/";
inline constexpr const char *UsageReportPath = "/tmp/oracle/storeusage.csv";
inline constexpr const char *InfoReportPath = "/tmp/oracle/tablespace_info.csv";

// The path of a report named by its base name: the data directory, the name
// exactly as given and ".csv".
[[nodiscard]] inline std::string ReportPath(std::string_view Name) {
  std::string Path(DataDirectory);
  Path += Name;
  Path += ".csv";
  return Path;
}

} // namespace report

#endif // REPORT_REPORT_PATHS_H
