/*
 * Turns the files that a run's database sessions left in the work directory into the usage, info,
 * storage and state reports. Publish drives it: ReadDatabase and ReadContainer fill one Database
 * per configured entry, names are screened across the databases, and the new reports are put
 * together from fresh records plus the last good ones of what failed. Outcome carries the verdict
 * on a database from step to step and may still turn from read to failed in ContainerStates. New
 * files are written in the work directory and then renamed into the data directory; messages
 * collect in Told and are escaped at the end.
 */
#include "jobdata/run.h"

#include "jobdata/capacity.h"
#include "jobdata/names.h"
#include "jobdata/records.h"
#include "jobdata/state.h"
#include "jobdata/topology.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace jobdata {

namespace {

// Gives an empty text for a file that is missing, unreadable or a symbolic link, and what was read
// so far when a read fails. Callers that need to know a file is whole look for its end line
// instead.
std::string ReadWhole(const std::string &Path) {
  const int Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Descriptor < 0)
    return {};
  std::string Text;
  char Buffer[65536];
  for (;;) {
    const ssize_t Got = read(Descriptor, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      break;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
  close(Descriptor);
  return Text;
}

// Writes a new file whole, with Mode, or says it could not.
bool WriteNew(const std::string &Path, std::string_view Text, unsigned Mode,
              std::optional<long long> Time = std::nullopt) {
  // O_EXCL refuses a path that exists, so the unlink below is reached only for a file made here.
  // The mode is 0600 until the text is complete, and fchmod then sets Mode whatever the umask.
  const int Descriptor =
      open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Descriptor < 0)
    return false;
  bool Written = true;
  while (Written && !Text.empty()) {
    const ssize_t Put = write(Descriptor, Text.data(), Text.size());
    if (Put < 0 && errno == EINTR)
      continue;
    if (Put <= 0)
      Written = false;
    else
      Text.remove_prefix(static_cast<std::size_t>(Put));
  }
  Written = Written && fchmod(Descriptor, static_cast<mode_t>(Mode)) == 0;
  // The time is set after the last write, which would move it again.
  if (Written && Time) {
    const timespec Times[2] = {{*Time, 0}, {*Time, 0}};
    Written = futimens(Descriptor, Times) == 0;
  }
  // close stands first so that it runs after a failure too; its own error counts as a failed
  // write.
  Written = close(Descriptor) == 0 && Written;
  if (!Written)
    unlink(Path.c_str());
  return Written;
}

// Says so when the file system of Directory is full or has no free inode
// left (the cause of a file cut short); nothing otherwise.
std::string Full(const std::string &Directory) {
  struct statvfs Space {};
  if (statvfs(Directory.c_str(), &Space) != 0)
    return {};
  // f_bavail counts the blocks open to ordinary users, so blocks reserved for root do not hide a
  // full disk.
  if (Space.f_bavail == 0)
    return Directory + " is full (no space left on device)";
  if (Space.f_ffree == 0)
    return Directory + " has no free inode left";
  return {};
}

std::string Unwritable(const std::string &Directory, const std::string &File) {
  const std::string Cause = Full(Directory);
  return Cause.empty() ? "cannot write " + File : Cause + ": cannot write " + File;
}

// The last line of Text, less its line feed.
std::string_view LastLine(std::string_view Text) {
  // One line feed goes: a text ending in two has an empty last line, and so does not pass as
  // ending with its end line.
  if (Text.ends_with("\n"))
    Text.remove_suffix(1);
  const std::size_t Start = Text.rfind('\n');
  return Start == std::string_view::npos ? Text : Text.substr(Start + 1);
}

// A container whose records could not be used. An Id of 0 or 1 makes ReadDatabase fail the whole
// database; with a higher Id the container's last good records stay in the reports.
struct FailedContainer {
  std::string Name;
  std::string Why;
  long long Id = 0;
};

// What one run knows of a database. Given points into the caller's list, which must outlive it.
// Outcome starts as failed, so a database that no step reads is reported as failed; Usage and Info
// are filled together, a container at a time, and count once Outcome is 0.
struct Database {
  const Configured *Given = nullptr;
  int Outcome = 1; // 0 read, 1 failed, 2 skipped
  std::string Reason;
  std::vector<std::string> Usage, Info;
  std::vector<FailedContainer> Failed;
  std::vector<std::string> Broken;
  std::vector<StateLine> States;
  std::string Role;     // as the database gave it, or remembered
  std::string Instance; // the instance read through
  std::string Note;     // said of a database read (the state report's REASON)
  std::string Ended;    // why its SQL*Plus ended before the end (a database read in part)
  std::vector<storage::ContainerRecords> Storage; // of each container read
  std::string StorageState;                       // for its state record, empty where all is well
  std::string StorageRecords;                     // its storage units, for the storage report
  std::string StorageTold;       // the first container's error of the storage query
  std::size_t StorageUntold = 0; // the containers with one
};

// One container's spools, checked, into the database's records.
void ReadContainer(const RunSettings &Settings, const std::string &Directory, Database &Each,
                   const std::string &Id, const std::string &Name) {
  // Nothing enters Each.Usage or Each.Info until the checks of both spools, and of the storage
  // spool where it is wanted, have passed, so a container adds both kinds of record or neither.
  std::string Texts[2] = {ReadWhole(Directory + "/usage." + Id + ".csv"),
                          ReadWhole(Directory + "/info." + Id + ".csv")};
  // A name that holds a line break: the SQL marks its records.
  std::string Kept[2];
  for (int Kind = 0; Kind < 2; ++Kind) {
    for (const std::string_view Line : LinesOf(Texts[Kind])) {
      // A marked record is taken out before the shape check, which it would fail together with its
      // container. Its name is noted from the usage spool alone, so it is not told again for the
      // info spool.
      if (Line.starts_with(LineBreakMark)) {
        if (Kind == 0)
          Each.Broken.emplace_back(
              QuotedName(ReportKind::Usage, Line.substr(LineBreakMark.size())));
        continue;
      }
      Kept[Kind] += std::string(Line) + "\n";
    }
    // The loop above ends each kept line with a line feed. Where the spool's last line had none,
    // it is taken off again, or a spool cut right after END OF REPORT would pass as whole.
    if (!Texts[Kind].empty() && !Texts[Kind].ends_with("\n") && !Kept[Kind].empty())
      Kept[Kind].pop_back();
  }
  std::string Why;
  SpoolCheck Checks[2];
  const char *Files[2] = {"usage.", "info."};
  for (int Kind = 0; Kind < 2 && Why.empty(); ++Kind) {
    Checks[Kind] = CheckSpool(Kind == 0 ? ReportKind::Usage : ReportKind::Info, Kept[Kind]);
    if (Checks[Kind].Failed) {
      Why = Checks[Kind].Reason;
      // A full file system explains a cut spool better than its missing end line, but not an error
      // line or a wrong shape, hence the CutShort test.
      if (const std::string Cause = Full(Settings.Data); Checks[Kind].CutShort && !Cause.empty())
        Why = Cause + ": " + Directory + "/" + Files[Kind] + Id + ".csv is cut short";
    }
  }
  StorageSpool Storage;
  if (Why.empty() && Settings.TotalLimit == "storage") {
    Storage = ReadStorageSpool(ReadWhole(Directory + "/storage." + Id + ".txt"));
    Why = Storage.Reason;
  }
  if (!Why.empty()) {
    Each.Failed.push_back({Name, OneLine(Why), std::atoll(Id.c_str())});
    return;
  }
  if (!Storage.Told.empty()) {
    // Container 0 is a database without containers, so its message names none. The first error's
    // text is kept; later ones are counted.
    if (Each.StorageTold.empty())
      Each.StorageTold = (Id != "0" ? ", container " + Name : "") + ": " + Storage.Told;
    ++Each.StorageUntold;
  }
  Each.Storage.push_back(std::move(Storage.Records));
  for (int Kind = 0; Kind < 2; ++Kind) {
    std::vector<std::string> &Into = Kind == 0 ? Each.Usage : Each.Info;
    for (std::string &Record : Checks[Kind].Records)
      Into.push_back(std::move(Record));
  }
}

// When the looks at the storage of every database must have ended: a few
// seconds before the run's end, for the reports to be written; without
// one given, ten seconds from now, what the job leaves its data half.
std::chrono::steady_clock::time_point StorageLooksEnd(const RunSettings &Settings) {
  // Settings.End is wall-clock time in seconds; what remains of it is added to the steady clock,
  // so a later change of the system time does not move the deadline. With End 60 seconds away the
  // looks get 57; with 2 left the difference is -1, max makes it 0 and the deadline is now.
  const auto Now = std::chrono::steady_clock::now();
  if (Settings.End <= 0)
    return Now + std::chrono::seconds(10);
  return Now + std::chrono::seconds(std::max(0LL, Settings.End - 3 - time(nullptr)));
}

// The database's usage records capped by its storage, once over all its
// containers: its messages told once, its state and its storage units kept.
void CapStorage(const std::string &Directory, storage::Setting Limit,
                std::chrono::steady_clock::time_point Deadline, Database &Each,
                std::vector<std::string> &Told) {
  // Each.Storage is moved away here and must not be read afterwards, so this runs once a database,
  // after the last container.
  CapInput Input{
      std::move(Each.Storage), Limit,
      SessionHost(ReadWhole(Directory + "/session.txt"), ReadWhole(Directory + "/instances.txt")),
      Deadline};
  const storage::DatabaseStorage Found = CapRecords(Each.Usage, Input);
  // An error of the storage query, once for the database.
  if (Each.StorageUntold > 1) {
    // The count goes in before the first colon and blank: with three containers in error, ",
    // container PDB1: X" becomes ", container PDB1 and 2 others: X".
    const std::size_t At = Each.StorageTold.find(": ");
    Each.StorageTold.insert(At, " and " + std::to_string(Each.StorageUntold - 1) +
                                    (Each.StorageUntold == 2 ? " other" : " others"));
  }
  if (Each.StorageUntold > 0)
    Told.push_back("database " + Each.Given->Sid + Each.StorageTold);
  for (const std::string &Message : Found.Messages)
    Told.push_back("database " + Each.Given->Sid + ": " + Message);
  Each.StorageState = Found.State;
  Each.StorageRecords = storage::StorageRecords(Each.Given->Sid, Found);
}

// The database's containers, each apart: one whose records fail keeps its
// last good ones; the database fails when the root (or the database that
// is not a container database) fails, or nothing was read.
void ReadDatabase(const RunSettings &Settings, Database &Each,
                  std::chrono::steady_clock::time_point Deadline, std::vector<std::string> &Told) {
  // An early return leaves Outcome as it was, failed, with Reason telling why.
  const std::string Directory = Settings.Work + "/" + Each.Given->Sid;
  const auto Limit = TotalLimit(Settings.TotalLimit);
  if (!Limit) {
    Each.Reason = Limit.error();
    return;
  }
  const std::string List = ReadWhole(Directory + "/containers.sql");
  // The list must be whole: a cut one would drop containers from the reports with no word of it.
  if (LastLine(List) != "REM END OF LIST") {
    const std::string Cause = Full(Settings.Data);
    Each.Reason = Cause.empty()
                      ? "the list of containers is cut short (no END OF LIST line at its end)"
                      : Cause + ": " + Directory + "/containers.sql is cut short";
    return;
  }
  std::size_t Read = 0;
  for (std::string_view Line : LinesOf(List)) {
    if (!Line.starts_with("@"))
      continue;
    // @SCRIPT CON_ID NAME
    const auto Word = [&Line]() {
      while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
        Line.remove_prefix(1);
      const std::size_t End = std::min(Line.find_first_of(" \t"), Line.size());
      const std::string_view Found = Line.substr(0, End);
      Line.remove_prefix(End);
      return Found;
    };
    Word();
    const std::string Id(Word());
    // The rest of the line is the name, trimmed and not cut at a blank, so a blank inside it
    // stays.
    while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
      Line.remove_prefix(1);
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t' || Line.back() == '\r'))
      Line.remove_suffix(1);
    const std::size_t Before = Each.Failed.size();
    ReadContainer(Settings, Directory, Each, Id, std::string(Line));
    if (Each.Failed.size() == Before)
      ++Read;
    else if (!Each.Ended.empty())
      Each.Failed.back().Why = OneLine(Each.Ended + "; " + Each.Failed.back().Why);
  }
  // The root (1) or a database without containers (0) decides for all: records already read from
  // other containers stay in Each but are not published, as Outcome stays 1.
  for (const FailedContainer &Container : Each.Failed)
    if (Container.Id <= 1) {
      Each.Reason = Container.Why;
      return;
    }
  if (Read == 0) {
    Each.Reason = Each.Failed.empty() ? "no container was read" : Each.Failed.front().Why;
    return;
  }
  Each.Outcome = 0;
  CapStorage(Directory, *Limit, Deadline, Each, Told);
}

// The names of the usage records by container (the part before the first
// ':' once the qualifier is taken off).
std::set<std::string> ContainersPresent(const Database &Each) {
  std::set<std::string> Present;
  for (const std::string &Record : Each.Usage) {
    // With the qualifier EAST, "EAST:PDB1:USERS" loses its quote and five characters and gives
    // PDB1. min keeps a short record from being cut past its end.
    std::string_view Name = std::string_view(Record).substr(1);
    if (Each.Given->Qualifier != "-")
      Name.remove_prefix(std::min(Name.size(), Each.Given->Qualifier.size() + 1));
    if (const std::size_t Colon = Name.find(':'); Colon != std::string_view::npos)
      Present.emplace(Name.substr(0, Colon));
  }
  return Present;
}

// The state records of the database's pluggable databases, from
// containers.txt (each one's open mode on each open instance) and the
// usage records; tells each one that is not in the reports.
bool ContainerStates(const RunSettings &Settings, Database &Each, std::vector<std::string> &Told) {
  // Two sources: a whole pdbs.txt settles the states, and containers.txt is not read. Otherwise
  // containers.txt must be whole, or false is returned and the database fails after all.
  const std::string Directory = Settings.Work + "/" + Each.Given->Sid;
  {
    std::map<std::string, std::string, std::less<>> Failed;
    for (const FailedContainer &Container : Each.Failed)
      Failed.emplace(Container.Name, Container.Why);
    const std::string Pdbs = ReadWhole(Directory + "/pdbs.txt");
    const PdbsRead Read = ReadPdbs(Pdbs, ContainersPresent(Each), Failed);
    if (Read.Whole) {
      for (const PdbState &Pdb : Read.States) {
        Each.States.push_back({Each.Given->Sid, Pdb.Name, Pdb.State, OneLine(Pdb.Reason), false, "",
                               Each.Instance, Pdb.Modes, Pdb.Status, Pdb.Reports});
        if (!Pdb.Told.empty())
          Told.push_back("database " + Each.Given->Sid + ": the pluggable database " + Pdb.Told);
      }
      return true;
    }
    if (!Pdbs.empty())
      Told.push_back("database " + Each.Given->Sid + ": " + Read.Why +
                     "; the pluggable databases' states come from containers.txt");
  }
  const std::string Text = ReadWhole(Directory + "/containers.txt");
  if (LastLine(Text) != "END OF REPORT") {
    const std::string Cause = Full(Settings.Data);
    Each.Reason = Cause.empty()
                      ? "the container records are cut short (no END OF REPORT line at their end)"
                      : Cause + ": " + Directory + "/containers.txt is cut short";
    return false;
  }
  std::vector<std::string_view> Lines = LinesOf(Text);
  Lines.pop_back();
  const std::set<std::string> Present = ContainersPresent(Each);
  std::map<std::string, std::string, std::less<>> Failed;
  for (const FailedContainer &Container : Each.Failed)
    Failed.emplace(Container.Name, Container.Why);
  const std::string &Sid = Each.Given->Sid;
  // These describe the container whose rows are being read. Rows of a container must stand
  // together: a change of name closes it, and a name coming back later would be recorded twice.
  std::string Current, State, Where, Mode;
  const auto Flush = [&]() {
    if (Current.empty())
      return;
    // A container whose records failed is FAILED whatever its open modes; Publish has already told
    // why.
    if (const auto Found = Failed.find(Current); Found != Failed.end()) {
      Each.States.push_back({Sid, Current, "FAILED", Current + ": " + Found->second, false, "",
                             Each.Instance, "", "", true});
      return;
    }
    const bool In = Present.contains(Current);
    std::string Reason;
    // An empty State means that no instance showed another mode than plain READ WRITE, so records
    // are expected and their lack is a failure. With another mode their lack is reported, but the
    // mode stays the state.
    if (State.empty()) {
      State = "READ WRITE";
      if (!In) {
        State = "FAILED";
        Reason =
            Current + " is READ WRITE but was not read: its tablespaces are not in the reports";
      }
    } else {
      Reason = Current + " is " + State + " on " + Where + "; its tablespaces are " +
               (In ? "in the reports" : "not in the reports");
    }
    Each.States.push_back(
        {Sid, Current, State, OneLine(Reason), false, "", Each.Instance, "", "", true});
    if (!In)
      Told.push_back("database " + Sid + ": the pluggable database " + Current + " (" + Mode +
                     ") is not in the reports");
  };
  for (const std::string_view Line : Lines) {
    std::vector<std::string_view> Field;
    std::string_view Rest = Line;
    for (;;) {
      const std::size_t Comma = Rest.find(',');
      Field.push_back(Rest.substr(0, Comma));
      if (Comma == std::string_view::npos)
        break;
      Rest.remove_prefix(Comma + 1);
    }
    // A short row is padded with empty fields, so Field[1] to Field[3] can be read.
    Field.resize(std::max<std::size_t>(Field.size(), 4));
    if (Field[0] != Current) {
      Flush();
      Current = std::string(Field[0]);
      State.clear(), Where.clear(), Mode.clear();
    }
    const bool Restricted = Field[3] == "YES";
    // The first instance with an odd mode gives State and Where. With READ WRITE on A and then
    // MOUNTED on B, the first row sets Mode alone; the second sets State and Mode to MOUNTED and
    // Where to B.
    if ((Field[2] != "READ WRITE" || Restricted) && State.empty()) {
      State = std::string(Field[2]) + (Restricted ? " RESTRICTED" : "");
      Where = std::string(Field[1]);
      Mode = std::string(Field[2]) + (Restricted ? ", RESTRICTED" : "");
    }
    if (Mode.empty())
      Mode = std::string(Field[2]);
  }
  // No further row closes the last container.
  Flush();
  return true;
}

// Whether the name of Line (a record of Kind) begins with Prefix.
bool NamedUnder(ReportKind Kind, std::string_view Line, std::string_view Prefix) {
  // Callers end Prefix with a colon, or EAST would also match the names of EAST2.
  return QuotedName(Kind, Line).starts_with(Prefix);
}

// Whether Report (its heading records, then data records) is whole: says
// why not. Names gets its sorted quoted names.
std::string Whole(ReportKind Kind, const std::vector<std::string> &Report,
                  const std::vector<bool> &Carried, std::vector<std::string> &Names) {
  const std::string Word(KindWord(Kind));
  if (Report.size() < 3)
    return "the " + Word + " report has no data record";
  for (std::size_t Number = 2; Number < Report.size(); ++Number) {
    // Carried runs parallel to Report, headings included; true lets a usage record's figures and
    // limit be empty.
    if (!OfShape(Kind, Report[Number], Carried[Number]))
      return Word + " record " + std::to_string(Number - 1) +
             " is not of the report's shape: " + Report[Number];
    Names.push_back("\"" + std::string(QuotedName(Kind, Report[Number])) + "\"");
  }
  std::sort(Names.begin(), Names.end());
  std::string Twice;
  std::size_t Count = 0;
  // Equal names are neighbours after the sort. The look two places back tells a name once however
  // often it comes: of A A A, the second counts and the third does not. Three names at most are
  // told.
  for (std::size_t At = 1; At < Names.size() && Count < 3; ++At)
    if (Names[At] == Names[At - 1] && (At < 2 || Names[At] != Names[At - 2])) {
      Twice += Names[At] + " ";
      ++Count;
    }
  if (!Twice.empty())
    return "names twice in the " + Word + " report: " + Twice;
  return {};
}

// The storage report: each database read gives its units now; one that
// failed keeps its last good records (those of the report in place whose
// DATABASE is its SID).
std::string StorageReport(const std::vector<Database> &Databases, std::string_view Last) {
  std::string Text = std::string(storage::StorageHeading) + "\n";
  std::vector<std::string_view> Kept = LinesOf(Last);
  // A storage report with another heading is dropped, not converted; its failed databases then
  // have no lines until they are read again.
  if (Kept.empty() || Kept.front() != storage::StorageHeading)
    Kept.clear();
  for (const Database &Each : Databases) {
    if (Each.Outcome == 0) {
      Text += Each.StorageRecords;
      continue;
    }
    if (Each.Outcome != 1)
      continue;
    // The comma after the SID makes the match a whole field, so ORCL does not take the lines of
    // ORCL2.
    const std::string Mine = Quoted(Each.Given->Sid) + ",";
    for (std::size_t Line = 1; Line < Kept.size(); ++Line)
      if (Kept[Line].starts_with(Mine))
        Text += std::string(Kept[Line]) + "\n";
  }
  return Text;
}

std::string Joined(const std::vector<std::string> &Lines) {
  std::string Text;
  for (const std::string &Line : Lines)
    Text += Line + "\n";
  return Text;
}

} // namespace

