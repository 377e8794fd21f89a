#ifndef JOBDATA_STATE_H
#define JOBDATA_STATE_H

// The state report, databases.csv: each configured database's outcome and
// each of its pluggable databases' state, with the time each was last read
// carried from run to run.

#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

inline constexpr std::string_view StateHeading =
    "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON";

// One outcome of this run: a database (Container empty) or one of its
// containers, its state (OK, FAILED, SKIPPED, READ WRITE, MOUNTED, ...) and
// why. Repeat: the previous report's records of the database's containers
// stand again unchanged (a database that could not be read).
struct StateLine {
  std::string Database;
  std::string Container;
  std::string State;
  std::string Reason;
  bool Repeat = false;
};

// The report's text: its heading record, then a record for each line,
// sorted by database and container. Previous is the previous report (empty
// for none; a report that does not parse counts as none), written at the
// time Since; Start is this run's start. OK and READ WRITE were read now
// (LAST_SUCCESS Start, SINCE_SUCCESS 0); any other state keeps its last
// success, and SINCE_SUCCESS counts from it, or from when the job first saw
// it failing; a SKIPPED one's is 0.
[[nodiscard]] std::string StateReport(std::string_view Previous, long long Start, long long Since,
                                      const std::vector<StateLine> &Lines);

// Text as one line of printable ASCII, at most 200 characters: tabs and
// line ends become blanks, anything else outside ' ' to '~' is left out.
[[nodiscard]] std::string OneLine(std::string_view Text);

// Text between quotes, a quote doubled.
[[nodiscard]] std::string Quoted(std::string_view Text);

} // namespace jobdata

#endif // JOBDATA_STATE_H
