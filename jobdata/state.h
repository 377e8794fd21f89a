#ifndef JOBDATA_STATE_H
#define JOBDATA_STATE_H

// The state report, databases.csv: each configured database's outcome and
// each of its pluggable databases' state, with the time each was last read
// carried from run to run.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

// The report's columns. The first six are those of its first shape, which
// a previous report may still have (its records are carried over, the
// later columns empty). ROLE: the database's role (PRIMARY, PHYSICAL
// STANDBY, ...) as last read, carried while it cannot be read. SINCE_STATE:
// seconds since the record's STATE took its value (a standby: since it
// was first skipped). INSTANCE: the instance the job read through. MODES:
// a pluggable database's mode on each instance ("ORCL1=READ WRITE
// ORCL2=MOUNTED"). PDB_STATUS: its status as DBA_PDBS gives it (NORMAL,
// NEW, UNPLUGGED, REFRESHING, ...). REPORTS: YES when this node answers
// for the record's problems, NO when another instance's node does (RAC:
// every node publishes every pluggable database, one reports it).
inline constexpr std::string_view StateHeading =
    "DATABASE,CONTAINER,STATE,SINCE_SUCCESS,LAST_SUCCESS,REASON,ROLE,SINCE_STATE,INSTANCE,MODES,"
    "PDB_STATUS,REPORTS";
inline constexpr std::size_t StateFirstFields = 6;
inline constexpr std::size_t StateFields = 12;
static_assert(std::count(StateHeading.begin(), StateHeading.end(), ',') + 1 == StateFields);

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
  std::string Role{}; // empty: the last one known stays
  std::string Instance{};
  std::string Modes{};
  std::string PdbStatus{};
  bool Reports = true;
};

// Each database's role as the previous report last knew it.
[[nodiscard]] std::map<std::string, std::string> RememberedRoles(std::string_view Previous);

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
