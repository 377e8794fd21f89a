#include "jobdata/state.h"

#include "report/report_table.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

namespace jobdata {

namespace {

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
  std::string Record;
};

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

std::string StateReport(std::string_view Previous, long long Start, long long Since,
                        const std::vector<StateLine> &Lines) {
  std::map<std::pair<std::string, std::string>, Previously> Seen;
  std::map<std::string, std::vector<std::string>> Containers; // in the previous report's order
  if (auto Table = report::ParseReport(Previous); Table && Table->FieldCount() == 6) {
    const auto Line = [&](std::size_t Record) {
      const std::size_t Begin = Table->RecordStart(Record);
      const std::size_t End = Record + 1 < Table->RecordCount() ? Table->RecordStart(Record + 1)
                                                                : Table->FileBytes().size();
      std::string_view Text = Table->FileBytes().substr(Begin, End - Begin);
      while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.remove_suffix(1);
      return std::string(Text);
    };
    for (std::size_t Record = 1; Record < Table->RecordCount(); ++Record) {
      Previously Each;
      if (!AllDigits(Table->Field(Record, 3), Each.Ago) ||
          !AllDigits(Table->Field(Record, 4), Each.Last))
        continue;
      Each.Record = Line(Record);
      const std::string Database(Table->Field(Record, 0)), Container(Table->Field(Record, 1));
      Seen[{Database, Container}] = std::move(Each);
      if (!Container.empty())
        Containers[Database].push_back(Container);
    }
  }
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> Records;
  for (const StateLine &Each : Lines) {
    if (Each.Repeat) {
      for (const std::string &Container : Containers[Each.Database])
        Records.push_back({{Each.Database, Container}, Seen[{Each.Database, Container}].Record});
      continue;
    }
    const auto Key = std::make_pair(Each.Database, Each.Container);
    const auto Found = Seen.find(Key);
    long long When = 0, Waited = 0;
    if (Each.State == "OK" || Each.State == "READ WRITE") {
      When = Start;
    } else {
      When = Found != Seen.end() ? Found->second.Last : 0;
      if (Each.State == "SKIPPED")
        Waited = 0;
      else if (When > 0)
        Waited = Start - When;
      else if (Found != Seen.end())
        Waited = Found->second.Ago + Start - Since;
    }
    Waited = std::max(Waited, 0LL);
    Records.push_back({Key, Quoted(Each.Database) + "," + Quoted(Each.Container) + "," +
                                Quoted(Each.State) + "," + std::to_string(Waited) + "," +
                                std::to_string(When) + "," + Quoted(Each.Reason)});
  }
  std::stable_sort(Records.begin(), Records.end(),
                   [](const auto &A, const auto &B) { return A.first < B.first; });
  std::string Report(StateHeading);
  Report += '\n';
  for (const auto &Each : Records)
    Report += Each.second + "\n";
  return Report;
}

} // namespace jobdata
