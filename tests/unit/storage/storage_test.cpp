// The storage model on records and looks given by hand: the spool's
// shapes, mountinfo, how units are told apart, which limit binds, and what
// is verified. The same model on real file systems: mounted_test.cpp.
#include "storage/storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using storage::Binding;
using storage::CapWithLooks;
using storage::DatabaseInput;
using storage::FileLook;
using storage::UnitKind;
using storage::UnitState;
using storage::Verification;

constexpr std::uint64_t M = 1048576;
constexpr std::uint64_t G = 1024 * M;
// MAXBYTES of a smallfile file of 8 KB blocks, MAXSIZE UNLIMITED.
constexpr std::uint64_t G32 = 34359721984;

TEST(ParseSpool, ReadsEachKind) {
  const auto Records =
      storage::ParseSpool("A,0,FRA\n"
                          "A,1073741824,DATA,NORMAL,4294967296,2147483648,-52428800\n"
                          "F,\"PDB1:APP\"\"S\",8388608,34359721984,/u01/app, 1.dbf\n"
                          "F,\"SALES\",1073741824,34359721984,+DATA/orcl/sales.dbf\n"
                          "P,\"PDB1:APP\"\"S\",10737418240\n"
                          "END OF REPORT\n");
  ASSERT_TRUE(Records.has_value()) << Records.error().Reason;
  ASSERT_EQ(Records->Files.size(), 2U);
  EXPECT_EQ(Records->Files[0].Tablespace, "PDB1:APP\"S");
  EXPECT_EQ(Records->Files[0].Bytes, 8 * M);
  EXPECT_EQ(Records->Files[0].MaxBytes, G32);
  EXPECT_EQ(Records->Files[0].Path, "/u01/app, 1.dbf");
  ASSERT_EQ(Records->Pdbs.size(), 1U);
  EXPECT_EQ(Records->Pdbs[0].Room, 10 * G);
  ASSERT_EQ(Records->DiskGroups.size(), 2U);
  EXPECT_EQ(Records->DiskGroups[0].Name, "FRA");
  EXPECT_FALSE(Records->DiskGroups[0].UsableBytes.has_value());
  EXPECT_EQ(Records->DiskGroups[1].Type, storage::Redundancy::Normal);
  EXPECT_EQ(Records->DiskGroups[1].TotalBytes, 4 * G);
  EXPECT_EQ(Records->DiskGroups[1].FreeBytes, 2 * G);
  EXPECT_EQ(Records->DiskGroups[1].UsableBytes, -50 * static_cast<std::int64_t>(M));
  EXPECT_TRUE(storage::ParseSpool("END OF REPORT\n").has_value());
}

struct BadSpool {
  std::string_view Name, Spool;
  std::size_t Line;
  std::string_view Reason;
};
constexpr BadSpool BadSpools[] = {
    {"cut short", "F,\"A\",1,2,/a\n", 0,
     "the storage records are cut short (no END OF REPORT line at their end)"},
    {"no line end", "END OF REPORT", 0,
     "the storage records are cut short (no END OF REPORT line at their end)"},
    {"an error of the query", "ORA-00942: table or view does not exist\nEND OF REPORT\n", 0,
     "ORA-00942: table or view does not exist "},
    {"F without a path", "F,\"A\",1,2,\nEND OF REPORT\n", 1,
     "storage record 1 is not F,NAME,BYTES,MOST,PATH: F,\"A\",1,2,"},
    {"F unquoted", "A,1,DATA\nF,A,1,2,/a\nEND OF REPORT\n", 2,
     "storage record 2 is not F,NAME,BYTES,MOST,PATH: F,A,1,2,/a"},
    {"P negative", "P,\"A\",-1\nEND OF REPORT\n", 1,
     "storage record 1 is not P,NAME,ROOM: P,\"A\",-1"},
    {"A of an unknown type", "A,1,DATA,MIRROR,1,1,1\nEND OF REPORT\n", 1,
     "storage record 1 is not A,ROOM,GROUP,TYPE,TOTAL_BYTES,FREE_BYTES,USABLE_BYTES: "
     "A,1,DATA,MIRROR,1,1,1"},
    {"another kind", "X,1\nEND OF REPORT\n", 1, "storage record 1 is not an F, P or A record: X,1"},
};

