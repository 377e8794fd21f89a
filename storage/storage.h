#ifndef STORAGE_STORAGE_H
#define STORAGE_STORAGE_H

// The storage under a database's autoextending files, as units of their
// own, and each tablespace's TOTAL capped by the one limit that binds it.
//
// The report job spools, per container, the records of storage.sql (F: an
// autoextending file, P: the PDB's room under MAX_PDB_STORAGE, A: an ASM
// disk group) and the usage records (name, used, free, total). For one
// database, CapDatabase takes the records of all its containers at once and
// returns:
//   - each usage record with TOTAL lowered to what the storage allows, and
//     the limit that binds it: the files' MAXBYTES, a storage unit (named),
//     or the PDB's MAX_PDB_STORAGE;
//   - the storage units under the autoextending files: a file system (once,
//     however many mounts, bind mounts, directories or symbolic links lead
//     to it), a pool that several file systems share, an ASM disk group;
//     each with its size, the bytes free to the database, what the files on
//     it can still grow and the tablespaces it caps;
//   - whether the storage was verified: a file is capped by a file system
//     only when the file itself is seen on this host (symbolic links
//     followed to where it really lies) and agrees with what the database
//     says of it (its size; the database's host name, when given);
//   - the messages of the run, each once for the database.
//
// Every look at the storage (stat, statfs, realpath) is made by child
// processes that hold no descriptor but their two pipes, within the deadline
// given: a file system that does not answer by then (a hard NFS mount whose
// server is gone) is "cannot examine" for this run, its child is killed and
// never waited for. The parent reads /proc/self/mountinfo itself (the
// kernel answers it without asking any file system). The looks fork: call
// CapDatabase from a single-threaded program.
//
// How units are told apart, from what the kernel reports:
//   - one file system: the device (major:minor) of the mount under the
//     file's real path in /proc/self/mountinfo; bind mounts and btrfs
//     subvolumes of one file system share it;
//   - an overlay: the file system that holds its upper directory
//     (upperdir= of its mount), so overlays whose upper directories share
//     one file system are one unit; where upperdir= is a relative path (the
//     kernel shows it as the mounter gave it), overlays that report one
//     size are taken for one pool;
//   - ZFS datasets of one pool: the pool, the mount source up to its first
//     '/';
//   - network file systems (nfs, nfs4, cifs, smb3, ceph, glusterfs, 9p) of
//     one server whose statfs reports the same size in bytes: one volume's
//     exports, as far as the kernel lets a client tell.
// A unit of several file systems is a pool: its room is the smallest any of
// them reports (a dataset's quota or a reservation may leave one less than
// the pool), never their sum.
//
// Nothing here throws; bad records are failures returned as values.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// F,NAME,BYTES,MOST,PATH: an autoextending file that can still grow.
struct FileRecord {
  std::string Tablespace; // the reported name, unquoted
  std::uint64_t Bytes = 0;
  std::uint64_t MaxBytes = 0;
  std::string Path; // "+GROUP/..." in ASM
};

// P,NAME,ROOM: a tablespace of a PDB whose MAX_PDB_STORAGE is set.
struct PdbRecord {
  std::string Tablespace;
  std::uint64_t Room = 0;
};

// The redundancy of an ASM disk group, V$ASM_DISKGROUP_STAT.TYPE.
enum class Redundancy { Unknown, Extern, Normal, High, Flex, Extend };

// A,ROOM,GROUP (what storage.sql spools today), or
// A,ROOM,GROUP,TYPE,TOTAL_BYTES,FREE_BYTES,USABLE_BYTES with the group's
// redundancy and its TOTAL_MB, FREE_MB and USABLE_FILE_MB in bytes
// (USABLE_BYTES as the view says it, below 0 too).
struct DiskGroupRecord {
  std::string Name; // without the '+'
  std::uint64_t Room = 0;
  Redundancy Type = Redundancy::Unknown;
  std::optional<std::uint64_t> TotalBytes;
  std::optional<std::uint64_t> FreeBytes;
  std::optional<std::int64_t> UsableBytes;
};

// The storage records of one container.
struct ContainerRecords {
  std::vector<FileRecord> Files;
  std::vector<PdbRecord> Pdbs;
  std::vector<DiskGroupRecord> DiskGroups;
};

