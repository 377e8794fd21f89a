#ifndef REPORT_FAILURE_LINES_H
#define REPORT_FAILURE_LINES_H

// Every failure line that a program can write, in one place: the fixed texts
// that such a line starts with and the wording of each reason that follows
// them. A failure line is the programs' only way to tell a failure (they
// always exit 0), so these texts are a contract with every caller: change
// none of them lightly.

#include "report/report_table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

// The fixed texts that start a failure line (LabelOf gives each kind's).
inline constexpr std::string_view ErrorLabel = "Error:";               // a report that is unusable
inline constexpr std::string_view ArgumentsLabel = "Error!";           // a command line too short
inline constexpr std::string_view OpenLabel = "Open csv files error:"; // a report not opened
inline constexpr std::string_view JsonLabel = "json err:";             // a document not encoded

// The failures a program tells, one for each fixed text that starts a line.
enum class FailureKind {
  Arguments,  // "Error!" alone: a command line too short
  Unusable,   // "Error:" and the reason: a report that cannot be read or used
  NotOpened,  // "Open csv files error:" and the reason: reportcell's report not opened
  NotEncoded, // "json err:" and the reason: a document not encoded
};

// A failure as a program tells it: its kind and the reason that follows the
// fixed text, empty for Arguments.
struct Failure {
  FailureKind Kind;
  std::string Reason;
};

// The fixed text that starts the line of a kind.
[[nodiscard]] std::string_view LabelOf(FailureKind Kind);

// How a program tells a load failure: Unusable whatever its kind, or, as
// reportcell does, an open failure as NotOpened.
enum class OpenFailureTold { AsUnusable, AsNotOpened };
[[nodiscard]] Failure FailureOf(const LoadFailure &Load,
                                OpenFailureTold Told = OpenFailureTold::AsUnusable);

// The line of a failure, less its line feed: "Error: REASON", or "Error!".
[[nodiscard]] std::string FailureLine(const Failure &Told);

// Writes the line of a failure as the run's output line (PrintLine).
void PrintFailure(const Failure &Told);

// "open PATH: no such file or directory", "read PATH: is a directory" and
// the like: a report that could not be opened or read, with the system's
// lower-case text for the error number (ErrnoText).
[[nodiscard]] std::string SystemFailureReason(LoadFailureKind Kind, std::string_view Path,
                                              int Number);

// A report that the system would open but that is not trusted as the job's:
// the data directory or the report is not as the job leaves them, and so
// may be another user's making.
enum class RefusedReport {
  DirectoryLink,     // the directory is a symbolic link
  DirectoryWritable, // group or others may write in the directory, which is not sticky
  ParentWritable,    // group or others may write in the directory's parent, not sticky
  Link,              // the report is a symbolic link
  OtherOwner,        // the report's owner is not the directory's
  NotRegular,        // a FIFO, a device or a socket
  TooLarge,          // larger than MaxReportBytes
};

// Whether a refusal is told as an open failure or, like a directory in place
// of a report, as a read failure.
[[nodiscard]] LoadFailureKind RefusedReportKind(RefusedReport Why);

// "open /tmp/oracle/storeusage.csv: is a symbolic link", "open /tmp/oracle:
// writable by group or others and not sticky", "open /tmp/oracle: its parent
// /tmp is writable by group or others and not sticky", "read PATH: not a
// regular file" and the like; Path is the report's.
[[nodiscard]] std::string RefusedReportReason(RefusedReport Why, std::string_view Path);

// The text of a parse failure, such as `bare " in non-quoted-field`.
[[nodiscard]] std::string_view ParseErrorText(ParseErrorKind Kind);

// "line L, column C: TEXT", the failure reason of a parse failure.
[[nodiscard]] std::string FormatParseError(const ParseError &Error);

// "PATH: WHAT needs N fields per record, the report has M": the reason given
// when a report has too few fields for a query.
[[nodiscard]] std::string NarrowReportReason(std::string_view Path, std::string_view What,
                                             std::size_t Needed, std::size_t Has);

// `report name "NAME" holds "/"`: a report name that could lead out of the
// data directory.
[[nodiscard]] std::string SlashInReportNameReason(std::string_view Name);

// `PATH: "NAME" stands for names that differ in bytes that are not UTF-8`:
// a name that several records spell differently in the file, each byte that
// does not decode read as U+FFFD (report/merged_names.h).
[[nodiscard]] std::string MergedNameReason(std::string_view Path, std::string_view Name);

// "PATH: no data record, the report has N records".
[[nodiscard]] std::string NoDataRecordReason(std::string_view Path, std::size_t Records);

// The reason when a document does not fit in memory.
inline constexpr std::string_view OutOfMemoryReason = "cannot allocate memory";

} // namespace report

#endif // REPORT_FAILURE_LINES_H
