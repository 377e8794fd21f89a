#include "jobdata/capacity.h"

#include "jobdata/records.h"
#include "report/errno_text.h"
#include "report/lookup.h"

#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace jobdata {

namespace {

using Bytes = long long;

bool ReadNumber(std::string_view Text, Bytes &Value) {
  if (Text.empty())
    return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc{} && End == Text.data() + Text.size() && Text[0] != '-';
}

// Splits the next comma-separated field off Text.
std::string_view NextField(std::string_view &Text) {
  const std::size_t End = std::min(Text.find(','), Text.size());
  const std::string_view Field = Text.substr(0, End);
  Text.remove_prefix(End < Text.size() ? End + 1 : End);
  return Field;
}

// A storage record: F,"TABLESPACE",BYTES,MAXBYTES,PATH (a file);
// P,"TABLESPACE",ROOM (the PDB's room under MAX_PDB_STORAGE);
// A,ROOM,GROUP (an ASM disk group).
struct StorageRecord {
  char Kind = 0;
  std::string_view Tablespace; // quoted
  Bytes First = 0;
  Bytes Second = 0;
  std::string_view Text; // a file's path or a disk group's name
};

bool ParseStorage(std::string_view Line, StorageRecord &Record) {
  if (Line.size() < 3 || Line[1] != ',')
    return false;
  Record.Kind = Line[0];
  Line.remove_prefix(2);
  if (Record.Kind == 'A') {
    if (!ReadNumber(NextField(Line), Record.First) || Line.empty())
      return false;
    Record.Text = Line;
    return true;
  }
  if (Record.Kind != 'F' && Record.Kind != 'P')
    return false;
  const std::size_t Name = QuotedLength(Line);
  if (Name == 0 || Name >= Line.size() || Line[Name] != ',')
    return false;
  Record.Tablespace = Line.substr(0, Name);
  Line.remove_prefix(Name + 1);
  if (Record.Kind == 'P')
    return ReadNumber(Line, Record.First);
  if (!ReadNumber(NextField(Line), Record.First) || !ReadNumber(NextField(Line), Record.Second) ||
      Line.empty())
    return false;
  Record.Text = Line;
  return true;
}

// The directory of a file's path: "." for a bare name, "/" for one in /.
std::string_view FolderOf(std::string_view Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string_view::npos)
    return ".";
  if (Slash == 0)
    return "/";
  return Path.substr(0, Slash);
}

std::string Upper(std::string_view Text) {
  std::string Result(Text);
  for (char &Letter : Result)
    if (Letter >= 'a' && Letter <= 'z')
      Letter = static_cast<char>(Letter - 'a' + 'A');
  return Result;
}

// A file system under a directory: its device and the bytes free in it to
// an unprivileged user; or why it cannot be examined.
struct FileSystemRoom {
  bool Examined = false;
  unsigned long long Device = 0;
  Bytes Room = 0;
  std::string Why;
};

// The part of the cap that looks at the host's file systems.
FileSystemRoom ExamineFolder(const std::string &Folder) {
  FileSystemRoom Result;
  struct stat Status {};
  struct statvfs Space {};
  if (stat(Folder.c_str(), &Status) != 0 || statvfs(Folder.c_str(), &Space) != 0) {
    Result.Why = report::ErrnoText(errno);
    return Result;
  }
  Result.Examined = true;
  Result.Device = Status.st_dev;
  Result.Room = static_cast<Bytes>(Space.f_bavail * Space.f_frsize);
  return Result;
}

} // namespace

std::string PercentFree(unsigned long long Free, unsigned long long Total) {
  if (Total == 0)
    return "100.00";
  __extension__ using Wide = unsigned __int128;
  const Wide Scaled = static_cast<Wide>(Free) * 10000U;
  Wide Hundredths = Scaled / Total;
  if (2 * (Scaled % Total) >= Total)
    ++Hundredths;
  const auto Whole = static_cast<unsigned long long>(Hundredths / 100);
  const auto Decimals = static_cast<unsigned>(Hundredths % 100);
  return std::to_string(Whole) + (Decimals < 10 ? ".0" : ".") + std::to_string(Decimals);
}

