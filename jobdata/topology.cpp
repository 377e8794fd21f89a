#include "jobdata/topology.h"

#include "jobdata/records.h"

#include <algorithm>
#include <cstdlib>

namespace jobdata {

namespace {

std::vector<std::string_view> Fields(std::string_view Line) {
  std::vector<std::string_view> Field;
  for (;;) {
    const std::size_t Comma = Line.find(',');
    Field.push_back(Line.substr(0, Comma));
    if (Comma == std::string_view::npos)
      return Field;
    Line.remove_prefix(Comma + 1);
  }
}

// The data lines of a whole spool, or Why it is not whole.
bool DataLines(std::string_view Text, std::string_view File, std::vector<std::string_view> &Lines,
               std::string &Why) {
  if (Text.empty()) {
    Why = "no " + std::string(File);
    return false;
  }
  if (const std::string Error = SpoolError(Text); !Error.empty()) {
    Why = std::string(File) + ": " + Error;
    return false;
  }
  if (!WholeSpool(Text)) {
    Why = std::string(File) + " is cut short (no END OF REPORT line at its end)";
    return false;
  }
  for (const std::string_view Line : LinesOf(Text))
    if (!Line.empty() && Line != "END OF REPORT")
      Lines.push_back(Line);
  return true;
}

std::string Lower(std::string_view Text) {
  std::string Out(Text);
  for (char &Byte : Out)
    if (Byte >= 'A' && Byte <= 'Z')
      Byte = static_cast<char>(Byte - 'A' + 'a');
  return Out;
}

bool Open(std::string_view Mode) { return Mode == "READ WRITE" || Mode == "READ ONLY"; }

} // namespace

std::string SpoolError(std::string_view Text) {
  for (const std::string_view Line : LinesOf(Text))
    if (IsErrorLine(Line))
      return std::string(Line);
  return {};
}

bool MountedLogin(std::string_view Output) {
  for (const std::string_view Line : LinesOf(Output))
    if (Line.starts_with("ORA-01033:"))
      return true;
  return false;
}

std::string OpenRole(std::string_view Text) {
  if (!WholeSpool(Text) || !SpoolError(Text).empty())
    return {};
  const std::string_view First = LinesOf(Text).front();
  return First == "END OF REPORT" ? std::string() : std::string(First.substr(0, First.find(',')));
}

bool PartlyRead(std::string_view List) {
  std::vector<std::string_view> Lines = LinesOf(List);
  while (!Lines.empty() && Lines.back().empty())
    Lines.pop_back();
  return !Lines.empty() && Lines.back() == "REM END OF LIST";
}

RoleRead ReadRole(std::string_view Text) {
  RoleRead Read;
  std::vector<std::string_view> Lines;
  if (!DataLines(Text, "role.txt", Lines, Read.Why))
    return Read;
  const std::vector<std::string_view> Field =
      Lines.empty() ? std::vector<std::string_view>{} : Fields(Lines.front());
  if (Field.size() < 4 || Field[1].empty()) {
    Read.Why = "role.txt holds no role";
    return Read;
  }
  Read.Role = Field[1];
  Read.OpenMode = Field[2];
  Read.Instance = Field[3];
  return Read;
}

MountedOutcome DecideMounted(std::string_view RoleText, std::string_view Remembered) {
  MountedOutcome Outcome;
  const RoleRead Read = ReadRole(RoleText);
  if (!Read.Role.empty()) {
    Outcome.Role = Read.Role;
    if (Read.Role == "PRIMARY") {
      Outcome.End = MountedEnd::Failed;
      Outcome.Reason = "the primary database is " + Read.OpenMode + ", not open";
    } else {
      Outcome.End = MountedEnd::Skipped;
      Outcome.Reason = "a " + Lower(Read.Role) + " (" + Read.OpenMode + "): not reported";
    }
    return Outcome;
  }
  const std::string Unread =
      "its role was not read (" +
      (RoleText.empty() ? std::string("no role.txt: role.sql needs a SYSDG login") : Read.Why) +
      ")";
  // A standby remembered may have become the primary since (a failover):
  // only the role read now skips it; a primary remembered fails.
  Outcome.Role = Remembered;
  if (Remembered == "PRIMARY") {
    Outcome.End = MountedEnd::Failed;
    Outcome.Reason = "the primary database when last read is not open; " + Unread;
  }
  return Outcome;
}

SessionRead ReadSession(std::string_view Text) {
  SessionRead Read;
  std::vector<std::string_view> Lines;
  if (!DataLines(Text, "session.txt", Lines, Read.Error)) {
    if (Text.empty())
      Read.Error.clear(); // a run before session.txt was spooled
    return Read;
  }
  const std::vector<std::string_view> Field =
      Lines.empty() ? std::vector<std::string_view>{} : Fields(Lines.front());
  if (Field.size() < 6) {
    Read.Error = "session.txt is not of its shape";
    return Read;
  }
  Read.Role = {std::string(Field[1]), std::string(Field[2]), std::string(Field[5]), ""};
  Read.Cdb = Field[3] == "YES";
  Read.Container = Field[4];
  if (Read.Cdb && Read.Container != "CDB$ROOT")
    Read.Note = "logged in through the service of the pluggable database " + Read.Container +
                ": that one alone is read";
  return Read;
}

PdbsRead ReadPdbs(std::string_view Text, const std::set<std::string> &Present,
                  const std::map<std::string, std::string, std::less<>> &Failed) {
  PdbsRead Read;
  std::vector<std::string_view> Lines;
  if (!DataLines(Text, "pdbs.txt", Lines, Read.Why))
    return Read;
  struct Row {
    long long Instance = 0;
    std::string Name, Mode;
    bool Restricted = false, Local = false;
  };
  // Each pluggable database's rows, in the spool's order (by CON_ID).
  std::vector<std::pair<std::string, std::vector<Row>>> Pdbs;
  std::map<std::string, std::string> Status;
  for (const std::string_view Line : Lines) {
    const std::vector<std::string_view> Field = Fields(Line);
    if (Field.size() < 8) {
      Read.Why = "pdbs.txt: a record not of its shape: " + std::string(Line);
      return Read;
    }
    const std::string Name(Field[1]);
    if (Pdbs.empty() || Pdbs.back().first != Name)
      Pdbs.push_back({Name, {}});
    Status.emplace(Name, Field[2]);
    Pdbs.back().second.push_back({std::atoll(std::string(Field[3]).c_str()), std::string(Field[4]),
                                  std::string(Field[5]), Field[6] == "YES", Field[7] == "YES"});
  }
  for (auto &[Name, Rows] : Pdbs) {
    std::sort(Rows.begin(), Rows.end(),
              [](const Row &A, const Row &B) { return A.Instance < B.Instance; });
    PdbState State;
    State.Name = Name;
    State.Status = Status[Name];
    const auto ModeOf = [](const Row &Each) {
      return Each.Mode + (Each.Restricted ? " RESTRICTED" : "");
    };
    for (const Row &Each : Rows)
      State.Modes += (State.Modes.empty() ? "" : " ") + Each.Name + "=" + ModeOf(Each);
    const auto Local =
        std::find_if(Rows.begin(), Rows.end(), [](const Row &Each) { return Each.Local; });
    // The instance that answers for it: the first where it is open and
    // readable, else the first where it is open, else the first.
    auto Reporter = std::find_if(Rows.begin(), Rows.end(), [](const Row &Each) {
      return Open(Each.Mode) && !Each.Restricted;
    });
    if (Reporter == Rows.end())
      Reporter =
          std::find_if(Rows.begin(), Rows.end(), [](const Row &Each) { return Open(Each.Mode); });
    const bool OpenAnywhere = Reporter != Rows.end();
    if (Reporter == Rows.end())
      Reporter = Rows.begin();
    const bool In = Present.contains(Name);
    // One node answers for it, whichever others read it too: the reporter's.
    State.Reports = Local == Rows.end() || Reporter == Local;
    const std::string Here = Local == Rows.end() ? std::string() : ModeOf(*Local);
    const std::string HereName = Local == Rows.end() ? std::string("this instance") : Local->Name;
    if (const auto Found = Failed.find(Name); Found != Failed.end()) {
      State.State = "FAILED";
      State.Reason = Name + ": " + Found->second;
    } else if (In) {
      State.State = Here.empty() ? "READ WRITE" : Here;
      if (State.State != "READ WRITE")
        State.Reason = Name + " is " + State.State + " on " + HereName +
                       "; its tablespaces are in the reports";
    } else if (Here == "READ WRITE" || Here == "READ ONLY") {
      State.State = "FAILED";
      State.Reason = Name + " is " + Here + " on " + HereName +
                     " but was not read: its tablespaces are not in the reports";
      State.Told = Name + " (" + Here + ") is not in the reports: it was not read";
    } else if (OpenAnywhere && Reporter != Local) {
      // Another instance has it open and reads it: not a failure here.
      State.State = ModeOf(*Reporter);
      State.Reason = Name + " is " + (Here.empty() ? "not started" : Here) + " on " + HereName +
                     ", " + ModeOf(*Reporter) + " on " + Reporter->Name + ", whose node reports it";
    } else {
      State.State = Here.empty() ? ModeOf(*Reporter) : Here;
      State.Reason = Name + " is " + State.State + " on " +
                     (Rows.size() > 1 && !OpenAnywhere ? "every instance" : HereName) +
                     "; its tablespaces are not in the reports";
      State.Told = Name + " (" +
                   (Local == Rows.end() ? State.State
                                        : Local->Mode + (Local->Restricted ? ", RESTRICTED" : "")) +
                   ") is not in the reports";
    }
    Read.States.push_back(std::move(State));
  }
  Read.Whole = true;
  return Read;
}

} // namespace jobdata
