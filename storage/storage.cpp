/*
 * Turns the spooled records of one database, and looks at its files, into capped tablespace totals
 * and a list of storage units. ParseSpool yields the records; CapDatabase reads the host name and
 * the mounts, has the files looked at and passes it all to CapWithLooks. There each file gets the
 * key of the unit that holds it, files with equal keys gather in one entry, and each usage record
 * loses the growth its units have no room for. Looks are matched to files by index, so they must
 * keep the order of PathsToLook.
 */
#include "storage/storage.h"

#include "report/errno_text.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/utsname.h>
#include <unistd.h>

namespace storage {
namespace {

// The largest Oracle block: a data file on disk is its BYTES and one
// header block.
constexpr std::uint64_t LargestBlock = 32768;

// A whole decimal number that is all of Text.
template <typename Integer> std::optional<Integer> Whole(std::string_view Text) {
  Integer Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // from_chars stops without an error at the first character that is no digit, so End is compared
  // as well: "12x" reads as 12 but is refused. A number too large for Integer sets Error, and a
  // minus sign is refused for the unsigned type.
  if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size())
    return std::nullopt;
  return Value;
}
constexpr auto Number = Whole<std::uint64_t>;
// Signed because USABLE_BYTES, the one field read with it, may be below 0.
constexpr auto SignedNumber = Whole<std::int64_t>;

// Splits Text at the first comma: the part before it, and Text after it.
std::string_view Field(std::string_view &Text) {
  const std::size_t Comma = Text.find(',');
  const std::string_view Part = Text.substr(0, Comma);
  // Without a comma Part is the whole of Text and Text becomes empty, so a further call returns an
  // empty field. Number refuses that, which is how a record with too few fields is caught without
  // counting its commas.
  Text = Comma == std::string_view::npos ? std::string_view() : Text.substr(Comma + 1);
  return Part;
}

// A quoted name at the start of Text, its doubled quotes undone; Text
// moves past it and the comma after it.
std::optional<std::string> QuotedName(std::string_view &Text) {
  if (Text.empty() || Text[0] != '"')
    return std::nullopt;
  std::string Name;
  std::size_t At = 1;
  while (At < Text.size()) {
    if (Text[At] == '"') {
      // The doubled quote has to be tested before the closing one. For "A""B",5 the name is A"B
      // and Text is left as 5.
      if (At + 1 < Text.size() && Text[At + 1] == '"') {
        Name += '"';
        At += 2;
        continue;
      }
      // The closing quote must be followed by a comma, so a quoted name cannot be the last field
      // of a record. On this refusal, as on the others, Text has not moved.
      if (At + 1 >= Text.size() || Text[At + 1] != ',')
        return std::nullopt;
      Text = Text.substr(At + 2);
      return Name;
    }
    Name += Text[At++];
  }
  return std::nullopt;
}

// Matched whole and in capitals; a TYPE that is not in this table makes the whole A record a
// failure.
constexpr std::pair<std::string_view, Redundancy> RedundancyWords[] = {
    {"EXTERN", Redundancy::Extern}, {"NORMAL", Redundancy::Normal}, {"HIGH", Redundancy::High},
    {"FLEX", Redundancy::Flex},     {"EXTEND", Redundancy::Extend},
};

// Wants the prefix, the exact count of digits and a colon right after them: "ORA-00942: ..."
// passes, "ORA-942: ..." does not. SP2 messages have four digits where the other two have five.
bool IsErrorLine(std::string_view Line) {
  const auto Digits = [&](std::size_t From, std::size_t Count) {
    // The size is tested first so that neither the colon nor the digits are read past the end of a
    // short line.
    if (Line.size() < From + Count + 1 || Line[From + Count] != ':')
      return false;
    return std::all_of(Line.begin() + static_cast<std::ptrdiff_t>(From),
                       Line.begin() + static_cast<std::ptrdiff_t>(From + Count),
                       [](char C) { return C >= '0' && C <= '9'; });
  };
  return (Line.starts_with("ORA-") && Digits(4, 5)) || (Line.starts_with("TNS-") && Digits(4, 5)) ||
         (Line.starts_with("SP2-") && Digits(4, 4));
}

// One record line into Into, or why it is not of its shape.
std::optional<std::string> ParseRecord(std::string_view Line, ContainerRecords &Into) {
  if (Line.size() < 2 || Line[1] != ',')
    return "not a record";
  std::string_view Rest = Line.substr(2);
  switch (Line[0]) {
  // Each read moves Rest along, so the fields must be read in the order of the record. They are
  // all read before any is checked. PATH comes last and takes everything left, so a path may hold
  // commas; the name may too, being quoted.
  case 'F': {
    FileRecord File;
    auto Name = QuotedName(Rest);
    const auto Bytes = Number(Field(Rest));
    const auto Most = Number(Field(Rest));
    if (!Name || !Bytes || !Most || Rest.empty())
      return "not F,NAME,BYTES,MOST,PATH";
    Into.Files.push_back(FileRecord{std::move(*Name), *Bytes, *Most, std::string(Rest)});
    return std::nullopt;
  }
  case 'P': {
    auto Name = QuotedName(Rest);
    const auto Room = Number(Rest);
    if (!Name || !Room)
      return "not P,NAME,ROOM";
    Into.Pdbs.push_back(PdbRecord{std::move(*Name), *Room});
    return std::nullopt;
  }
  // The group name is not quoted here and ends at the next comma. With nothing after it, as in
  // A,1000,DATA, the record is the short form: Type stays Unknown and the three byte counts stay
  // empty, which CapWithLooks later tells apart from a count of 0.
  case 'A': {
    DiskGroupRecord Group;
    const auto Room = Number(Field(Rest));
    Group.Name = std::string(Field(Rest));
    if (!Room || Group.Name.empty())
      return "not A,ROOM,GROUP";
    Group.Room = *Room;
    if (!Rest.empty()) {
      const std::string_view Type = Field(Rest);
      const auto Word = std::find_if(std::begin(RedundancyWords), std::end(RedundancyWords),
                                     [&](const auto &Row) { return Row.first == Type; });
      Group.TotalBytes = Number(Field(Rest));
      Group.FreeBytes = Number(Field(Rest));
      Group.UsableBytes = SignedNumber(Rest);
      if (Word == std::end(RedundancyWords) || !Group.TotalBytes || !Group.FreeBytes ||
          !Group.UsableBytes)
        return "not A,ROOM,GROUP,TYPE,TOTAL_BYTES,FREE_BYTES,USABLE_BYTES";
      Group.Type = Word->second;
    }
    Into.DiskGroups.push_back(std::move(Group));
    return std::nullopt;
  }
  default:
    return "not an F, P or A record";
  }
}

// Undoes the octal escapes that mountinfo uses for blanks and the like: "\040" is 32, a space. A
// backslash without three octal digits after it, or with a value above 255 such as "\777", is kept
// as it stands.
std::string Unescape(std::string_view Text) {
  std::string Plain;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    if (Text[At] == '\\' && At + 4 <= Text.size()) {
      const std::string_view Octal = Text.substr(At + 1, 3);
      unsigned Value = 0;
      const auto [End, Error] = std::from_chars(Octal.data(), Octal.data() + 3, Value, 8);
      if (Error == std::errc() && End == Octal.data() + 3 && Value < 256) {
        Plain += static_cast<char>(Value);
        // Skips the three digits; the loop's own step skips the backslash.
        At += 3;
        continue;
      }
    }
    Plain += Text[At];
  }
  return Plain;
}

