#include "report/merged_names.h"

#include "report/field_scan.h"
#include "report/internal/utf8.h"
#include "report/line_ends.h"
#include "report/trim_blanks.h"

#include <new>
#include <string>
#include <unordered_map>

namespace report {

namespace {

// The name of Record as the file spells it: its field's bytes with the
// quoting undone but every byte kept, through TrimBlanks (which stops at a
// byte that does not decode, as at U+FFFD).
std::string Spelling(const ReportTable &Table, std::size_t Record, std::size_t NameField) {
  const std::string_view Bytes = Table.FileBytes();
  std::size_t At = Table.RecordStart(Record);
  for (std::size_t Skipped = 0; Skipped < NameField; ++Skipped)
    At = ScanField(Bytes, At).Next + 1;
  const FieldBytes Found = ScanField(Bytes, At);
  const std::string_view Raw = Bytes.substr(Found.Begin, Found.End - Found.Begin);
  std::string Text;
  for (std::size_t I = 0; I < Raw.size(); ++I) {
    if (Found.Quoted && (Raw[I] == '"' || (Raw[I] == '\r' && LineEndAt(Raw, I))))
      ++I; // a doubled quote is one, a CR LF is LF
    Text += Raw[I];
  }
  return std::string(TrimBlanks(Text));
}

// For each name that holds U+FFFD: whether its records spell it alike.
struct NameSpellings {
  std::unordered_map<std::string_view, std::string> First; // the first record's spelling
  std::unordered_map<std::string_view, bool> Merged;
};

NameSpellings SpellingsOf(const ReportTable &Table, std::size_t NameField) {
  NameSpellings Names;
  for (std::size_t Record = FirstDataRecord; Record < Table.RecordCount(); ++Record) {
    const std::string_view Name = TrimBlanks(Table.Field(Record, NameField));
    if (Name.find(ReplacementCharacter) == std::string_view::npos)
      continue;
    std::string Spelled = Spelling(Table, Record, NameField);
    const auto [Known, New] = Names.First.try_emplace(Name, std::move(Spelled));
    bool &Merged = Names.Merged[Name];
    Merged = Merged || (!New && Known->second != Spelled);
  }
  return Names;
}

} // namespace

std::vector<std::size_t> LaterRecordsOfMergedNames(const ReportTable &Table,
                                                   std::size_t NameField) {
  std::vector<std::size_t> Later;
  if (!Table.HasUndecodable() || NameField >= Table.FieldCount())
    return Later;
  NameSpellings Names = SpellingsOf(Table, NameField);
  for (std::size_t Record = FirstDataRecord; Record < Table.RecordCount(); ++Record) {
    const std::string_view Name = TrimBlanks(Table.Field(Record, NameField));
    const auto Found = Names.Merged.find(Name);
    if (Found == Names.Merged.end() || !Found->second)
      continue;
    if (Names.First.erase(Name) == 0) // the first record of the name stays
      Later.push_back(Record);
  }
  return Later;
}

bool IsMergedName(const ReportTable &Table, std::size_t NameField, std::string_view Name) {
  if (!Table.HasUndecodable() || NameField >= Table.FieldCount() ||
      Name.find(ReplacementCharacter) == std::string_view::npos)
    return false;
  try {
    const auto Names = SpellingsOf(Table, NameField);
    const auto Found = Names.Merged.find(Name);
    return Found != Names.Merged.end() && Found->second;
  } catch (const std::bad_alloc &) {
    return true; // not told apart: no answer rather than perhaps another's
  }
}

} // namespace report