// Why a spool was not read: the line (from 1) and what is wrong with it.
struct SpoolFailure {
  std::size_t Line = 0;
  std::string Reason;
};

// The records of a spool of storage.sql, ending in the line "END OF
// REPORT"; or the first fault: a spool cut short, a record not of its
// shape. Lines of an error of the query (ORA-, SP2-, TNS-) are a failure
// with Line 0 whose Reason holds them, so that the job can tell "not capped
// by the storage" from a spool out of shape.
[[nodiscard]] std::expected<ContainerRecords, SpoolFailure> ParseSpool(std::string_view Spool);

// One usage record: the fields the programs read, in bytes.
struct Usage {
  std::string Name;
  std::uint64_t Used = 0;
  std::uint64_t Free = 0;
  std::uint64_t Total = 0;
};

// TOTAL_LIMIT: storage caps TOTAL; maxbytes keeps the files' MAXBYTES and
// looks at nothing.
enum class Setting { Storage, MaxBytes };

// What one database gives.
struct DatabaseInput {
  std::vector<ContainerRecords> Containers;
  std::vector<Usage> Usages; // of every container, as the job holds them
  Setting Limit = Setting::Storage;
  // The database's host name (V$INSTANCE.HOST_NAME) when the job has it:
  // a name that is not this host's means no file is looked at.
  std::optional<std::string> HostName;
  // Every look at the storage ends by then.
  std::chrono::steady_clock::time_point Deadline;
};

// The limit that gives a tablespace its TOTAL.
enum class Binding {
  MaxBytes,  // its files' MAXBYTES (and the size of those that cannot grow)
  Storage,   // a storage unit: CappedUsage::Unit names it
  PdbStorage // its PDB's MAX_PDB_STORAGE
};

// The word of a binding in the reports: "maxbytes", "storage", "pdb".
[[nodiscard]] std::string_view BindingWord(Binding Limit);

struct CappedUsage {
  std::string Name;
  std::uint64_t Used = 0;
  std::uint64_t Free = 0; // Total - Used
  std::uint64_t Total = 0;
  Binding Limit = Binding::MaxBytes;
  std::string Unit; // the unit's Id where Limit is Storage, else empty
};

enum class UnitKind {
  FileSystem, // one file system
  Pool,       // several file systems that share their room
  DiskGroup   // an ASM disk group
};

// The word of a kind in the reports: "filesystem", "pool", "diskgroup".
[[nodiscard]] std::string_view UnitKindWord(UnitKind Kind);

enum class UnitState {
  Ok,
  CannotExamine, // no answer within the deadline, or an error: not capping
  NotShown,      // a disk group V$ASM_DISKGROUP_STAT does not show: not capping
  NoUsableSpace  // a disk group's USABLE_FILE_MB at or below 0
};

// The word of a state in the reports: "ok", "cannot examine", "not shown",
// "no usable space".
[[nodiscard]] std::string_view UnitStateWord(UnitState State);

struct Unit {
  // Stable across runs and reboots: a file system's or pool's mount point
  // (for an overlay, that of the file system under its upper directory;
  // for a pool, the first of its mount points in byte order), "zfs:POOL"
  // for ZFS, "+NAME" for a disk group.
  std::string Id;
  UnitKind Kind = UnitKind::FileSystem;
  UnitState State = UnitState::Ok;
  std::uint64_t Size = 0;               // 0 where unknown (a disk group's A,ROOM,GROUP)
  std::uint64_t FreeToDatabase = 0;     // statfs f_bavail; a disk group's room
  std::uint64_t CanStillGrow = 0;       // the database's files on it: sum of MAXBYTES - BYTES
  std::vector<std::string> Tablespaces; // with an autoextending file on it, sorted
  std::vector<std::string> Caps;        // those whose TOTAL it lowers, sorted
};

enum class Verification {
  NotLooked,   // TOTAL_LIMIT=maxbytes, or no autoextending file outside ASM
  Verified,    // every file outside ASM seen here and agreeing
  NotVerified, // FilesNotOnHost files not seen here, or not agreeing
  NotExamined, // every file seen agreed, but FilesNotExamined did not answer
};