TEST(ParseSpool, NamesTheFirstFault) {
  for (const BadSpool &Case : BadSpools) {
    SCOPED_TRACE(Case.Name);
    const auto Records = storage::ParseSpool(Case.Spool);
    ASSERT_FALSE(Records.has_value());
    EXPECT_EQ(Records.error().Line, Case.Line);
    EXPECT_EQ(Records.error().Reason, Case.Reason);
  }
}

// A machine's mounts: two plain file systems, a bind mount of a folder of
// the first, a tmpfs holding two overlays' upper directories, btrfs
// subvolumes, ZFS datasets, NFS exports of one server and of another.
constexpr std::string_view MountInfo =
    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "30 22 8:17 / /u01 rw - xfs /dev/sdb1 rw\n"
    "31 22 8:17 /oradata /u01\\040bind rw shared:1 - xfs /dev/sdb1 rw\n"
    "40 22 0:42 / /pool rw - tmpfs tmpfs rw\n"
    "41 22 0:43 / /ov1 rw - overlay overlay rw,lowerdir=/l,upperdir=/pool/u1,workdir=/pool/w1\n"
    "42 22 0:44 / /ov2 rw - overlay overlay rw,lowerdir=/l,upperdir=/pool/u2,workdir=/pool/w2\n"
    "43 22 0:45 / /ov3 rw - overlay overlay rw,lowerdir=l,upperdir=u3,workdir=w3\n"
    "50 22 0:50 /@data /data rw - btrfs /dev/sdc rw,subvol=/@data\n"
    "51 22 0:50 /@arch /arch rw - btrfs /dev/sdc rw,subvol=/@arch\n"
    "60 22 0:60 / /z1 rw - zfs tank/ora1 rw\n"
    "61 22 0:61 / /z2 rw - zfs tank/ora2 rw\n"
    "70 22 0:70 / /n1 rw - nfs4 filer:/vol/a rw\n"
    "71 22 0:71 / /n2 rw - nfs4 filer:/vol/b rw\n"
    "72 22 0:72 / /n3 rw - nfs4 other:/vol/a rw\n"
    "bad line\n";

TEST(ParseMountInfo, ReadsEachLineAndUndoesEscapes) {
  const auto Mounts = storage::ParseMountInfo(MountInfo);
  ASSERT_EQ(Mounts.size(), 14U);
  EXPECT_EQ(Mounts[2].MountPoint, "/u01 bind");
  EXPECT_EQ(Mounts[2].Root, "/oradata");
  EXPECT_EQ(Mounts[2].Major, 8U);
  EXPECT_EQ(Mounts[2].Minor, 17U);
  EXPECT_EQ(Mounts[2].Type, "xfs");
  EXPECT_EQ(Mounts[4].SuperOptions, "rw,lowerdir=/l,upperdir=/pool/u1,workdir=/pool/w1");
  EXPECT_EQ(storage::MountOf(Mounts, "/u01/x.dbf")->MountPoint, "/u01");
  EXPECT_EQ(storage::MountOf(Mounts, "/u01 bind/x.dbf")->MountPoint, "/u01 bind");
  EXPECT_EQ(storage::MountOf(Mounts, "/u012/x.dbf")->MountPoint, "/");
}

struct SharedRoom {
  std::string_view Name, First, Second;
  std::uint64_t FirstSize, SecondSize;
  bool OneUnit;
};
constexpr SharedRoom SharedRooms[] = {
    {"a bind mount and its file system", "/u01/x", "/u01 bind/y", G, G, true},
    {"two file systems", "/u01/x", "/z", G, G, false},
    {"overlays with upper directories on one tmpfs", "/ov1/x", "/ov2/y", G, G, true},
    {"an overlay and the tmpfs under it", "/ov1/x", "/pool/u1/y", G, G, true},
    {"btrfs subvolumes of one file system", "/data/x", "/arch/y", G, G, true},
    {"ZFS datasets of one pool", "/z1/x", "/z2/y", G, 2 * G, true},
    {"NFS exports of one volume", "/n1/x", "/n2/y", G, G, true},
    {"NFS exports of two volumes of one server", "/n1/x", "/n2/y", G, 2 * G, false},
    {"NFS exports of two servers", "/n1/x", "/n3/y", G, G, false},
    {"an overlay whose upper directory cannot be found, of another size", "/ov3/x", "/pool/y",
     2 * G, G, false},
};

