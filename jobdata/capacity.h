#ifndef JOBDATA_CAPACITY_H
#define JOBDATA_CAPACITY_H

// TOTAL capped by what the storage really allows, once for each database
// over all its containers, by the storage library (storage/storage.h: what
// it verifies, how it tells storage units apart, how it bounds its looks).
// The job reads each container's storage records (spooled by storage.sql
// and files.sql) as it reads its usage records; once every container of
// the database is read, CapRecords gives each usage record the TOTAL of
// the limit that binds it, FREE and PCTFREE following from it, and after
// them that limit and its storage unit (the report's LIMIT and UNIT).

#include "storage/storage.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

// One container's storage spool, read. Failed with Reason: the spool is cut
// short or a record is out of shape (the container then keeps its last good
// records). Told: the query failed (a view not granted), said once for the
// container; its records are not capped and the container is read.
struct StorageSpool {
  bool Failed = false;
  std::string Reason;
  std::string Told;
  storage::ContainerRecords Records;
};
[[nodiscard]] StorageSpool ReadStorageSpool(std::string_view Spool);

// The setting TOTAL_LIMIT: storage or maxbytes, or why neither.
[[nodiscard]] std::expected<storage::Setting, std::string> TotalLimit(std::string_view Text);

// The host name of the instance the database's session ran on: the
// HOST_NAME of instances.txt on the line of session.txt's INSTANCE_NAME;
// none where either file is not whole, holds an error, or does not name it.
[[nodiscard]] std::optional<std::string> SessionHost(std::string_view Session,
                                                     std::string_view Instances);

// When the looks at one database's storage must end: an even share of what
// is left until End among the Left databases still to cap (this one
// counted), never before Now.
[[nodiscard]] std::chrono::steady_clock::time_point
ShareOf(std::chrono::steady_clock::time_point Now, std::chrono::steady_clock::time_point End,
        std::size_t Left);

// What CapRecords is given besides the records.
struct CapInput {
  std::vector<storage::ContainerRecords> Containers; // of every container read
  storage::Setting Limit = storage::Setting::Storage;
  std::optional<std::string> HostName;
  std::chrono::steady_clock::time_point Deadline;
};

// Caps each usage record of one database (checked, of the report's shape,
// every container's) in Records; returns what the storage library found:
// its units, its state for the state report, its messages (each once).
[[nodiscard]] storage::DatabaseStorage CapRecords(std::vector<std::string> &Records,
                                                  const CapInput &Input);

// FREE / TOTAL * 100 rounded half up to two decimals, as ROUND does in the
// SQL, "100.00" for a TOTAL of 0.
[[nodiscard]] std::string PercentFree(unsigned long long Free, unsigned long long Total);

} // namespace jobdata

#endif // JOBDATA_CAPACITY_H