// Compares whole path components: "/data" holds "/data" and "/data/x" but not "/database/x", where
// the character after the prefix is no slash. The root is apart because it already ends in the
// slash looked for.
bool Within(std::string_view Path, std::string_view Point) {
  if (Point == "/")
    return Path.starts_with('/');
  return Path.starts_with(Point) && (Path.size() == Point.size() || Path[Point.size()] == '/');
}

// Types for which PoolKey goes by server and size, not by device number.
constexpr std::string_view NetworkTypes[] = {"nfs",  "nfs4",           "cifs", "smb3",
                                             "ceph", "fuse.glusterfs", "9p"};

std::string DeviceKey(const Mount &Where) {
  return "dev:" + std::to_string(Where.Major) + ":" + std::to_string(Where.Minor);
}

// The value of Name= in a mount's comma-separated options.
std::optional<std::string> Option(std::string_view Options, std::string_view Name) {
  while (!Options.empty()) {
    const std::string_view One = Field(Options);
    // The length is tested first so that reading the character after the name stays inside One.
    // The '=' must follow the name directly, so an option that only begins with the same letters
    // does not match.
    if (One.size() > Name.size() && One.starts_with(Name) && One[Name.size()] == '=')
      return std::string(One.substr(Name.size() + 1));
  }
  return std::nullopt;
}

std::string Plural(std::size_t Count, std::string_view One) {
  return std::to_string(Count) + " " + std::string(One) + (Count == 1 ? "" : "s");
}

// Messages in the order first said, each once.
struct Messages {
  std::vector<std::string> Lines;
  std::set<std::string> Said;
  void Say(std::string Line) {
    // The set takes a copy, so Line is still whole when it is moved into Lines.
    if (Said.insert(Line).second)
      Lines.push_back(std::move(Line));
  }
};

// Changes ASCII letters alone and leaves other bytes as they are, so the result does not depend on
// the locale.
std::string Upper(std::string_view Text) {
  std::string Result(Text);
  for (char &C : Result)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  return Result;
}

// "/u01/x.dbf" gives "/u01", "/x.dbf" gives "/" and a bare "x.dbf" gives ".".
std::string Directory(std::string_view Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string_view::npos)
    return ".";
  return Slash == 0 ? "/" : std::string(Path.substr(0, Slash));
}