TEST(PoolKey, TellsSharedRoomByWhatTheKernelReports) {
  const auto Mounts = storage::ParseMountInfo(MountInfo);
  for (const SharedRoom &Case : SharedRooms) {
    SCOPED_TRACE(Case.Name);
    FileLook First, Second;
    First.Blocks = Case.FirstSize;
    Second.Blocks = Case.SecondSize;
    const std::string FirstKey =
        storage::PoolKey(Mounts, *storage::MountOf(Mounts, Case.First), First);
    const std::string SecondKey =
        storage::PoolKey(Mounts, *storage::MountOf(Mounts, Case.Second), Second);
    EXPECT_EQ(FirstKey == SecondKey, Case.OneUnit) << FirstKey << " " << SecondKey;
  }
}

struct Hosts {
  std::string_view Database, Here;
  bool Same;
};
constexpr Hosts HostCases[] = {
    {"db1", "db1", true},
    {"DB1.example.com", "db1.EXAMPLE.com", true},
    {"db1.example.com", "db1", true},
    {"db1", "db1.example.com", true},
    {"db1.example.com", "db1.example.org", false},
    {"db2", "db1", false},
    {"db1", "db10", false},
};

TEST(SameHost, ComparesNamesWithoutCaseAndDomain) {
  for (const Hosts &Case : HostCases) {
    SCOPED_TRACE(std::string(Case.Database) + " " + std::string(Case.Here));
    EXPECT_EQ(storage::SameHost(Case.Database, Case.Here), Case.Same);
  }
}

// A look that saw a file of Size bytes on the file system of RealPath with
// Avail bytes free.
FileLook Seen(std::string_view RealPath, std::uint64_t Size, std::uint64_t Avail) {
  FileLook Look;
  Look.Result = FileLook::Outcome::Seen;
  Look.RegularFile = true;
  Look.Size = Size;
  Look.Avail = Avail;
  Look.Blocks = 64 * G;
  Look.RealPath = RealPath;
  return Look;
}

FileLook Missing(FileLook::Outcome Result, int Error) {
  FileLook Look;
  Look.Result = Result;
  Look.Error = Error;
  return Look;
}

// One database: APP with two files on /u01 (growing without limit), IDX
// with one on /u01 up to 20 MiB, BIG on /data.
DatabaseInput Database() {
  DatabaseInput Input;
  storage::ContainerRecords Records;
  Records.Files = {{"APP", 8 * M, G32, "/u01/app01.dbf"},
                   {"APP", 12 * M, G32, "/u01 bind/app02.dbf"},
                   {"IDX", 4 * M, 20 * M, "/u01/idx01.dbf"},
                   {"BIG", 16 * M, G32, "/data/big.dbf"}};
  Input.Containers.push_back(Records);
  Input.Usages = {{"APP", 6 * M, 2 * G32 - 6 * M, 2 * G32},
                  {"IDX", M, 19 * M, 20 * M},
                  {"BIG", 10 * M, G32 - 10 * M, G32},
                  {"SYSTEM", 100 * M, 0, 100 * M}};
  return Input;
}

TEST(CapWithLooks, CapsByTheFileSystemOnceHoweverItIsReached) {
  const auto Mounts = storage::ParseMountInfo(MountInfo);
  const std::vector<FileLook> Looks = {
      Seen("/u01/app01.dbf", 8 * M, 10 * M), Seen("/u01 bind/app02.dbf", 12 * M, 10 * M),
      Seen("/u01/idx01.dbf", 4 * M + 8192, 10 * M), Seen("/data/big.dbf", 16 * M, G)};
  const auto Result = CapWithLooks(Database(), Looks, Mounts, "db1");
  ASSERT_EQ(Result.Usages.size(), 4U);
  EXPECT_EQ(Result.Usages[0].Total, 30 * M) << "APP: 20 MiB and the 10 MiB of /u01, once";
  EXPECT_EQ(Result.Usages[0].Free, 24 * M);
  EXPECT_EQ(Result.Usages[0].Limit, Binding::Storage);
  EXPECT_EQ(Result.Usages[0].Unit, "/u01");
  EXPECT_EQ(Result.Usages[1].Total, 14 * M) << "IDX: 4 MiB and the room";
  EXPECT_EQ(Result.Usages[2].Total, 16 * M + G);
  EXPECT_EQ(Result.Usages[2].Unit, "/data");
  EXPECT_EQ(Result.Usages[3].Total, 100 * M);
  EXPECT_EQ(Result.Usages[3].Limit, Binding::MaxBytes);
  ASSERT_EQ(Result.Units.size(), 2U);
  EXPECT_EQ(Result.Units[1].Id, "/u01");
  EXPECT_EQ(Result.Units[1].Kind, UnitKind::FileSystem);
  EXPECT_EQ(Result.Units[1].FreeToDatabase, 10 * M);
  EXPECT_EQ(Result.Units[1].CanStillGrow, 2 * G32 - 20 * M + 16 * M);
  EXPECT_EQ(Result.Units[1].Tablespaces, (std::vector<std::string>{"APP", "IDX"}));
  EXPECT_EQ(Result.Units[1].Caps, (std::vector<std::string>{"APP", "IDX"}));
  EXPECT_EQ(Result.Verified, Verification::Verified);
  EXPECT_EQ(Result.State, "");
  EXPECT_TRUE(Result.Messages.empty());
}

