/*
 * Builds the next report's text from the previous report's text and this run's outcomes, with no
 * file access and nothing kept between calls: what must survive from run to run travels in the
 * report itself. ReadPrevious indexes the old records by database and container, and both
 * RememberedRoles and StateReport start from that index. StateReport then works out each outcome's
 * times against it, and Record and Quoted turn the columns into text. Column positions are plain
 * numbers here, so they must stay in step with StateHeading.
 */
#include "jobdata/state.h"

#include "report/report_table.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

namespace jobdata {

namespace {

// The digit check comes first because from_chars would accept a minus sign. Empty text or a number
// too large for long long gives false and leaves Value as it was.
bool AllDigits(std::string_view Text, long long &Value) {
  if (Text.empty())
    return false;
  for (const char Byte : Text)
    if (Byte < '0' || Byte > '9')
      return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc{} && End == Text.data() + Text.size();
}

struct Previously {
  long long Last = 0;
  long long Ago = 0;
  long long SinceState = 0;
  bool HasSinceState = false;
  std::vector<std::string> Field; // StateFields of them, the later ones empty in the first shape
};

// The previous report's records by database and container, and each
// database's containers in its order; a report that does not parse counts
// as none.
void ReadPrevious(std::string_view Previous,
                  std::map<std::pair<std::string, std::string>, Previously> &Seen,
                  std::map<std::string, std::vector<std::string>> &Containers) {
  const auto Table = report::ParseReport(Previous);
  if (!Table || (Table->FieldCount() != StateFirstFields && Table->FieldCount() != StateFields))
    return;
  // Record 0 is the heading. A record whose SINCE_SUCCESS or LAST_SUCCESS is not a plain number is
  // passed over, and the rest still count.
  for (std::size_t Record = 1; Record < Table->RecordCount(); ++Record) {
    Previously Each;
    if (!AllDigits(Table->Field(Record, 3), Each.Ago) ||
        !AllDigits(Table->Field(Record, 4), Each.Last))
      continue;
    // Padding to the full width lets later code index columns 6, 7 and 11 whichever shape was
    // read.
    for (std::size_t Field = 0; Field < StateFields; ++Field)
      Each.Field.emplace_back(Field < Table->FieldCount() ? Table->Field(Record, Field)
                                                          : std::string_view());
    Each.HasSinceState = AllDigits(Each.Field[7], Each.SinceState);
    if (Each.Field[11].empty())
      Each.Field[11] = "YES"; // the first shape: every record this node's
    // Copied before Each is moved from, as both are still needed after it.
    const std::string Database = Each.Field[0], Container = Each.Field[1];
    Seen[{Database, Container}] = std::move(Each);
    if (!Container.empty())
      Containers[Database].push_back(Container);
  }
}

std::string Record(const std::vector<std::string> &Field) {
  std::string Text;
  for (std::size_t Each = 0; Each < Field.size(); ++Each) {
    if (Each > 0)
      Text += ',';
    // SINCE_SUCCESS, LAST_SUCCESS and SINCE_STATE go out unquoted. An empty one, such as
    // SINCE_STATE in a repeated first-shape record, becomes 0.
    const bool Number = Each == 3 || Each == 4 || Each == 7;
    Text += Number ? (Field[Each].empty() ? "0" : Field[Each]) : Quoted(Field[Each]);
  }
  return Text;
}

} // namespace

std::string OneLine(std::string_view Text) {
  std::string Line;
  for (char Byte : Text) {
    if (Byte == '\t' || Byte == '\r' || Byte == '\n')
      Byte = ' ';
    if (Byte >= ' ' && Byte <= '~')
      Line += Byte;
  }
  if (Line.size() > 200)
    Line.resize(200);
  return Line;
}

std::string Quoted(std::string_view Text) {
  std::string Out = "\"";
  for (const char Byte : Text) {
    Out += Byte;
    if (Byte == '"')
      Out += '"';
  }
  return Out + "\"";
}

std::map<std::string, std::string> RememberedRoles(std::string_view Previous) {
  std::map<std::pair<std::string, std::string>, Previously> Seen;
  std::map<std::string, std::vector<std::string>> Containers;
  ReadPrevious(Previous, Seen, Containers);
  std::map<std::string, std::string> Roles;
  // An empty container marks the database's own record.
  for (const auto &[Key, Each] : Seen)
    if (Key.second.empty() && !Each.Field[6].empty())
      Roles[Key.first] = Each.Field[6];
  return Roles;
}

std::string StateReport(std::string_view Previous, long long Start, long long Since,
                        const std::vector<StateLine> &Lines) {
  std::map<std::pair<std::string, std::string>, Previously> Seen;
  std::map<std::string, std::vector<std::string>> Containers; // in the previous report's order
  ReadPrevious(Previous, Seen, Containers);
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> Records;
  for (const StateLine &Each : Lines) {
    if (Each.Repeat) {
      for (const std::string &Container : Containers[Each.Database]) {
        // The entry exists, since ReadPrevious fills both maps together. Only SINCE_STATE moves
        // on: 300 written at 1000 becomes 900 in a run starting at 1600.
        Previously &Last = Seen[{Each.Database, Container}];
        if (Last.HasSinceState)
          Last.Field[7] = std::to_string(Last.SinceState + std::max(Start - Since, 0LL));
        Records.push_back({{Each.Database, Container}, Record(Last.Field)});
      }
      continue;
    }
    const auto Key = std::make_pair(Each.Database, Each.Container);
    const auto Found = Seen.find(Key);
    long long When = 0, Waited = 0;
    if (Each.State == "OK" || Each.State == "READ WRITE") {
      When = Start;
    } else {
      // With a known success the wait counts from it: last read at 9000, start 10300, gives 1300.
      // With none, the previous wait grows by the time between runs: 600 written at 10000 becomes
      // 900 at 10300. A record not seen before starts at 0.
      When = Found != Seen.end() ? Found->second.Last : 0;
      if (Each.State == "SKIPPED")
        Waited = 0;
      else if (When > 0)
        Waited = Start - When;
      else if (Found != Seen.end())
        Waited = Found->second.Ago + Start - Since;
    }
    // A clock set back between runs must not give a negative number, which AllDigits would refuse
    // next time, losing the record.
    Waited = std::max(Waited, 0LL);
    long long SinceState = 0;
    // A changed state, or a previous record without SINCE_STATE, starts again from 0.
    if (Found != Seen.end() && Found->second.Field[2] == Each.State && Found->second.HasSinceState)
      SinceState = Found->second.SinceState + std::max(Start - Since, 0LL);
    std::string Role = Each.Role;
    if (Role.empty() && Found != Seen.end())
      Role = Found->second.Field[6];
    Records.push_back(
        {Key, Record({Each.Database, Each.Container, Each.State, std::to_string(Waited),
                      std::to_string(When), Each.Reason, Role, std::to_string(SinceState),
                      Each.Instance, Each.Modes, Each.PdbStatus, Each.Reports ? "YES" : "NO"})});
  }
  // The empty container sorts first, so a database's own record precedes its containers'.
  std::stable_sort(Records.begin(), Records.end(),
                   [](const auto &A, const auto &B) { return A.first < B.first; });
  std::string Report(StateHeading);
  Report += '\n';
  for (const auto &Each : Records)
    Report += Each.second + "\n";
  return Report;
}

} // namespace jobdata