// Empty when uname fails. Callers take an empty name as not known, and then do not treat the
// database as running on another host.
std::string ThisHostName() {
  struct utsname Names {};
  if (::uname(&Names) != 0)
    return {};
  return Names.nodename;
}

// Gives no mounts when the table cannot be opened. CapWithLooks then finds no mount under a file
// that was seen, and counts it as not examined.
std::vector<Mount> ReadMounts() {
  std::string Text;
  const int Descriptor = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0)
    return {};
  char Buffer[65536];
  ssize_t Got = 0;
  // Reads until the end since one read need not return the whole table. An interrupted read leaves
  // Got below 0 and is tried again, with nothing appended for it.
  while ((Got = ::read(Descriptor, Buffer, sizeof Buffer)) > 0 || (Got < 0 && errno == EINTR))
    if (Got > 0)
      Text.append(Buffer, static_cast<std::size_t>(Got));
  ::close(Descriptor);
  return ParseMountInfo(Text);
}

// A unit as it is gathered: its members' figures and the files on it.
struct Gathered {
  Unit Made;
  std::set<std::string> MemberDevices;
  std::vector<std::string> MountPoints;
  // Points into the caller's Mounts, which must outlive the gathering.
  std::vector<const Mount *> SeenMounts;
  std::set<std::string> Tablespaces;
  std::set<std::string> Caps;
  std::uint64_t Room = 0;
  bool Capping = false; // its room caps the files on it
  // Tells a room of 0 that was reported from one not yet set, so that the first look at a file
  // system sets Room whatever its value.
  bool RoomKnown = false;
};

} // namespace

// The words of the reports, one a value in the order of the enum.
constexpr std::string_view BindingWords[] = {"maxbytes", "storage", "pdb"};
static_assert(std::size(BindingWords) == static_cast<std::size_t>(Binding::PdbStorage) + 1);
constexpr std::string_view UnitKindWords[] = {"filesystem", "pool", "diskgroup"};
static_assert(std::size(UnitKindWords) == static_cast<std::size_t>(UnitKind::DiskGroup) + 1);
constexpr std::string_view UnitStateWords[] = {"ok", "cannot examine", "not shown",
                                               "no usable space"};
static_assert(std::size(UnitStateWords) == static_cast<std::size_t>(UnitState::NoUsableSpace) + 1);

std::string_view BindingWord(Binding Limit) {
  return BindingWords[static_cast<std::size_t>(Limit)];
}

std::string_view UnitKindWord(UnitKind Kind) {
  return UnitKindWords[static_cast<std::size_t>(Kind)];
}

std::string_view UnitStateWord(UnitState State) {
  return UnitStateWords[static_cast<std::size_t>(State)];
}

std::expected<ContainerRecords, SpoolFailure> ParseSpool(std::string_view Spool) {
  constexpr std::string_view End = "END OF REPORT\n";
  // The end line must also begin a line of its own. Since Body is thus either empty or ends in a
  // line break, both loops below find a break for each line, and Break + 1 never wraps round.
  if (!Spool.ends_with(End) ||
      (Spool.size() > End.size() && Spool[Spool.size() - End.size() - 1] != '\n'))
    return std::unexpected(
        SpoolFailure{0, "the storage records are cut short (no END OF REPORT line at their end)"});
  const std::string_view Body = Spool.substr(0, Spool.size() - End.size());
  std::string Errors;
  std::size_t ErrorCount = 0;
  for (std::size_t At = 0; At < Body.size();) {
    const std::size_t Break = Body.find('\n', At);
    const std::string_view Line = Body.substr(At, Break - At);
    // The count goes up for error lines alone, as the left side is tested first. It goes on past
    // three, but only the first three lines are kept in the reason.
    if (IsErrorLine(Line) && ErrorCount++ < 3)
      Errors += std::string(Line) + " ";
    At = Break + 1;
  }
  if (ErrorCount > 0)
    return std::unexpected(SpoolFailure{0, Errors});
  ContainerRecords Records;
  std::size_t RecordNumber = 0;
  for (std::size_t At = 0; At < Body.size();) {
    const std::size_t Break = Body.find('\n', At);
    const std::string_view Line = Body.substr(At, Break - At);
    ++RecordNumber;
    // The first bad line ends the parse and the records already read are dropped. An empty line
    // counts as a bad one.
    if (const auto Wrong = ParseRecord(Line, Records))
      return std::unexpected(SpoolFailure{RecordNumber, "storage record " +
                                                            std::to_string(RecordNumber) + " is " +
                                                            *Wrong + ": " + std::string(Line)});
    At = Break + 1;
  }
  return Records;
}