TEST(CapWithLooks, TrustsNoFileItDidNotSeeAsTheDatabaseSaysIt) {
  const auto Mounts = storage::ParseMountInfo(MountInfo);
  struct Case {
    std::string_view Name;
    FileLook App01;
    std::string_view Message;
  };
  FileLook Smaller = Seen("/u01/app01.dbf", 1 * M, 10 * M);
  FileLook Folder = Seen("/u01/app01.dbf", 4096, 10 * M);
  Folder.RegularFile = false;
  const Case Cases[] = {
      {"absent here", Missing(FileLook::Outcome::Absent, ENOENT), ""},
      {"of another size here", Smaller,
       "/u01/app01.dbf is 1048576 bytes here, 8388608 in the database: not the database's file, "
       "not capped by this host's storage"},
      {"not a file here", Folder,
       "/u01/app01.dbf is not a regular file here: not the database's file, not capped by this "
       "host's storage"},
  };
  for (const Case &One : Cases) {
    SCOPED_TRACE(One.Name);
    const std::vector<FileLook> Looks = {One.App01, Seen("/u01/app02.dbf", 12 * M, 10 * M),
                                         Seen("/u01/idx01.dbf", 4 * M, 10 * M),
                                         Seen("/data/big.dbf", 16 * M, G)};
    const auto Result = CapWithLooks(Database(), Looks, Mounts, "db1");
    EXPECT_EQ(Result.Verified, Verification::NotVerified);
    EXPECT_EQ(Result.FilesNotOnHost, 1U);
    EXPECT_EQ(Result.State, "storage not verified: 1 file not on this host");
    // APP's file not seen keeps its MAXBYTES: /u01's room caps only the
    // other's growth, which it does not reach.
    EXPECT_EQ(Result.Usages[0].Total, 2 * G32 - (G32 - 12 * M - 10 * M));
    std::vector<std::string> Expected;
    if (!One.Message.empty())
      Expected.emplace_back(One.Message);
    Expected.emplace_back(
        "storage not verified: 1 file not on this host, their TOTAL is their MAXBYTES");
    EXPECT_EQ(Result.Messages, Expected);
  }
}

TEST(CapWithLooks, LooksAtNothingOfADatabaseOnAnotherHost) {
  DatabaseInput Input = Database();
  Input.HostName = "standby.example.com";
  const auto Result = CapWithLooks(Input, {}, storage::ParseMountInfo(MountInfo), "primary");
  EXPECT_EQ(Result.FilesNotOnHost, 4U);
  EXPECT_EQ(Result.State, "storage not verified: 4 files not on this host");
  for (std::size_t I = 0; I < Input.Usages.size(); ++I) {
    EXPECT_EQ(Result.Usages[I].Total, Input.Usages[I].Total);
    EXPECT_EQ(Result.Usages[I].Limit, Binding::MaxBytes);
  }
  EXPECT_TRUE(Result.Units.empty());
  EXPECT_EQ(Result.Messages,
            (std::vector<std::string>{
                "the database runs on standby.example.com, not on this host (primary): its files "
                "are not capped by this host's storage",
                "storage not verified: 4 files not on this host, their TOTAL is their MAXBYTES"}));
}