int Publish(const RunSettings &Settings, const std::vector<Configured> &Given,
            std::vector<std::string> &Told) {
  // Sized once and not resized after: Named below holds pointers to the Usage vectors inside.
  std::vector<Database> Databases(Given.size());
  const std::map<std::string, std::string> Remembered =
      RememberedRoles(ReadWhole(Settings.Data + "/databases.csv"));
  const auto LooksEnd = StorageLooksEnd(Settings);
  std::size_t Left = 0;
  for (const Configured &Each : Given)
    Left += Each.Ended == Session::Read ? 1 : 0;
  // Each database read gets an even share of what is left for the looks at
  // the storage.
  const auto NextShare = [&] {
    const auto Share = ShareOf(std::chrono::steady_clock::now(), LooksEnd, Left);
    // A database read in part takes a share without having been counted in Left, so Left may
    // already be 0 and must not wrap.
    Left -= Left > 0 ? 1 : 0;
    return Share;
  };
  for (std::size_t Index = 0; Index < Given.size(); ++Index) {
    Database &Each = Databases[Index];
    Each.Given = &Given[Index];
    Each.Reason = Given[Index].Reason;
    const std::string Directory = Settings.Work + "/" + Given[Index].Sid;
    if (Given[Index].Ended == Session::Skipped)
      Each.Outcome = 2;
    if (Given[Index].Ended == Session::Read) {
      ReadDatabase(Settings, Each, NextShare(), Told);
    } else if (MountedLogin(ReadWhole(Directory + "/output"))) {
      const auto Known = Remembered.find(Given[Index].Sid);
      // For a mounted database, role.txt and the remembered role decide. AsSaid leaves Outcome and
      // Reason as the session ended; otherwise both are replaced, and where the session failed as
      // well its own reason comes first.
      const MountedOutcome Mounted =
          DecideMounted(ReadWhole(Directory + "/role.txt"),
                        Known == Remembered.end() ? std::string() : Known->second);
      Each.Role = Mounted.Role;
      if (Mounted.End != MountedEnd::AsSaid) {
        Each.Outcome = Mounted.End == MountedEnd::Failed ? 1 : 2;
        Each.Reason = Mounted.End == MountedEnd::Failed && Given[Index].Ended == Session::Failed
                          ? Given[Index].Reason + "; " + Mounted.Reason
                          : Mounted.Reason;
      }
    } else if (Given[Index].Ended == Session::Skipped) {
      Each.Role = OpenRole(ReadWhole(Directory + "/database.txt"));
    } else if (PartlyRead(ReadWhole(Directory + "/containers.sql"))) {
      // SQL*Plus ended late (a hang, an error) with the list of containers
      // whole: what it spooled whole is published, the rest fails.
      Each.Ended = "SQL*Plus ended before this was read (" + Given[Index].Reason + ")";
      // Ended must be set by now: ReadDatabase puts it before the reason of a container that
      // failed.
      ReadDatabase(Settings, Each, NextShare(), Told);
      if (Each.Outcome == 0)
        Each.Note = "read in part: " + Given[Index].Reason;
      else
        Each.Reason = Given[Index].Reason;
    }
    if (Each.Outcome == 0) {
      const SessionRead Session = ReadSession(ReadWhole(Directory + "/session.txt"));
      Each.Role = Session.Role.Role.empty() ? OpenRole(ReadWhole(Directory + "/database.txt"))
                                            : Session.Role.Role;
      Each.Instance = Session.Role.Instance;
      if (!Session.Note.empty())
        Each.Note = Each.Note.empty() ? Session.Note : Each.Note + "; " + Session.Note;
      if (!Session.Error.empty())
        Told.push_back("database " + Given[Index].Sid + ": " + Session.Error);
    }
  }

  // The names, over every database read.
  std::vector<NamedRecords> Named;
  // From a place in Named back to Databases: with databases 0 and 2 read, Of is {0, 2} and a
  // LeftOut of database 1 means Databases[2].
  std::vector<std::size_t> Of;
  for (std::size_t Index = 0; Index < Databases.size(); ++Index)
    if (Databases[Index].Outcome == 0) {
      Named.push_back({Databases[Index].Given->Qualifier, &Databases[Index].Usage});
      Of.push_back(Index);
    }
  std::map<std::size_t, std::set<std::string>> Out;
  for (const LeftOut &Each : ScreenNames(Named)) {
    Database &From = Databases[Of[Each.Database]];
    Out[Of[Each.Database]].insert(Each.Name);
    Told.push_back("database " + From.Given->Sid + ": the tablespace \"" + Each.Name +
                   "\" is left out of the reports: its name" + Each.Why);
  }
  // The name goes from both reports, or their names would differ and neither would be replaced.
  // Erasing waits until ScreenNames is done, as that works on views into these records.
  for (auto &[Index, Names] : Out) {
    Database &From = Databases[Index];
    std::erase_if(From.Usage, [&](const std::string &Record) {
      return Names.contains(std::string(QuotedName(ReportKind::Usage, Record)));
    });
    std::erase_if(From.Info, [&](const std::string &Record) {
      return Names.contains(std::string(QuotedName(ReportKind::Info, Record)));
    });
  }
  std::size_t Succeeded = 0, Failures = 0;
  // Runs after the names are screened, because ContainerStates judges by the usage records that
  // remain.
  for (Database &Each : Databases) {
    if (Each.Outcome == 0) {
      for (const std::string &Broken : Each.Broken)
        Told.push_back(
            "database " + Each.Given->Sid + ": the tablespace \"" + Broken +
            "\" is left out of the reports: its name holds a line break (shown as a blank)");
      for (const FailedContainer &Container : Each.Failed)
        Told.push_back("database " + Each.Given->Sid + ": the pluggable database " +
                       Container.Name + ": " + Container.Why + "; its last good records stay");
      if (!ContainerStates(Settings, Each, Told))
        Each.Outcome = 1;
    }
    if (Each.Outcome == 0) {
      ++Succeeded;
      if (!Each.Ended.empty())
        Told.push_back("database " + Each.Given->Sid + ": read in part: " + Each.Given->Reason +
                       "; the records spooled whole are published");
      // A database read in part counts in Succeeded and in Failures: its records can be published,
      // and the run still returns 1.
      if (!Each.Failed.empty() || !Each.Ended.empty())
        ++Failures;
    } else if (Each.Outcome == 1) {
      Told.push_back("database " + Each.Given->Sid + ": " + Each.Reason +
                     "; its last good records stay");
      ++Failures;
    }
  }

  const std::string UsagePath = Settings.Data + "/storeusage.csv";
  const std::string InfoPath = Settings.Data + "/tablespace_info.csv";
  // Writes the state report on whatever path the run ends. Why says that the reports were not
  // replaced, and then a database that was read is set down as FAILED for that reason. Returns
  // Status, or 1 when databases.csv could not be replaced.
  const auto State = [&](int Status, const std::string &Why) {
    std::vector<StateLine> Lines;
    for (Database &Each : Databases) {
      int Outcome = Each.Outcome;
      std::string Reason = Each.Reason;
      if (Outcome == 0 && !Why.empty()) {
        Outcome = 1;
        Reason = "read, but the reports were not replaced: " + Why;
      }
      const std::string &Sid = Each.Given->Sid;
      if (Outcome == 0) {
        Lines.push_back({Sid, "", "OK",
                         OneLine(Each.Note.empty() || Each.StorageState.empty()
                                     ? Each.Note + Each.StorageState
                                     : Each.Note + "; " + Each.StorageState),
                         false, Each.Role, Each.Instance, "", "", true});
        Lines.insert(Lines.end(), Each.States.begin(), Each.States.end());
      } else if (Outcome == 1) {
        Lines.push_back(
            {Sid, "", "FAILED", OneLine(Reason), false, Each.Role, Each.Instance, "", "", true});
        Lines.push_back({Sid, "", "", "", true, "", "", "", "", true});
      } else {
        Lines.push_back({Sid, "", "SKIPPED", OneLine(Reason), false, Each.Role, "", "", "", true});
      }
    }
    const std::string StatePath = Settings.Data + "/databases.csv";
    struct stat Previous {};
    const bool HasPrevious = lstat(StatePath.c_str(), &Previous) == 0 && S_ISREG(Previous.st_mode);
    // The old file's time is the start of the run that wrote it, as WriteNew is given
    // Settings.Start below.
    const long long Since =
        HasPrevious ? static_cast<long long>(Previous.st_mtime) : Settings.Start;
    const std::string Text = StateReport(HasPrevious ? ReadWhole(StatePath) : std::string(),
                                         Settings.Start, Since, Lines);
    const std::string New = Settings.Work + "/databases.csv";
    // rename needs the work directory and the data directory on one file system; readers then see
    // the old file or the new one, not a part.
    if (!WriteNew(New, Text, Settings.Mode, Settings.Start) ||
        rename(New.c_str(), StatePath.c_str()) != 0) {
      Told.push_back(Unwritable(Settings.Data, StatePath) + ": the state report is not up to date");
      return 1;
    }
    return Status;
  };
  // Wraps each return of Publish from here on: State runs first, as its argument, so a message it
  // adds is escaped too.
  const auto Escape = [&](int Status) {
    for (std::string &Line : Told)
      Line = Escaped(Line);
    return Status;
  };

  if (Succeeded == 0) {
    if (Failures == 0)
      return Escape(State(0, ""));
    const std::string Cause = Full(Settings.Data);
    Told.push_back(Cause.empty()
                       ? "no database answered; the last good reports stay"
                       : Cause + ": no database could be read; the last good reports stay");
    return Escape(State(1, ""));
  }

  // Every database's records; a failed database, or a failed container,
  // keeps its last good ones.
  const std::string Current[2] = {ReadWhole(UsagePath), ReadWhole(InfoPath)};
  std::vector<std::string> Reports[2];
  std::vector<bool> Carried[2]; // which records are a last good report's, carried over
  for (int Kind = 0; Kind < 2; ++Kind) {
    const ReportKind Which = Kind == 0 ? ReportKind::Usage : ReportKind::Info;
    std::vector<std::string> &Report = Reports[Kind];
    Report = {HeadingRecord(Which), DashesRecord(Which)};
    const jobdata::Carried Kept = CarryRecords(Which, Current[Kind]);
    // Last is then empty, so what failed has no records in the new reports.
    if (Kept.Failed)
      Told.push_back(Kept.Reason + "; no last good record of it is kept");
    const std::vector<std::string> &Last = Kept.Records;
    // Fresh records are added to Report without touching Carried, so it is first grown to the same
    // length with false. After two headings and five fresh records, a kept one makes both 8 long
    // and sets index 7.
    const auto Keep = [&](const std::string &Line) {
      Report.push_back(Line);
      Carried[Kind].resize(Report.size(), false);
      Carried[Kind].back() = Kept.Reshaped;
    };
    for (const Database &Each : Databases) {
      const std::string &Qualifier = Each.Given->Qualifier;
      if (Each.Outcome == 0) {
        const std::vector<std::string> &Records = Kind == 0 ? Each.Usage : Each.Info;
        Report.insert(Report.end(), Records.begin(), Records.end());
        const std::string Prefix = Qualifier == "-" ? "" : Qualifier + ":";
        for (const FailedContainer &Container : Each.Failed)
          for (const std::string &Line : Last)
            if (NamedUnder(Which, Line, Prefix + Container.Name + ":"))
              Keep(Line);
      } else if (Databases.size() > 1 && Each.Outcome == 1) {
        for (const std::string &Line : Last) {
          bool Mine = false;
          // A database without a qualifier has no mark of its own in the names, so it gets the
          // lines that no qualified database claims. EAST:USERS is not its own when EAST is
          // configured; USERS is.
          if (Qualifier == "-") {
            Mine = true;
            for (const Database &Other : Databases)
              if (Other.Given->Qualifier != "-" &&
                  NamedUnder(Which, Line, Other.Given->Qualifier + ":"))
                Mine = false;
          } else {
            Mine = NamedUnder(Which, Line, Qualifier + ":");
          }
          if (Mine)
            Keep(Line);
        }
      }
    }
    // Covers fresh records after the last kept one, as Whole reads an entry for each record.
    Carried[Kind].resize(Report.size(), false);
  }
  std::vector<std::string> Names[2];
  for (int Kind = 0; Kind < 2; ++Kind) {
    const std::string Why = Whole(Kind == 0 ? ReportKind::Usage : ReportKind::Info, Reports[Kind],
                                  Carried[Kind], Names[Kind]);
    if (!Why.empty()) {
      Told.push_back(Why + "; the last good reports stay");
      return Escape(State(1, Why));
    }
  }
  // Whole has sorted both lists and refused doubles, so unequal vectors mean different sets of
  // names.
  if (Names[0] != Names[1]) {
    std::vector<std::string> Only;
    std::set_symmetric_difference(Names[0].begin(), Names[0].end(), Names[1].begin(),
                                  Names[1].end(), std::back_inserter(Only));
    std::string Differ;
    for (std::size_t At = 0; At < Only.size() && At < 3; ++At)
      Differ += (std::binary_search(Names[0].begin(), Names[0].end(), Only[At]) ? "< " : "> ") +
                Only[At] + " ";
    Told.push_back("the two reports do not name the same tablespaces: " + Differ +
                   "the last good reports stay");
    return Escape(State(1, "the two reports do not name the same tablespaces"));
  }

  const std::string StoragePath = Settings.Data + "/storage.csv";
  const std::string StorageText = StorageReport(Databases, ReadWhole(StoragePath));

  // Both reports are replaced, or neither: the last good usage report keeps
  // a second name in the run's directory until the info report is in
  // place, and goes back if that rename fails.
  const std::string NewUsage = Settings.Work + "/storeusage.csv";
  const std::string NewInfo = Settings.Work + "/tablespace_info.csv";
  // The new reports are written in the work directory before one in place is touched, so a full
  // disk is met while the old ones still stand.
  for (int Kind = 0; Kind < 2; ++Kind) {
    const std::string &Path = Kind == 0 ? NewUsage : NewInfo;
    if (!WriteNew(Path, Joined(Reports[Kind]), Settings.Mode)) {
      const std::string Why = Unwritable(Settings.Data, Path);
      Told.push_back(Why + "; the last good reports stay");
      return Escape(State(1, Why));
    }
  }
  // The storage report likewise: in place first, back if either of the
  // others is not.
  const std::string NewStorage = Settings.Work + "/storage.csv";
  if (!WriteNew(NewStorage, StorageText, Settings.Mode)) {
    const std::string Why = Unwritable(Settings.Data, NewStorage);
    Told.push_back(Why + "; the last good reports stay");
    return Escape(State(1, Why));
  }
  const std::string KeptUsage = Settings.Work + "/kept_usage.csv";
  const std::string KeptStorage = Settings.Work + "/kept_storage.csv";
  struct stat Existing {};
  const bool HadUsage = lstat(UsagePath.c_str(), &Existing) == 0;
  const bool HadStorage = lstat(StoragePath.c_str(), &Existing) == 0;
  // link makes a second name for the same file, without a copy; the rename over the first name
  // leaves the old content under the second.
  if ((HadUsage && link(UsagePath.c_str(), KeptUsage.c_str()) != 0) ||
      (HadStorage && link(StoragePath.c_str(), KeptStorage.c_str()) != 0)) {
    Told.push_back("cannot write in " + Settings.Data + "; the last good reports stay");
    return Escape(State(1, "cannot write in " + Settings.Data));
  }
  // Call it for a report already replaced: it puts the old one back, or removes the new one where
  // there was none.
  const auto Back = [](bool Had, const std::string &Kept, const std::string &Path) {
    if (Had)
      rename(Kept.c_str(), Path.c_str());
    else
      unlink(Path.c_str());
  };
  const std::string NotInPlace = "cannot put the reports in place in " + Settings.Data;
  // The info report goes last. A failure at one step undoes those before it, newest first.
  if (rename(NewStorage.c_str(), StoragePath.c_str()) != 0) {
    Told.push_back(NotInPlace + "; the last good reports stay");
    return Escape(State(1, NotInPlace));
  }
  if (rename(NewUsage.c_str(), UsagePath.c_str()) != 0) {
    Back(HadStorage, KeptStorage, StoragePath);
    Told.push_back(NotInPlace + "; the last good reports stay");
    return Escape(State(1, NotInPlace));
  }
  if (rename(NewInfo.c_str(), InfoPath.c_str()) != 0) {
    Back(HadUsage, KeptUsage, UsagePath);
    Back(HadStorage, KeptStorage, StoragePath);
    Told.push_back(NotInPlace + "; the last good reports stay");
    return Escape(State(1, NotInPlace));
  }
  // The reports are in place; a run with a failed database or container still returns 1.
  return Escape(State(Failures == 0 ? 0 : 1, ""));
}

} // namespace jobdata