// Cuts each line at single blanks and finds the later fields from the "-" word, because the number
// of tags before it varies. Lines of another shape are passed over, so one odd mount does not lose
// the rest.
std::vector<Mount> ParseMountInfo(std::string_view Text) {
  std::vector<Mount> Mounts;
  while (!Text.empty()) {
    const std::size_t Break = Text.find('\n');
    std::string_view Line = Text.substr(0, Break);
    Text = Break == std::string_view::npos ? std::string_view() : Text.substr(Break + 1);
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER
    std::vector<std::string_view> Words;
    while (!Line.empty()) {
      const std::size_t Blank = Line.find(' ');
      Words.push_back(Line.substr(0, Blank));
      Line = Blank == std::string_view::npos ? std::string_view() : Line.substr(Blank + 1);
    }
    const auto Dash = std::find(Words.begin(), Words.end(), "-");
    // Six words must come before the dash, and the dash and three words after it must be there.
    // That is what makes Words[4] and Dash[3] below valid to read.
    if (Words.size() < 6 || Dash == Words.end() || Words.end() - Dash < 4 ||
        Dash - Words.begin() < 6)
      continue;
    Mount One;
    const std::string_view Device = Words[2];
    const std::size_t Colon = Device.find(':');
    const auto Major = Number(Device.substr(0, Colon));
    const auto Minor =
        Colon == std::string_view::npos ? std::nullopt : Number(Device.substr(Colon + 1));
    if (!Major || !Minor)
      continue;
    One.Major = static_cast<unsigned>(*Major);
    One.Minor = static_cast<unsigned>(*Minor);
    // Unescaped only after the line was cut into words; doing it earlier would turn an escaped
    // blank into a separator.
    One.Root = Unescape(Words[3]);
    One.MountPoint = Unescape(Words[4]);
    One.Type = std::string(Dash[1]);
    One.Source = Unescape(Dash[2]);
    One.SuperOptions = Unescape(Dash[3]);
    Mounts.push_back(std::move(One));
  }
  return Mounts;
}

// The result points into Mounts and is null when no mount holds Path. Lengths are compared with >=
// so that of two mounts on the same point the later one wins, being the one that covers the other.
const Mount *MountOf(const std::vector<Mount> &Mounts, std::string_view Path) {
  const Mount *Best = nullptr;
  for (const Mount &One : Mounts)
    if (Within(Path, One.MountPoint) &&
        (Best == nullptr || One.MountPoint.size() >= Best->MountPoint.size()))
      Best = &One;
  return Best;
}

// Follows overlays down to a file system first, then picks the kind of key by its type: pool name,
// server and size, or device. The prefixes keep the kinds from meeting, and CapWithLooks reads
// them again to choose a unit's Id, so both must change together.
std::string PoolKey(const std::vector<Mount> &Mounts, const Mount &Where, const FileLook &Look) {
  const Mount *At = &Where;
  // An overlay's room is that of the file system under its upper
  // directory, itself perhaps an overlay.
  for (int Depth = 0; Depth < 8 && At->Type == "overlay"; ++Depth) {
    const auto Upper = Option(At->SuperOptions, "upperdir");
    // An upper directory given as a relative path (the kernel shows it as
    // it was given) cannot be found: overlays that report one size are
    // taken for one pool, so their rooms are never added up.
    if (Upper && !Upper->starts_with('/'))
      return "overlay:" + std::to_string(Look.Blocks);
    const Mount *Under = Upper ? MountOf(Mounts, *Upper) : nullptr;
    // No upper directory, no mount under it, or a mount that leads back to itself: the overlay
    // then stands for itself by its own device number. The depth limit in the loop ends longer
    // cycles.
    if (Under == nullptr || Under == At)
      break;
    At = Under;
  }
  if (At->Type == "zfs")
    return "zfs:" + At->Source.substr(0, At->Source.find('/'));
  if (std::find(std::begin(NetworkTypes), std::end(NetworkTypes), At->Type) !=
      std::end(NetworkTypes)) {
    // Both "filer:/vol1" and "//filer/share" come down to "filer". Two exports of it whose size is
    // equal then share a key, while different sizes give two units.
    std::string_view Server = At->Source;
    while (Server.starts_with('/'))
      Server.remove_prefix(1);
    Server = Server.substr(0, Server.find_first_of(":/"));
    return "net:" + std::string(Server) + ":" + std::to_string(Look.Blocks);
  }
  return DeviceKey(*At);
}

// "DB01.example.com" and "db01" are the same host. When both names have a domain, or neither has,
// only full equality counts, so "db01.a" and "db01.b" differ.
bool SameHost(std::string_view Database, std::string_view Here) {
  const auto Equal = [](std::string_view A, std::string_view B) {
    return A.size() == B.size() && Upper(A) == Upper(B);
  };
  if (Equal(Database, Here))
    return true;
  const bool DatabaseShort = Database.find('.') == std::string_view::npos;
  const bool HereShort = Here.find('.') == std::string_view::npos;
  if (DatabaseShort == HereShort)
    return false;
  return Equal(Database.substr(0, Database.find('.')), Here.substr(0, Here.find('.')));
}

