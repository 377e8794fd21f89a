#ifndef JOBDATA_CAPACITY_H
#define JOBDATA_CAPACITY_H

// TOTAL capped by what the storage really allows. Run for each container of
// each database, after its usage records are checked and before they join
// the others, with the storage records of the same session and container
// (spooled by storage.sql).
//
// A tablespace's TOTAL becomes the least of: its TOTAL as written (the
// files' MAXBYTES); its allocated bytes plus, for each file system or ASM
// disk group under its autoextending files, the room there (a file system's
// bytes free to unprivileged users, statvfs of the file's directory; the
// disk group's figure from V$ASM_DISKGROUP_STAT), but no more than those
// files can still grow there; its allocated bytes plus its PDB's room under
// MAX_PDB_STORAGE. Files of one tablespace on one file system (one device)
// share its room once; each tablespace sees the whole room, as if it alone
// grew. FREE and PCTFREE follow from the new TOTAL; the columns after them
// stay as they are.

#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

// What the cap did: Failed with Reason when the records cannot be capped as
// TOTAL_LIMIT asks (the container then keeps its last good records); Told,
// the things it could not look at (a directory that cannot be examined, a
// disk group that V$ASM_DISKGROUP_STAT does not show: those files are not
// capped; an error in the storage query: nothing is capped).
struct CapOutcome {
  bool Failed = false;
  std::string Reason;
  std::vector<std::string> Told;
};

// Caps the TOTAL of each usage record (checked, of the report's shape) in
// Records by the storage records StorageSpool (the whole spool, END OF
// REPORT line and all). TotalLimit is the setting TOTAL_LIMIT: "storage"
// caps, "maxbytes" leaves the records as they are; anything else fails.
[[nodiscard]] CapOutcome CapTotals(std::string_view StorageSpool, std::vector<std::string> &Records,
                                   std::string_view TotalLimit);

// FREE / TOTAL * 100 rounded half up to two decimals, as ROUND does in the
// SQL, "100.00" for a TOTAL of 0.
[[nodiscard]] std::string PercentFree(unsigned long long Free, unsigned long long Total);

} // namespace jobdata

#endif // JOBDATA_CAPACITY_H
