#ifndef JOBDATA_RECORDS_H
#define JOBDATA_RECORDS_H

// The records of the two reports as the job's SQL spools them and as the job
// writes them: their heading records and shape, both derived from the
// report library's description of each report (report/lookup.h), the name
// of a record, and the check of one spool of them.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

enum class ReportKind { Usage, Info };

// "usage" or "info", as the job's messages name each report.
[[nodiscard]] std::string_view KindWord(ReportKind Kind);

// The two heading records of a report, without their line feeds: the
// columns' headings, then as many dashes as each heading has characters.
[[nodiscard]] std::string HeadingRecord(ReportKind Kind);
[[nodiscard]] std::string DashesRecord(ReportKind Kind);

// The columns of both reports, one a line, for the scripts and tests that
// write or read reports outside this code (reportjob columns):
//   REPORT FIELD HEADING ROLE [WORD FORM]
// REPORT is "usage" or "info", FIELD the column's field from 0, ROLE "name"
// (the tablespace's name), "figure" (a row of report::UsageMetrics, with
// its metric word and its form, "bytes" or "percent"), "limit" (LIMIT and
// UNIT, which the job writes after the figures and the programs do not
// read), "value" (what storedetail prints) or "other"; single blanks
// between them.
[[nodiscard]] std::string ColumnsText();

// Whether Line is a data record of the report's shape: a usage record is a
// quoted name and its figures, each in its form (FigureForm); an info record
// the quoted contents (capital letters and blanks), the quoted name and the
// quoted status (capital letters and blanks).
// After its figures a usage record holds the quoted word of the limit that
// binds its TOTAL (storage::BindingWord) and the quoted storage unit (any
// text, empty but where the limit is "storage").
// A record carried over from a report of an older shape may have a figure
// or its limit empty (EmptyFigures): its column was not in that report.
[[nodiscard]] bool OfShape(ReportKind Kind, std::string_view Line, bool EmptyFigures = false);

// Whether Line is a data record as the job's SQL spools it: a usage record
// without the limit and unit, which the job adds when it caps TOTAL.
[[nodiscard]] bool OfSpooledShape(ReportKind Kind, std::string_view Line);

// The name of a record of the report's shape, as it stands between its
// quotes (a quote doubled).
[[nodiscard]] std::string_view QuotedName(ReportKind Kind, std::string_view Line);

// A quoted field at the start of Text ("..." with "" for a quote): its
// length with both quotes, or 0 when Text does not start with one.
[[nodiscard]] std::size_t QuotedLength(std::string_view Text);

// An error line of Oracle, SQL*Plus or Oracle Net (ORA-00942:, SP2-0734:,
// TNS-12154:) as the spools and SQL*Plus's output hold them.
[[nodiscard]] bool IsErrorLine(std::string_view Line);

// The lines of Text, each without its line feed; a last line without one
// counts too.
[[nodiscard]] std::vector<std::string_view> LinesOf(std::string_view Text);

// Whether Text is a whole spool: not empty, its last line "END OF REPORT"
// ended by a line feed.
[[nodiscard]] bool WholeSpool(std::string_view Text);

// The check of one container's spool of a report's records. Failed says
// that its records cannot be used, and Reason why; CutShort is the reason
// of a spool that is not whole (the caller names its cause where it knows
// it). Records holds the data records otherwise.
struct SpoolCheck {
  bool Failed = false;
  bool CutShort = false;
  std::string Reason;
  std::vector<std::string> Records;
};
[[nodiscard]] SpoolCheck CheckSpool(ReportKind Kind, std::string_view Text);

// The data records of the report in place, Bytes, in the report's shape
// now. A report of the same heading gives its lines as they stand; one of an
// older shape (an upgrade added, moved or removed a column) is parsed by the
// report library and each record written again, each field taken from the
// column of the same heading, a column the old report lacks left empty.
// Failed, with Reason, when the report does not parse or has no name
// column; an empty Bytes gives no record.
struct Carried {
  bool Failed = false;
  bool Reshaped = false;
  std::string Reason;
  std::vector<std::string> Records;
};
[[nodiscard]] Carried CarryRecords(ReportKind Kind, std::string_view Bytes);

// The SQL marks a record whose name holds a line break (shown as a blank)
// with this word before it.
inline constexpr std::string_view LineBreakMark = "LINE BREAK ";

} // namespace jobdata

#endif // JOBDATA_RECORDS_H