TEST(CapWithLooks, ToldOncePerDatabaseNotPerContainer) {
  DatabaseInput Input;
  for (const std::string_view Container : {"CDB-ROOT", "PDB1", "PDB2"}) {
    storage::ContainerRecords Records;
    const std::string Name = std::string(Container) + ":APP";
    Records.Files = {{Name, 8 * M, G32, "/u02/" + std::string(Container) + ".dbf"},
                     {Name, G, 2 * G, "+GONE/orcl/" + std::string(Container) + ".dbf"}};
    Input.Containers.push_back(Records);
    Input.Usages.push_back({Name, M, G32 - M, G32});
  }
  const std::vector<FileLook> Looks(3, Missing(FileLook::Outcome::NoAnswer, 0));
  const auto Result = CapWithLooks(Input, Looks, storage::ParseMountInfo(MountInfo), "db1");
  EXPECT_EQ(Result.Messages,
            (std::vector<std::string>{
                "cannot examine /: no answer within the deadline, the files under it are not "
                "capped by its storage",
                "the ASM disk group +GONE is not in V$ASM_DISKGROUP_STAT, the files in it are not "
                "capped by it"}));
  EXPECT_EQ(Result.Verified, Verification::NotExamined);
  EXPECT_EQ(Result.State, "storage not examined: 3 files did not answer");
  ASSERT_EQ(Result.Units.size(), 2U);
  EXPECT_EQ(Result.Units[0].Id, "+GONE");
  EXPECT_EQ(Result.Units[0].State, UnitState::NotShown);
  EXPECT_EQ(Result.Units[1].Id, "/");
  EXPECT_EQ(Result.Units[1].State, UnitState::CannotExamine);
  EXPECT_EQ(Result.Units[1].Tablespaces.size(), 3U);
}

TEST(CapWithLooks, AFolderThatCannotBeExaminedIsToldWithItsError) {
  const auto Mounts = storage::ParseMountInfo(MountInfo);
  const std::vector<FileLook> Looks = {
      Missing(FileLook::Outcome::Failed, EACCES), Seen("/u01/app02.dbf", 12 * M, 10 * M),
      Seen("/u01/idx01.dbf", 4 * M, 10 * M), Seen("/data/big.dbf", 16 * M, G)};
  const auto Result = CapWithLooks(Database(), Looks, Mounts, "db1");
  EXPECT_EQ(Result.Messages,
            (std::vector<std::string>{"cannot examine /u01: permission denied, the files in it are "
                                      "not capped by its file system"}));
  EXPECT_EQ(Result.State, "storage not examined: 1 file did not answer");
  // One unit for /u01, with the figures of the files that answered.
  ASSERT_EQ(Result.Units.size(), 2U);
  EXPECT_EQ(Result.Units[1].Id, "/u01");
  EXPECT_EQ(Result.Units[1].State, UnitState::Ok);
  EXPECT_EQ(Result.Units[1].FreeToDatabase, 10 * M);
  EXPECT_EQ(Result.Units[1].CanStillGrow, 2 * G32 - 20 * M + 16 * M);
  EXPECT_EQ(Result.Usages[0].Total, 2 * G32 - (G32 - 12 * M - 10 * M));
}

// ASM, on the Database Reference's examples as the job's test has them,
// and a disk group whose USABLE_FILE_MB is at or below 0.
struct AsmCase {
  std::string_view Name, Record;
  std::uint64_t Bytes, MaxBytes, Used, Total;
  Binding Limit;
  UnitState State;
  std::uint64_t Free;
};
const AsmCase AsmCases[] = {
    {"USABLE_FILE_MB caps", "A,21474836480,DATA", 5 * G, 32 * G, G, 25 * G, Binding::Storage,
     UnitState::Ok, 20 * G},
    {"MAXBYTES binds", "A,26843545600,DATA", 10 * G, 20 * G, 9 * G, 20 * G, Binding::MaxBytes,
     UnitState::Ok, 25 * G},
    {"below 0, told by the long record: FREE_MB over the copies",
     "A,0,DATA,NORMAL,8589934592,2147483648,-104857600", G / 2, 32 * G, G / 2, G / 2 + G,
     Binding::Storage, UnitState::NoUsableSpace, G},
    {"below 0 with HIGH redundancy", "A,0,DATA,HIGH,8589934592,3221225472,-1", G / 2, 32 * G, G / 2,
     G / 2 + G, Binding::Storage, UnitState::NoUsableSpace, G},
    {"no room in the short record: not capping", "A,0,DATA", G / 2, 32 * G, G / 2, 32 * G,
     Binding::MaxBytes, UnitState::NoUsableSpace, 0},
    {"flex: the room as spooled", "A,11811160064,DATA,FLEX,107374182400,35433480192,0", G, 32 * G,
     G, 12 * G, Binding::Storage, UnitState::Ok, 11 * G},
};

