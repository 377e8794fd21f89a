#ifndef JOBDATA_RUN_H
#define JOBDATA_RUN_H

// What the job does with its databases' spools once every SQL*Plus has
// ended: each container's records checked and capped, the names checked
// over every database, a failed database or container keeping its last
// good records, both reports written whole and renamed into place
// together, and the state report written on every run.

#include <string>
#include <vector>

namespace jobdata {

// How a database's SQL*Plus ended, as the job found it.
enum class Session { Read, Failed, Skipped };

// One configured database: its SID, its qualifier ("-" for none), how its
// session ended and, unless it read, why.
struct Configured {
  std::string Sid;
  std::string Qualifier;
  Session Ended = Session::Failed;
  std::string Reason;
};

struct RunSettings {
  std::string Work;       // the run's directory: WORK/SID holds each database's spools
  std::string Data;       // where the reports are, /tmp/oracle
  long long Start = 0;    // the run's start, seconds since the epoch
  std::string TotalLimit; // TOTAL_LIMIT
  unsigned Mode = 0644;   // the reports' permissions
  long long End = 0;      // when the run must be over, seconds since the epoch (0: not given)
};

// Does it all; Told gets each line to tell (its control characters
// escaped). Returns the job's exit status: 0, or 1 when any database,
// container or write failed.
[[nodiscard]] int Publish(const RunSettings &Settings, const std::vector<Configured> &Databases,
                          std::vector<std::string> &Told);

} // namespace jobdata

#endif // JOBDATA_RUN_H
