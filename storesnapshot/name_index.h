#ifndef STORESNAPSHOT_NAME_INDEX_H
#define STORESNAPSHOT_NAME_INDEX_H

// The last data record of each distinct name of a report, in the order in
// which the names first appear: the answer of a lookup for every name at
// once, in one pass over the records.

#include "report/report_table.h"

#include <cstddef>
#include <vector>

namespace storesnapshot {

// The last record of each name of the data records of Table, from field
// NameField (which must be < Table.FieldCount()), the names compared byte
// for byte after TrimBlanks as the lookups compare them. Throws
// std::bad_alloc when memory is out.
[[nodiscard]] std::vector<std::size_t> LastRecordOfEachName(const report::ReportTable &Table,
                                                            std::size_t NameField);

} // namespace storesnapshot

#endif // STORESNAPSHOT_NAME_INDEX_H