// The views in Seen point at the paths in Input, not at the copies in Paths, so they stay valid
// when Paths grows. ASM paths are left out, as there is no file on the host to look at.
std::vector<std::string> PathsToLook(const DatabaseInput &Input) {
  std::vector<std::string> Paths;
  std::set<std::string_view> Seen;
  for (const ContainerRecords &Container : Input.Containers)
    for (const FileRecord &File : Container.Files)
      if (!File.Path.starts_with('+') && Seen.insert(File.Path).second)
        Paths.push_back(File.Path);
  return Paths;
}

DatabaseStorage CapWithLooks(const DatabaseInput &Input, const std::vector<FileLook> &Looks,
                             const std::vector<Mount> &Mounts, std::string_view ThisHost) {
  DatabaseStorage Result;
  for (const Usage &One : Input.Usages)
    Result.Usages.push_back(
        CappedUsage{One.Name, One.Used, One.Free, One.Total, Binding::MaxBytes, {}});
  if (Input.Limit == Setting::MaxBytes)
    return Result;
  Messages Told;
  // Stands in for a path without a look. Its outcome is NoAnswer by default, so such a file is
  // reported as not examined and is not capped.
  const FileLook NoLook;
  const std::vector<std::string> Paths = PathsToLook(Input);
  // The keys are views into Paths, which therefore must not change while the index is used.
  std::map<std::string_view, std::size_t> PathIndex;
  for (std::size_t I = 0; I < Paths.size(); ++I)
    PathIndex.emplace(Paths[I], I);
  const bool Elsewhere = Input.HostName && !Input.HostName->empty() && !ThisHost.empty() &&
                         !SameHost(*Input.HostName, ThisHost);
  if (Elsewhere && !Paths.empty())
    Told.Say("the database runs on " + *Input.HostName + ", not on this host (" +
             std::string(ThisHost) + "): its files are not capped by this host's storage");

  // The disk groups, from the A records of any container (each spools
  // them all).
  std::map<std::string, Gathered> Units; // by key
  // Keyed in capitals because the name in a file's path and the name in the A record may differ in
  // case. emplace keeps the first record of a group and ignores the repeats from other containers.
  std::map<std::string, const DiskGroupRecord *> Groups;
  for (const ContainerRecords &Container : Input.Containers)
    for (const DiskGroupRecord &Group : Container.DiskGroups)
      Groups.emplace(Upper(Group.Name), &Group);

  // Each file's unit key, or none where it does not cap it.
  std::map<std::string, std::string> KeyOfPath;
  std::map<std::string, const Mount *> MountOfFolder; // a folder's files share their mount
  std::set<std::string> NotOnHost, NotExamined;
  for (const ContainerRecords &Container : Input.Containers)
    for (const FileRecord &File : Container.Files) {
      const std::uint64_t Grows = File.MaxBytes > File.Bytes ? File.MaxBytes - File.Bytes : 0;
      std::string Key;
      if (File.Path.starts_with('+')) {
        // "+DATA/orcl/x.dbf" has its slash at 5, so four characters from 1 give "DATA". Without a
        // slash the count is huge and substr takes the rest.
        const std::string Name = Upper(File.Path.substr(1, File.Path.find('/') - 1));
        Key = "+" + Name;
        Gathered &Group = Units[Key];
        // An empty Id marks a group met for the first time; its record is applied once and later
        // files only add their growth.
        if (Group.Made.Id.empty()) {
          Group.Made.Id = Key;
          Group.Made.Kind = UnitKind::DiskGroup;
          const auto Found = Groups.find(Name);
          if (Found == Groups.end()) {
            Group.Made.State = UnitState::NotShown;
            Told.Say("the ASM disk group " + Key +
                     " is not in V$ASM_DISKGROUP_STAT, the files in it are not capped by it");
          } else {
            const DiskGroupRecord &Record = *Found->second;
            Group.Made.Size = Record.TotalBytes.value_or(0);
            Group.Room = Record.Room;
            Group.Capping = true;
            const bool Flex = Record.Type == Redundancy::Flex || Record.Type == Redundancy::Extend;
            if (Record.UsableBytes && *Record.UsableBytes <= 0 && !Flex) {
              // No room left to restore redundancy after a failure: its
              // own state; the files can still take the free space, a copy
              // each.
              const std::uint64_t Copies = Record.Type == Redundancy::High     ? 3
                                           : Record.Type == Redundancy::Normal ? 2
                                                                               : 1;
              Group.Made.State = UnitState::NoUsableSpace;
              // In a NORMAL group each byte of a file takes two bytes of disk, so 10 GB free
              // leaves room for 5 GB of files; in a HIGH group a third of the free space is left.
              // Without a free count in the record the room is 0, and the unit still caps.
              Group.Room = Record.FreeBytes.value_or(0) / Copies;
            } else if (!Record.UsableBytes && Record.Room == 0) {
              // A,ROOM,GROUP alone cannot tell a full group from one whose
              // USABLE_FILE_MB is below 0: not capping by it.
              Group.Made.State = UnitState::NoUsableSpace;
              Group.Capping = false;
            }
            if (Group.Made.State == UnitState::NoUsableSpace)
              Told.Say("the ASM disk group " + Key +
                       " has no usable space (USABLE_FILE_MB at or below 0): a disk failure "
                       "would leave its files without their copies");
            Group.RoomKnown = Group.Capping;
          }
        }
      } else if (Elsewhere) {
        NotOnHost.insert(File.Path);
        continue;
      } else {
        const std::size_t Index = PathIndex.at(File.Path);
        // Takes the look by index, not by path; an index past the end of Looks falls back to
        // NoLook.
        const FileLook &Look = Index < Looks.size() ? Looks[Index] : NoLook;
        if (Look.Result == FileLook::Outcome::Absent) {
          NotOnHost.insert(File.Path);
          continue;
        }
        // The file may have grown since the query, so its size may lie anywhere from BYTES to the
        // larger of BYTES and MAXBYTES plus one block. With BYTES 1048576 and MAXBYTES 2097152,
        // sizes from 1048576 to 2129920 are accepted.
        if (Look.Result == FileLook::Outcome::Seen &&
            (!Look.RegularFile || Look.Size < File.Bytes ||
             Look.Size > std::max(File.Bytes, File.MaxBytes) + LargestBlock)) {
          NotOnHost.insert(File.Path);
          Told.Say(File.Path +
                   (Look.RegularFile ? " is " + std::to_string(Look.Size) + " bytes here, " +
                                           std::to_string(File.Bytes) + " in the database"
                                     : std::string(" is not a regular file here")) +
                   ": not the database's file, not capped by this host's storage");
          continue;
        }
        if (Look.Result != FileLook::Outcome::Seen) {
          NotExamined.insert(File.Path);
          const Mount *Under = MountOf(Mounts, File.Path);
          // The '?' keeps unanswered files apart from a file system at the same mount point that
          // did answer. The unit never becomes Capping, so it lowers no TOTAL. The two are joined
          // near the end, once the Ids are known.
          Key = "?" + (Under ? Under->MountPoint : Directory(File.Path));
          Gathered &Silent = Units[Key];
          Silent.Made.Id = Key.substr(1);
          Silent.Made.State = UnitState::CannotExamine;
          Told.Say(Look.Result == FileLook::Outcome::NoAnswer
                       ? "cannot examine " + Silent.Made.Id +
                             ": no answer within the deadline, the files under it are not "
                             "capped by its storage"
                       : "cannot examine " + Directory(File.Path) + ": " +
                             report::ErrnoText(Look.Error) +
                             ", the files in it are not capped by its file system");
        } else {
          // Taken from the real path, since a symbolic link can lead to another mount than the one
          // its own path lies on.
          const std::string Folder = Directory(Look.RealPath);
          auto Cached = MountOfFolder.find(Folder);
          if (Cached == MountOfFolder.end())
            Cached = MountOfFolder.emplace(Folder, MountOf(Mounts, Look.RealPath)).first;
          const Mount *Under = Cached->second;
          if (Under == nullptr) {
            NotExamined.insert(File.Path);
            continue;
          }
          Key = PoolKey(Mounts, *Under, Look);
          Gathered &Storage = Units[Key];
          // Gathers what the later steps need: more than one device makes the unit a pool, and the
          // mounts seen supply its Id.
          Storage.MemberDevices.insert(DeviceKey(*Under));
          Storage.MountPoints.push_back(Under->MountPoint);
          Storage.SeenMounts.push_back(Under);
          Storage.Capping = true;
          // The smallest room of the members wins and Size is taken from that same look, so the
          // two belong together. With members that report 40 and 25 free, the unit has 25.
          if (!Storage.RoomKnown || Look.Avail < Storage.Room) {
            Storage.Room = Look.Avail;
            Storage.Made.Size = Look.Blocks;
          }
          Storage.RoomKnown = true;
        }
      }
      Gathered &On = Units[Key];
      On.Made.CanStillGrow += Grows;
      On.Tablespaces.insert(File.Tablespace);
      // Files left by a continue above have no entry here, which is what keeps them from being
      // capped further down.
      KeyOfPath[File.Path] = Key;
    }

  // The Ids of file systems and pools.
  for (auto &[Key, Storage] : Units) {
    // Disk groups and unanswered mounts already have their Id from the loop above.
    if (!Storage.Made.Id.empty())
      continue;
    Storage.Made.Kind = Storage.MemberDevices.size() > 1 ? UnitKind::Pool : UnitKind::FileSystem;
    if (Key.starts_with("zfs:")) {
      Storage.Made.Id = Key;
    } else if (Key.starts_with("dev:")) {
      // The first mount point of the file system, one showing its root
      // before a bind mount of a folder in it: of those the files were
      // seen under, or of all (the file system under an overlay).
      const auto Before = [](const Mount *A, const Mount *B) {
        if ((A->Root == "/") != (B->Root == "/"))
          return A->Root == "/";
        return A->MountPoint < B->MountPoint;
      };
      const Mount *First = nullptr;
      for (const Mount *One : Storage.SeenMounts)
        if (DeviceKey(*One) == Key && (First == nullptr || Before(One, First)))
          First = One;
      // Needed for a file system found under an overlay: the mounts seen are then the overlays,
      // whose device differs from the one in Key.
      if (First == nullptr)
        for (const Mount &One : Mounts)
          if (DeviceKey(One) == Key && (First == nullptr || Before(&One, First)))
            First = &One;
      Storage.Made.Id = First ? First->MountPoint : Key;
    } else {
      // For network volumes and for overlays known by their size alone. The list has at least one
      // entry, as the file that made the unit added its mount point.
      Storage.Made.Id = *std::min_element(Storage.MountPoints.begin(), Storage.MountPoints.end());
    }
    Storage.Made.FreeToDatabase = Storage.Room;
  }
  for (auto &[Key, Group] : Units)
    if (Group.Made.Kind == UnitKind::DiskGroup)
      Group.Made.FreeToDatabase = Group.Capping ? Group.Room : 0;

  // Each tablespace: its growth, and per unit what its files there can grow.
  struct Growth {
    std::uint64_t All = 0;
    std::map<std::string, std::uint64_t> ByUnit;
  };
  std::map<std::string, Growth> Grows;
  // A tablespace's file listed by more than one container adds its growth once.
  std::set<std::pair<std::string, std::string>> Counted;
  for (const ContainerRecords &Container : Input.Containers)
    for (const FileRecord &File : Container.Files) {
      if (!Counted.emplace(File.Tablespace, File.Path).second)
        continue;
      const std::uint64_t More = File.MaxBytes > File.Bytes ? File.MaxBytes - File.Bytes : 0;
      Growth &Of = Grows[File.Tablespace];
      Of.All += More;
      const auto Key = KeyOfPath.find(File.Path);
      // All takes the growth of each file, while ByUnit takes it only where a unit caps. The
      // difference matters below: the PDB limit works on All.
      if (Key != KeyOfPath.end() && Units[Key->second].Capping)
        Of.ByUnit[Key->second] += More;
    }
  std::map<std::string, std::uint64_t> PdbRooms;
  for (const ContainerRecords &Container : Input.Containers)
    for (const PdbRecord &Pdb : Container.Pdbs)
      PdbRooms.emplace(Pdb.Tablespace, Pdb.Room);

  for (CappedUsage &One : Result.Usages) {
    const auto Of = Grows.find(One.Name);
    std::uint64_t Lowered = 0, Most = 0;
    const std::string *Binds = nullptr;
    if (Of != Grows.end())
      for (const auto &[Key, More] : Of->second.ByUnit) {
        Gathered &On = Units[Key];
        // Each tablespace is held against the whole room of the unit, even when others grow on the
        // same one. With growth 60 and room 25, the 35 that cannot be had comes off, and a TOTAL
        // of 100 becomes 65. The losses on several units add up.
        if (More <= On.Room)
          continue;
        const std::uint64_t Over = More - On.Room;
        Lowered += Over;
        On.Caps.insert(One.Name);
        if (Over > Most) {
          Most = Over;
          // The unit that takes away the most is the one named. The pointer stays valid because
          // map entries do not move, and the Id is copied before the units are moved out.
          Binds = &On.Made.Id;
        }
      }
    std::uint64_t Total = One.Total > Lowered ? One.Total - Lowered : 0;
    const auto Pdb = PdbRooms.find(One.Name);
    if (Pdb != PdbRooms.end()) {
      const std::uint64_t All = Of == Grows.end() ? 0 : Of->second.All;
      // The PDB limit replaces all growth: with TOTAL 100, growth 60 and a PDB room of 10, it
      // gives 40 + 10 = 50. It binds only when lower than what storage left, so at a tie storage
      // stays the limit.
      const std::uint64_t Capped = (One.Total > All ? One.Total - All : 0) + Pdb->second;
      if (Capped < Total) {
        Total = Capped;
        One.Limit = Binding::PdbStorage;
      }
    }
    if (One.Limit != Binding::PdbStorage && Binds != nullptr) {
      One.Limit = Binding::Storage;
      One.Unit = *Binds;
    }
    // TOTAL never goes below what is used, which also keeps the unsigned subtraction for Free from
    // wrapping round.
    One.Total = std::max(Total, One.Used);
    One.Free = One.Total - One.Used;
  }

  // A mount point under which some files answered and some did not: one
  // unit, with the figures of those that answered; the others stay
  // uncapped.
  for (auto Silent = Units.begin(); Silent != Units.end();) {
    const auto Same = std::find_if(Units.begin(), Units.end(), [&](const auto &Other) {
      return Silent->first.starts_with('?') && !Other.first.starts_with('?') &&
             Other.second.Made.Id == Silent->second.Made.Id;
    });
    if (Same == Units.end()) {
      ++Silent;
      continue;
    }
    Same->second.Tablespaces.insert(Silent->second.Tablespaces.begin(),
                                    Silent->second.Tablespaces.end());
    Same->second.Made.CanStillGrow += Silent->second.Made.CanStillGrow;
    Silent = Units.erase(Silent);
  }
  // The sets are already in order, so the lists come out sorted. Made is moved away here, and
  // Units must not be read afterwards.
  for (auto &[Key, Gather] : Units) {
    Gather.Made.Tablespaces.assign(Gather.Tablespaces.begin(), Gather.Tablespaces.end());
    Gather.Made.Caps.assign(Gather.Caps.begin(), Gather.Caps.end());
    Result.Units.push_back(std::move(Gather.Made));
  }
  std::sort(Result.Units.begin(), Result.Units.end(),
            [](const Unit &A, const Unit &B) { return A.Id < B.Id; });

  Result.FilesNotOnHost = NotOnHost.size();
  Result.FilesNotExamined = NotExamined.size();
  // A file not on this host outweighs one that did not answer: when both occur the result is
  // NotVerified, and State still names both.
  if (Paths.empty())
    Result.Verified = Verification::NotLooked;
  else if (!NotOnHost.empty())
    Result.Verified = Verification::NotVerified;
  else if (!NotExamined.empty())
    Result.Verified = Verification::NotExamined;
  else
    Result.Verified = Verification::Verified;
  std::vector<std::string> Parts;
  if (!NotOnHost.empty()) {
    Parts.push_back("storage not verified: " + Plural(NotOnHost.size(), "file") +
                    " not on this host");
    // Has to be said before Told.Lines is moved into the result.
    Told.Say(Parts.back() + ", their TOTAL is their MAXBYTES");
  }
  if (!NotExamined.empty())
    Parts.push_back("storage not examined: " + Plural(NotExamined.size(), "file") +
                    " did not answer");
  for (const std::string &Part : Parts)
    Result.State += (Result.State.empty() ? "" : "; ") + Part;
  Result.Messages = std::move(Told.Lines);
  return Result;
}

