#ifndef JOBDATA_TOPOLOGY_H
#define JOBDATA_TOPOLOGY_H

// What the database says of itself, from the spools beside its records:
// its role when it is mounted (role.txt, read with an administrative
// login), the session's container and instance (session.txt), and each
// pluggable database's mode on each instance with the status DBA_PDBS
// gives (pdbs.txt). An error in one of these spools is told, not fatal.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace jobdata {

// The first Oracle or SQL*Plus error line in a spool, or empty.
[[nodiscard]] std::string SpoolError(std::string_view Text);

// Whether SQL*Plus's output says the database refused the login because it
// is mounted, not open (ORA-01033).
[[nodiscard]] bool MountedLogin(std::string_view Output);

// The role in database.txt (ROLE,OPEN_MODE), empty unless it is whole.
[[nodiscard]] std::string OpenRole(std::string_view Text);

// Whether the list of containers (containers.sql) was spooled whole: the
// containers it names may be read even though SQL*Plus ended early.
[[nodiscard]] bool PartlyRead(std::string_view List);

// A database's role and open mode (PRIMARY, PHYSICAL STANDBY, ...; MOUNTED,
// READ WRITE, ...), from role.txt or session.txt; Why says why it is not
// known (Role empty).
struct RoleRead {
  std::string Role;
  std::string OpenMode;
  std::string Instance;
  std::string Why;
};

// role.txt: DB_UNIQUE_NAME,DATABASE_ROLE,OPEN_MODE,INSTANCE_NAME,
// INSTANCE_STATUS then END OF REPORT. Absent is empty text.
[[nodiscard]] RoleRead ReadRole(std::string_view Text);

// How a database that refused the monitoring user as mounted (ORA-01033)
// ends: failed (the primary, as role.txt says or as last read), skipped (a
// standby, as role.txt says), or as the job's session said (its role not
// read now, and not the primary when last read: STANDBY_SIDS decides).
enum class MountedEnd { AsSaid, Failed, Skipped };
struct MountedOutcome {
  MountedEnd End = MountedEnd::AsSaid;
  std::string Reason;
  std::string Role; // the role it is published with
};

// From role.txt's text (empty when absent) and the role remembered from the
// state report (empty when none).
[[nodiscard]] MountedOutcome DecideMounted(std::string_view RoleText, std::string_view Remembered);

// session.txt: DB_UNIQUE_NAME,DATABASE_ROLE,OPEN_MODE,CDB,CON_NAME,
// INSTANCE_NAME. Note is what the state report says of the session (a
// login through one pluggable database's service), Error the spool's error.
struct SessionRead {
  RoleRead Role;
  std::string Container;
  bool Cdb = false;
  std::string Note;
  std::string Error;
};
[[nodiscard]] SessionRead ReadSession(std::string_view Text);

// One pluggable database's state as this node publishes it.
struct PdbState {
  std::string Name;
  std::string State; // READ WRITE, READ ONLY, MOUNTED, ..., or FAILED
  std::string Reason;
  std::string Modes;   // each instance's mode: "ORCL1=READ WRITE ORCL2=MOUNTED"
  std::string Status;  // DBA_PDBS.STATUS: NORMAL, NEW, UNPLUGGED, REFRESHING, ...
  bool Reports = true; // this node answers for its problems
  std::string Told;    // a line to tell (a pluggable database no node reads)
};

// The records of pdbs.txt (CON_ID,NAME,STATUS,INST_ID,INSTANCE_NAME,
// OPEN_MODE,RESTRICTED,LOCAL, then END OF REPORT): Whole false (and Why)
// when the spool is absent, cut short or holds an error.
struct PdbsRead {
  bool Whole = false;
  std::string Why;
  std::vector<PdbState> States;
};
// Present: the containers in this run's usage records; Failed: the
// containers whose records failed, and why.
[[nodiscard]] PdbsRead ReadPdbs(std::string_view Text, const std::set<std::string> &Present,
                                const std::map<std::string, std::string, std::less<>> &Failed);

} // namespace jobdata

#endif // JOBDATA_TOPOLOGY_H