TEST(CapWithLooks, DiskGroups) {
  for (const AsmCase &Case : AsmCases) {
    SCOPED_TRACE(Case.Name);
    const auto Records = storage::ParseSpool(std::string(Case.Record) + "\nEND OF REPORT\n");
    ASSERT_TRUE(Records.has_value()) << Records.error().Reason;
    DatabaseInput Input;
    Input.Containers.push_back(*Records);
    Input.Containers[0].Files.push_back({"SALES", Case.Bytes, Case.MaxBytes, "+data/orcl/s.dbf"});
    Input.Usages.push_back({"SALES", Case.Used, Case.MaxBytes - Case.Used, Case.MaxBytes});
    const auto Result = CapWithLooks(Input, {}, {}, "db1");
    EXPECT_EQ(Result.Usages[0].Total, Case.Total);
    EXPECT_EQ(Result.Usages[0].Limit, Case.Limit);
    ASSERT_EQ(Result.Units.size(), 1U);
    EXPECT_EQ(Result.Units[0].Id, "+DATA");
    EXPECT_EQ(Result.Units[0].Kind, UnitKind::DiskGroup);
    EXPECT_EQ(Result.Units[0].State, Case.State);
    EXPECT_EQ(Result.Units[0].FreeToDatabase, Case.Free);
    EXPECT_EQ(Result.Verified, Verification::NotLooked);
    EXPECT_EQ(Result.Messages.size(), Case.State == UnitState::NoUsableSpace ? 1U : 0U);
  }
}

TEST(CapWithLooks, PdbStorageBindsWhereItIsTheLeast) {
  // The Database Reference's example: 15 GB allocated, 32 GB at most, 90 GB
  // free in the storage, the PDB taking 40 GB of its 50 GB.
  DatabaseInput Input;
  Input.Containers.emplace_back();
  Input.Containers[0].Files = {{"PDB1:DATA", 15 * G, 32 * G, "+DATA/d.dbf"}};
  Input.Containers[0].DiskGroups = {{"DATA", 90 * G, storage::Redundancy::Unknown, {}, {}, {}}};
  Input.Containers[0].Pdbs = {{"PDB1:DATA", 10 * G}, {"PDB1:USERS", 10 * G}};
  Input.Usages = {{"PDB1:DATA", 10 * G, 22 * G, 32 * G}, {"PDB1:USERS", 5 * M, 5 * M, 10 * M}};
  const auto Result = CapWithLooks(Input, {}, {}, "db1");
  EXPECT_EQ(Result.Usages[0].Total, 25 * G);
  EXPECT_EQ(Result.Usages[0].Limit, Binding::PdbStorage);
  EXPECT_EQ(Result.Usages[0].Unit, "");
  EXPECT_EQ(Result.Usages[1].Total, 10 * M);
  EXPECT_EQ(Result.Usages[1].Limit, Binding::MaxBytes);
}

TEST(CapWithLooks, MaxBytesSettingKeepsTheFiguresAndLooksAtNothing) {
  DatabaseInput Input = Database();
  Input.Limit = storage::Setting::MaxBytes;
  const auto Result = storage::CapDatabase(Input);
  for (std::size_t I = 0; I < Input.Usages.size(); ++I)
    EXPECT_EQ(Result.Usages[I].Total, Input.Usages[I].Total);
  EXPECT_TRUE(Result.Units.empty());
  EXPECT_EQ(Result.Verified, Verification::NotLooked);
  EXPECT_TRUE(Result.Messages.empty());
}

TEST(StorageRecords, OneRecordAUnit) {
  storage::DatabaseStorage Storage;
  storage::Unit Pool;
  Pool.Id = "/u01 \"a\"";
  Pool.Kind = UnitKind::Pool;
  Pool.Size = 64 * G;
  Pool.FreeToDatabase = 10 * M;
  Pool.CanStillGrow = 2 * G32;
  Pool.Caps = {"APP", "IDX"};
  storage::Unit Group;
  Group.Id = "+GONE";
  Group.Kind = UnitKind::DiskGroup;
  Group.State = UnitState::NotShown;
  Storage.Units = {Group, Pool};
  EXPECT_EQ(storage::StorageRecords("ORCL", Storage),
            "\"ORCL\",\"+GONE\",\"diskgroup\",0,0,0,\"\",\"not shown\"\n"
            "\"ORCL\",\"/u01 \"\"a\"\"\",\"pool\",68719476736,10485760,68719443968,\"APP, IDX\","
            "\"ok\"\n");
}

