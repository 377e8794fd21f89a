#ifndef JOBDATA_NAMES_H
#define JOBDATA_NAMES_H

// The name check over every database's records at once. The programs
// compare names once the 25 white space characters at their ends are
// trimmed (report::TrimBlanks) and read bytes that do not decode as U+FFFD,
// so two records could stand for one tablespace; those are left out of both
// reports and told, and the others are written.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

// One database's usage records (checked, of the report's shape) and its
// qualifier, "-" for none.
struct NamedRecords {
  std::string_view Qualifier;
  const std::vector<std::string> *Usage = nullptr;
};

// A tablespace left out: the database (its index), the name as quoted in the
// report (a quote doubled) and why, the words that follow "its name".
struct LeftOut {
  std::size_t Database = 0;
  std::string Name;
  std::string Why;
};

inline constexpr std::string_view TwinWhy =
    ", trimmed of white space at its ends, is another tablespace's";
inline constexpr std::string_view NotUtf8Why = " is not valid UTF-8";

// The names left out, database by database in record order: a name that
// is not valid UTF-8; in a database without a qualifier, a name that,
// trimmed, takes the form of another database's names (QUALIFIER:...);
// and, over all databases, a name that, trimmed, is another's, unless it
// needs no trimming and the others do.
[[nodiscard]] std::vector<LeftOut> ScreenNames(const std::vector<NamedRecords> &Databases);

// Whether Text is well-formed UTF-8.
[[nodiscard]] bool ValidUtf8(std::string_view Text);

// Text with its control characters (U+0000 to U+001F but the tab, U+007F,
// and the C1 controls U+0080 to U+009F) written as \xHH, each byte of them,
// and bytes that do not decode as \xHH too: for a line on a terminal, in
// cron's mail or in the journal.
[[nodiscard]] std::string Escaped(std::string_view Text);

} // namespace jobdata

#endif // JOBDATA_NAMES_H
