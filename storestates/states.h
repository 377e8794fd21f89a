#ifndef STORESTATES_STATES_H
#define STORESTATES_STATES_H

// The states document: every record of the report job's state report,
// databases.csv, as one line of compact JSON, each record an object of its
// fields named by the heading record:
//
//   {"databases":[{"DATABASE":"ORCL","CONTAINER":"","STATE":"OK",
//     "SINCE_SUCCESS":"0","LAST_SUCCESS":"1765843200","REASON":""}]}
//
// Records in file order, fields as loaded (not trimmed), every value a
// string. The state report has one heading record and no dashes record.
//
// A report that cannot be used gives its failure line in "databases_error",
// written just before an empty list, as storesnapshot gives a report's:
//
//   {"databases_error":"Error: open /tmp/oracle/databases.csv: no such file
//     or directory","databases":[]}
//
// A report without a record past its heading is such a failure (the job
// writes one record for each database it is set to read, so an empty list
// would only say that every database was gone).

#include "report/json_text.h"
#include "report/report_table.h"

#include <cstddef>
#include <expected>
#include <string>

namespace storestates {

using LoadResult = std::expected<report::ReportTable, report::LoadFailure>;

// The storage document: every record of the storage report, storage.csv,
// in the same form under "storage", its failure in "storage_error"; a
// report of its heading alone is an empty list (no autoextending file, or
// TOTAL_LIMIT=maxbytes):
//
//   {"storage":[{"DATABASE":"ORCL","UNIT":"/u01","KIND":"filesystem",
//     "SIZE":"68719476736","FREE":"1073741824","CAN_GROW":"103079165952",
//     "TABLESPACES":"APP, IDX","STATE":"ok"}]}
//
// The limits document: each name of the usage report (trimmed, once, where
// it first appears) with the LIMIT of its last record, as loaded, or an
// empty text where the report has no such column (one the job wrote before
// it had one); a report that cannot be loaded gives its failure line under
// the key " error", as storesnapshot's parts do:
//
//   {"SYSTEM":"maxbytes","APP":"storage"}
//   {" error":"Error: open /tmp/oracle/storeusage.csv: no such file or directory"}

// The records before this one are the state report's heading.
inline constexpr std::size_t FirstStateRecord = 1;

// The document for the loaded state report at Path, or the reason it cannot
// be encoded (memory ran out).
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeStates(const LoadResult &States,
                                                                          const char *Path);
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeStorage(const LoadResult &Units,
                                                                           const char *Path);
[[nodiscard]] std::expected<report::TextBuffer, std::string> EncodeLimits(const LoadResult &Usage);

} // namespace storestates

#endif // STORESTATES_STATES_H