// The workers' answers on files of /tmp, no mount needed: a file, a link
// to it, a link to nothing, a path through a file, an absent path, each
// many times over so that the answers cross the pipe's buffer.
TEST(LookAt, AnswersEachPathWhereItReallyLies) {
  char Template[] = "/tmp/storage-look.XXXXXX";
  ASSERT_NE(::mkdtemp(Template), nullptr);
  const std::string Folder = Template;
  const std::string File = Folder + "/data.dbf";
  {
    const int Descriptor = ::open(File.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(Descriptor, 0);
    ASSERT_EQ(::ftruncate(Descriptor, 8192), 0);
    ::close(Descriptor);
  }
  ASSERT_EQ(::symlink(File.c_str(), (Folder + "/link.dbf").c_str()), 0);
  ASSERT_EQ(::symlink((Folder + "/gone").c_str(), (Folder + "/dangling.dbf").c_str()), 0);
  struct stat Status {};
  ASSERT_EQ(::stat(File.c_str(), &Status), 0);
  char Real[PATH_MAX];
  ASSERT_NE(::realpath(File.c_str(), Real), nullptr);
  struct Expected {
    std::string Path;
    FileLook::Outcome Result;
    int Error;
  };
  const Expected Kinds[] = {
      {File, FileLook::Outcome::Seen, 0},
      {Folder + "/link.dbf", FileLook::Outcome::Seen, 0},
      {Folder + "/dangling.dbf", FileLook::Outcome::Absent, ENOENT},
      {File + "/x.dbf", FileLook::Outcome::Absent, ENOTDIR},
      {Folder + "/absent.dbf", FileLook::Outcome::Absent, ENOENT},
  };
  std::vector<std::string> Paths;
  for (int Round = 0; Round < 400; ++Round)
    for (const Expected &Kind : Kinds)
      Paths.push_back(Kind.Path);
  const auto Looks = storage::LookAt(Paths, {"/", "/tmp"},
                                     std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_EQ(Looks.size(), Paths.size());
  for (std::size_t I = 0; I < Looks.size(); ++I) {
    const Expected &Kind = Kinds[I % std::size(Kinds)];
    SCOPED_TRACE(Kind.Path);
    ASSERT_EQ(Looks[I].Result, Kind.Result);
    EXPECT_EQ(Looks[I].Error, Kind.Error);
    if (Kind.Result == FileLook::Outcome::Seen) {
      EXPECT_TRUE(Looks[I].RegularFile);
      EXPECT_EQ(Looks[I].Size, 8192U);
      EXPECT_EQ(Looks[I].Device, static_cast<std::uint64_t>(Status.st_dev));
      EXPECT_EQ(Looks[I].RealPath, Real);
      EXPECT_GT(Looks[I].Blocks, 0U);
    }
  }
  for (const char *Name : {"/data.dbf", "/link.dbf", "/dangling.dbf"})
    ::unlink((Folder + Name).c_str());
  ::rmdir(Folder.c_str());
}

TEST(Words, EachValueHasItsOwn) {
  EXPECT_EQ(storage::BindingWord(Binding::MaxBytes), "maxbytes");
  EXPECT_EQ(storage::BindingWord(Binding::Storage), "storage");
  EXPECT_EQ(storage::BindingWord(Binding::PdbStorage), "pdb");
  EXPECT_EQ(storage::UnitKindWord(UnitKind::FileSystem), "filesystem");
  EXPECT_EQ(storage::UnitKindWord(UnitKind::Pool), "pool");
  EXPECT_EQ(storage::UnitKindWord(UnitKind::DiskGroup), "diskgroup");
  EXPECT_EQ(storage::UnitStateWord(UnitState::Ok), "ok");
  EXPECT_EQ(storage::UnitStateWord(UnitState::CannotExamine), "cannot examine");
  EXPECT_EQ(storage::UnitStateWord(UnitState::NotShown), "not shown");
  EXPECT_EQ(storage::UnitStateWord(UnitState::NoUsableSpace), "no usable space");
}

} // namespace