// Writes the unit records without the heading. A quote inside a text field is doubled, so a name
// such as A"B is written as "A""B" and stays one field.
std::string StorageRecords(std::string_view Database, const DatabaseStorage &Storage) {
  const auto Quoted = [](std::string_view Text) {
    std::string Field = "\"";
    for (const char C : Text)
      Field += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Field + "\"";
  };
  std::string Records;
  for (const Unit &One : Storage.Units) {
    std::string Names;
    for (const std::string &Name : One.Caps)
      Names += (Names.empty() ? "" : ", ") + Name;
    Records += Quoted(Database) + "," + Quoted(One.Id) + "," + Quoted(UnitKindWord(One.Kind)) +
               "," + std::to_string(One.Size) + "," + std::to_string(One.FreeToDatabase) + "," +
               std::to_string(One.CanStillGrow) + "," + Quoted(Names) + "," +
               Quoted(UnitStateWord(One.State)) + "\n";
  }
  return Records;
}

DatabaseStorage CapDatabase(const DatabaseInput &Input) {
  // With this setting the host name, the mounts and the files are not read at all.
  if (Input.Limit == Setting::MaxBytes)
    return CapWithLooks(Input, {}, {}, {});
  const std::string Here = ThisHostName();
  // The same test as in CapWithLooks, and the two must agree: if only this one held, the files
  // would go there without looks and be reported as unanswered, not as lying on another host.
  const bool Elsewhere = Input.HostName && !Input.HostName->empty() && !Here.empty() &&
                         !SameHost(*Input.HostName, Here);
  const std::vector<std::string> Paths =
      Elsewhere ? std::vector<std::string>() : PathsToLook(Input);
  const std::vector<Mount> Mounts = ReadMounts();
  std::vector<FileLook> Looks;
  if (!Paths.empty()) {
    std::vector<std::string> Points;
    Points.reserve(Mounts.size());
    for (const Mount &One : Mounts)
      Points.push_back(One.MountPoint);
    // The mount points are passed in the order of Mounts, and the looks come back for the very
    // list that CapWithLooks builds again from Input.
    Looks = LookAt(Paths, Points, Input.Deadline);
  }
  return CapWithLooks(Input, Looks, Mounts, Here);
}

} // namespace storage