struct DatabaseStorage {
  std::vector<CappedUsage> Usages; // in the order of DatabaseInput::Usages
  std::vector<Unit> Units;         // by Id, byte by byte ("+GROUP" first)
  Verification Verified = Verification::NotLooked;
  std::size_t FilesNotOnHost = 0; // distinct paths
  std::size_t FilesNotExamined = 0;
  // For the state report, empty where all is well: "storage not verified:
  // N files not on this host", "storage not examined: N files did not
  // answer", or both joined by "; ".
  std::string State;
  std::vector<std::string> Messages; // each once, in the order first found
};

// The storage of one database and its capped figures. A usage record
// without F or P records keeps its figures (Binding MaxBytes).
[[nodiscard]] DatabaseStorage CapDatabase(const DatabaseInput &Input);

// The storage report, /tmp/oracle/storage.csv: one heading record, then
// one record a unit, each database's units in the order of
// DatabaseStorage::Units. Text fields quoted with quotes doubled, numbers
// plain; TABLESPACES the names the unit caps, joined by ", " (for a reader,
// not to be split).
inline constexpr std::string_view StorageHeading =
    "DATABASE,UNIT,KIND,SIZE,FREE,CAN_GROW,TABLESPACES,STATE";

// The records of one database's units for the storage report, each ending
// in LF.
[[nodiscard]] std::string StorageRecords(std::string_view Database, const DatabaseStorage &Storage);

// --- The parts of CapDatabase, for tests and the benchmark. ---

// What one look at a file found.
struct FileLook {
  enum class Outcome { Seen, Absent, Failed, NoAnswer } Result = Outcome::NoAnswer;
  int Error = 0;            // errno where Failed or Absent
  bool RegularFile = false; // stat() after the links
  std::uint64_t Size = 0;   // st_size
  std::uint64_t Device = 0; // st_dev
  std::uint64_t Avail = 0;  // f_bavail * f_frsize
  std::uint64_t Blocks = 0; // f_blocks * f_frsize
  std::uint64_t FsId = 0;   // f_fsid
  std::string RealPath;     // where the file really lies
};

// Looks at each path in child processes until Deadline: the paths are
// grouped by the mount point (of MountPoints) that is the longest prefix
// of their text; one worker takes the groups one by one, and another is
// started while every worker has been busy on one group for 100 ms (a
// mount that does not answer keeps its worker), Parallel at most. A path
// not answered by the deadline has Outcome NoAnswer. Never blocks past
// Deadline; SIGPIPE is ignored while it runs.
[[nodiscard]] std::vector<FileLook> LookAt(const std::vector<std::string> &Paths,
                                           const std::vector<std::string> &MountPoints,
                                           std::chrono::steady_clock::time_point Deadline,
                                           std::size_t Parallel = 16);

// One line of /proc/self/mountinfo.
struct Mount {
  unsigned Major = 0, Minor = 0;
  std::string Root;       // of the file system that the mount shows
  std::string MountPoint; // octal escapes undone
  std::string Type;       // "overlay", "fuse.x", ...
  std::string Source;
  std::string SuperOptions;
};

// The mounts of a mountinfo text, in its order (a later mount on the same
// point covers an earlier); lines out of shape are skipped.
[[nodiscard]] std::vector<Mount> ParseMountInfo(std::string_view Text);

// The mount under Path (an absolute real path): the last mount whose
// mount point is the longest prefix of it, or none.
[[nodiscard]] const Mount *MountOf(const std::vector<Mount> &Mounts, std::string_view Path);

// What a file system's room is shared with: equal keys, one unit.
// Statfs figures of the look decide between network volumes of one server.
[[nodiscard]] std::string PoolKey(const std::vector<Mount> &Mounts, const Mount &Where,
                                  const FileLook &Look);

// Whether the host name the database gives is this host's: equal without
// regard to case, or equal up to the first '.' where one of the two has no
// domain.
[[nodiscard]] bool SameHost(std::string_view Database, std::string_view Here);

// CapDatabase on looks already made (Looks[i] for the i-th distinct path
// outside ASM in the order they first appear in Input, as PathsToLook
// gives them), with the mounts given and this host's name.
[[nodiscard]] std::vector<std::string> PathsToLook(const DatabaseInput &Input);
[[nodiscard]] DatabaseStorage CapWithLooks(const DatabaseInput &Input,
                                           const std::vector<FileLook> &Looks,
                                           const std::vector<Mount> &Mounts,
                                           std::string_view ThisHost);

} // namespace storage

#endif // STORAGE_STORAGE_H
