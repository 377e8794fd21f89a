#ifndef STORESNAPSHOT_NAME_INDEX_H
#define STORESNAPSHOT_NAME_INDEX_H

// The distinct names of a report's data records, each with the last record
// that carries it, in the order in which the names first appear: the answer
// of a lookup for every name at once, in one pass over the records.

#include "report/report_table.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace storesnapshot {

struct NamedRecord {
  std::string_view Name; // the name field through TrimBlanks; points into the table
  std::size_t Record;    // the last data record that carries it
};

// The names of the data records of Table, from field NameField (which must
// be < Table.FieldCount()), compared byte for byte after TrimBlanks as the
// lookups compare them.
[[nodiscard]] std::vector<NamedRecord> LastRecordOfEachName(const report::ReportTable &Table,
                                                            std::size_t NameField);

} // namespace storesnapshot

#endif // STORESNAPSHOT_NAME_INDEX_H