CapOutcome CapTotals(std::string_view StorageSpool, std::vector<std::string> &Records,
                     std::string_view TotalLimit) {
  CapOutcome Outcome;
  if (TotalLimit == "maxbytes")
    return Outcome;
  if (TotalLimit != "storage") {
    Outcome.Failed = true;
    Outcome.Reason =
        "TOTAL_LIMIT is '" + std::string(TotalLimit) + "': it must be storage or maxbytes";
    return Outcome;
  }
  if (!WholeSpool(StorageSpool)) {
    Outcome.Failed = true;
    Outcome.Reason = "the storage records are cut short (no END OF REPORT line at their end)";
    return Outcome;
  }
  std::vector<std::string_view> Lines = LinesOf(StorageSpool);
  Lines.pop_back();
  // An error in the query (reports.sql goes on after it): told, and the
  // records stay as the SQL wrote them.
  std::string Errors;
  std::size_t ErrorCount = 0;
  for (const std::string_view Line : Lines)
    if (IsErrorLine(Line) && ErrorCount++ < 3)
      Errors += std::string(Line) + " ";
  if (ErrorCount > 0) {
    Outcome.Told.push_back("TOTAL is not capped by the storage: " + Errors +
                           "(the monitoring user needs the grants of monitoring_user.sql; "
                           "TOTAL_LIMIT=maxbytes does without)");
    return Outcome;
  }
  std::vector<StorageRecord> Storage(Lines.size());
  for (std::size_t Number = 0; Number < Lines.size(); ++Number)
    if (!ParseStorage(Lines[Number], Storage[Number])) {
      Outcome.Failed = true;
      Outcome.Reason = "storage record " + std::to_string(Number + 1) +
                       " is not of its shape: " + std::string(Lines[Number]);
      return Outcome;
    }

  // The file systems: each directory of a file outside ASM once.
  std::map<std::string, unsigned long long, std::less<>> DeviceOf;
  std::map<std::string, Bytes> Room; // by "fs:DEVICE" or "asm:GROUP"
  for (const StorageRecord &Record : Storage) {
    if (Record.Kind != 'F' || Record.Text.starts_with("+"))
      continue;
    const std::string Folder(FolderOf(Record.Text));
    if (DeviceOf.contains(Folder))
      continue;
    const FileSystemRoom Examined = ExamineFolder(Folder);
    if (!Examined.Examined) {
      DeviceOf.emplace(Folder, ~0ULL);
      Outcome.Told.push_back(
          "cannot examine " + Folder +
          ", the files in it are not capped by its file system: " + Examined.Why);
      continue;
    }
    DeviceOf.emplace(Folder, Examined.Device);
    Room["fs:" + std::to_string(Examined.Device)] = Examined.Room;
  }
  for (const StorageRecord &Record : Storage)
    if (Record.Kind == 'A')
      Room["asm:" + Upper(Record.Text)] = Record.First;

  std::map<std::string_view, Bytes> PdbRoom, Growth;
  std::map<std::string_view, std::vector<std::string>> Keys; // in the order met
  std::map<std::pair<std::string_view, std::string>, Bytes> Grow;
  std::set<std::string> ToldGroups;
  for (const StorageRecord &Record : Storage) {
    if (Record.Kind == 'P') {
      PdbRoom[Record.Tablespace] = Record.First;
      continue;
    }
    if (Record.Kind != 'F')
      continue;
    const Bytes Grows = Record.Second - Record.First;
    Growth[Record.Tablespace] += Grows;
    std::string Key;
    if (Record.Text.starts_with("+")) {
      std::string_view Group = Record.Text.substr(1);
      Group = Group.substr(0, Group.find('/'));
      Key = "asm:" + Upper(Group);
      if (!Room.contains(Key)) {
        if (ToldGroups.insert(Key).second)
          Outcome.Told.push_back(
              "the ASM disk group +" + std::string(Group) +
              " is not in V$ASM_DISKGROUP_STAT, the files in it are not capped by it");
        continue;
      }
    } else {
      const auto Device = DeviceOf.find(FolderOf(Record.Text));
      if (Device == DeviceOf.end() || Device->second == ~0ULL)
        continue;
      Key = "fs:" + std::to_string(Device->second);
    }
    const auto [Entry, New] = Grow.try_emplace({Record.Tablespace, Key}, 0);
    if (New)
      Keys[Record.Tablespace].push_back(Key);
    Entry->second += Grows;
  }

  const std::size_t TotalField = report::UsageMetrics[2].Field;
  static_assert(report::UsageMetrics[0].Word == "used" && report::UsageMetrics[1].Word == "free" &&
                report::UsageMetrics[2].Word == "total" &&
                report::UsageMetrics[3].Word == "pctfree");
  for (std::string &Line : Records) {
    const std::size_t NameLength = QuotedLength(Line);
    if (NameLength == 0)
      continue;
    const std::string Name = Line.substr(0, NameLength);
    std::string_view Rest = std::string_view(Line).substr(NameLength);
    if (!Rest.starts_with(","))
      continue;
    Rest.remove_prefix(1);
    Bytes Figures[4] = {};
    bool Whole = true;
    for (std::size_t Figure = 0; Figure < TotalField; ++Figure)
      Whole = ReadNumber(NextField(Rest), Figures[Figure]) && Whole;
    if (!Whole)
      continue;
    NextField(Rest); // PCTFREE, computed again
    const Bytes Used = Figures[0];
    const Bytes Written = Figures[TotalField - 1];
    Bytes Total = Written;
    if (const auto Found = Keys.find(Name); Found != Keys.end())
      for (const std::string &Key : Found->second) {
        const Bytes Over = Grow[{Found->first, Key}] - Room[Key];
        if (Over > 0)
          Total -= Over;
      }
    if (const auto Pdb = PdbRoom.find(Name); Pdb != PdbRoom.end()) {
      const auto Grown = Growth.find(Name);
      const Bytes Reachable = Written - (Grown == Growth.end() ? 0 : Grown->second) + Pdb->second;
      if (Reachable < Total)
        Total = Reachable;
    }
    if (Total < Used)
      Total = Used;
    const auto Free = static_cast<unsigned long long>(Total - Used);
    std::string Capped = Name + "," + std::to_string(Used) + "," + std::to_string(Free) + "," +
                         std::to_string(Total) + "," +
                         PercentFree(Free, static_cast<unsigned long long>(Total));
    if (!Rest.empty())
      Capped += "," + std::string(Rest);
    Line = std::move(Capped);
  }
  return Outcome;
}

} // namespace jobdata
