#include "storestates/states.h"

#include "report/failure_lines.h"
#include "report/field_scan.h"
#include "report/lookup.h"
#include "report/trim_blanks.h"

#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace storestates {

namespace {

using report::JsonStringBound;
using report::Put;
using report::TextBuffer;

// The name of a document's list, its key, and its failure's key.
struct ListNames {
  std::string_view ListKey;    // "databases":[
  std::string_view FailureKey; // {"databases_error":
  bool HeadingAlone;           // whether a report of its heading alone is a document
};
constexpr ListNames StateList{R"("databases":[)", R"({"databases_error":)", false};
constexpr ListNames StorageList{R"("storage":[)", R"({"storage_error":)", true};

bool AppendRaw(TextBuffer &Out, std::string_view Text) {
  if (!Out.Reserve(Text.size()))
    return false;
  Out.Grow(Put(Out.Tail(), Text));
  return true;
}

// The document of a report that cannot be used: its failure line and an
// empty list.
bool AppendFailure(TextBuffer &Out, const ListNames &Names, const std::string &Line) {
  if (!Out.Reserve(Names.FailureKey.size() + JsonStringBound(Line.size())))
    return false;
  Out.Grow(report::AppendJsonString(Put(Out.Tail(), Names.FailureKey), Line));
  return AppendRaw(Out, ",") && AppendRaw(Out, Names.ListKey) && AppendRaw(Out, "]}");
}

// The fields of Record, in one pass over the record when the table's field
// texts are their bytes in the file.
void FieldsOf(const report::ReportTable &Table, std::size_t Record,
              std::vector<std::string_view> &Fields) {
  Fields.clear();
  if (!Table.FieldsAsInFile()) {
    for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field)
      Fields.push_back(Table.Field(Record, Field));
    return;
  }
  const std::string_view Bytes = Table.FileBytes();
  std::size_t At = Table.RecordStart(Record);
  for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field) {
    const report::FieldBytes Found = report::ScanField(Bytes, At);
    Fields.push_back(Bytes.substr(Found.Begin, Found.End - Found.Begin));
    At = Found.Next + 1;
  }
}

// Record as an object of its fields, each under its heading's name: Keys
// holds each name as a JSON string and a colon, after a '{' or a ','.
bool AppendRecord(TextBuffer &Out, const std::vector<std::string> &Keys,
                  const std::vector<std::string_view> &Fields) {
  std::size_t Bound = 1;
  for (std::size_t Field = 0; Field < Fields.size(); ++Field)
    Bound += Keys[Field].size() + JsonStringBound(Fields[Field].size());
  if (!Out.Reserve(Bound))
    return false;
  char *Tail = Out.Tail();
  for (std::size_t Field = 0; Field < Fields.size(); ++Field)
    Tail = report::AppendJsonString(Put(Tail, Keys[Field]), Fields[Field]);
  *Tail++ = '}';
  Out.Grow(Tail);
  return true;
}

bool AppendDocument(TextBuffer &Out, const ListNames &Names, const LoadResult &Report,
                    const char *Path) {
  if (!Report)
    return AppendFailure(Out, Names, report::FailureLine(report::FailureOf(Report.error())));
  const report::ReportTable &Table = *Report;
  if (Table.RecordCount() < FirstStateRecord + (Names.HeadingAlone ? 0 : 1))
    return AppendFailure(
        Out, Names,
        report::FailureLine({report::FailureKind::Unusable,
                             report::NoDataRecordReason(Path, Table.RecordCount())}));
  std::vector<std::string_view> Fields;
  FieldsOf(Table, 0, Fields);
  std::vector<std::string> Keys;
  for (std::size_t Field = 0; Field < Fields.size(); ++Field) {
    std::string &Key = Keys.emplace_back(Field == 0 ? "{" : ",");
    report::AppendJsonString(Key, Fields[Field]);
    Key += ':';
  }
  if (!AppendRaw(Out, "{") || !AppendRaw(Out, Names.ListKey))
    return false;
  for (std::size_t Record = FirstStateRecord; Record < Table.RecordCount(); ++Record) {
    FieldsOf(Table, Record, Fields);
    if ((Record != FirstStateRecord && !AppendRaw(Out, ",")) || !AppendRecord(Out, Keys, Fields))
      return false;
  }
  return AppendRaw(Out, "]}");
}

// The limits document: each name with the LIMIT of its last record.
bool AppendLimits(TextBuffer &Out, const LoadResult &Usage) {
  if (!Usage) {
    std::string Failure = R"({" error":)";
    report::AppendJsonString(Failure, report::FailureLine(report::FailureOf(Usage.error())));
    return AppendRaw(Out, Failure + "}");
  }
  const report::ReportTable &Table = *Usage;
  const bool HasLimit = Table.FieldCount() > report::UsageLimitField;
  // Each name once, where it first appears, with its last record.
  std::vector<std::string_view> Order;
  std::unordered_map<std::string_view, std::size_t> Last;
  for (std::size_t Record = report::FirstDataRecord; Record < Table.RecordCount(); ++Record) {
    const std::string_view Name = report::TrimBlanks(Table.Field(Record, report::UsageNameField));
    const auto [At, New] = Last.try_emplace(Name, Record);
    if (New)
      Order.push_back(Name);
    else
      At->second = Record;
  }
  if (!AppendRaw(Out, "{"))
    return false;
  for (std::size_t Index = 0; Index < Order.size(); ++Index) {
    const std::string_view Value =
        HasLimit ? Table.Field(Last[Order[Index]], report::UsageLimitField) : std::string_view();
    if (!Out.Reserve(2 + JsonStringBound(Order[Index].size()) + JsonStringBound(Value.size())))
      return false;
    char *Tail = Put(Out.Tail(), Index == 0 ? "" : ",");
    Tail = report::AppendJsonString(Tail, Order[Index]);
    *Tail++ = ':';
    Out.Grow(report::AppendJsonString(Tail, Value));
  }
  return AppendRaw(Out, "}");
}

template <typename Append> std::expected<TextBuffer, std::string> Encode(Append &&Document) {
  const auto OutOfMemory = [] { return std::unexpected(std::string(report::OutOfMemoryReason)); };
  try {
    TextBuffer Out;
    if (!Document(Out))
      return OutOfMemory();
    return Out;
  } catch (const std::bad_alloc &) { // the fields, the keys, the names or a failure line
    return OutOfMemory();
  }
}

} // namespace

std::expected<TextBuffer, std::string> EncodeStates(const LoadResult &States, const char *Path) {
  return Encode([&](TextBuffer &Out) { return AppendDocument(Out, StateList, States, Path); });
}

std::expected<TextBuffer, std::string> EncodeStorage(const LoadResult &Units, const char *Path) {
  return Encode([&](TextBuffer &Out) { return AppendDocument(Out, StorageList, Units, Path); });
}

std::expected<TextBuffer, std::string> EncodeLimits(const LoadResult &Usage) {
  return Encode([&](TextBuffer &Out) { return AppendLimits(Out, Usage); });
}

} // namespace storestates
