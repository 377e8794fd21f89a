#include "storestates/states.h"

#include "report/failure_lines.h"
#include "report/field_scan.h"

#include <new>
#include <string_view>
#include <vector>

namespace storestates {

namespace {

using report::JsonStringBound;
using report::Put;
using report::TextBuffer;

constexpr std::string_view ListKey = R"("databases":[)";
constexpr std::string_view FailureKey = R"({"databases_error":)";

bool AppendRaw(TextBuffer &Out, std::string_view Text) {
  if (!Out.Reserve(Text.size()))
    return false;
  Out.Grow(Put(Out.Tail(), Text));
  return true;
}

// The document of a report that cannot be used: its failure line and an
// empty list.
bool AppendFailure(TextBuffer &Out, const std::string &Line) {
  if (!Out.Reserve(FailureKey.size() + JsonStringBound(Line.size())))
    return false;
  Out.Grow(report::AppendJsonString(Put(Out.Tail(), FailureKey), Line));
  return AppendRaw(Out, ",") && AppendRaw(Out, ListKey) && AppendRaw(Out, "]}");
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

bool AppendDocument(TextBuffer &Out, const LoadResult &States, const char *Path) {
  if (!States)
    return AppendFailure(Out, report::FailureLine(report::FailureOf(States.error())));
  const report::ReportTable &Table = *States;
  if (Table.RecordCount() <= FirstStateRecord)
    return AppendFailure(
        Out, report::FailureLine({report::FailureKind::Unusable,
                                  report::NoDataRecordReason(Path, Table.RecordCount())}));
  std::vector<std::string_view> Fields;
  FieldsOf(Table, 0, Fields);
  std::vector<std::string> Keys;
  for (std::size_t Field = 0; Field < Fields.size(); ++Field) {
    std::string &Key = Keys.emplace_back(Field == 0 ? "{" : ",");
    report::AppendJsonString(Key, Fields[Field]);
    Key += ':';
  }
  if (!AppendRaw(Out, "{") || !AppendRaw(Out, ListKey))
    return false;
  for (std::size_t Record = FirstStateRecord; Record < Table.RecordCount(); ++Record) {
    FieldsOf(Table, Record, Fields);
    if ((Record != FirstStateRecord && !AppendRaw(Out, ",")) || !AppendRecord(Out, Keys, Fields))
      return false;
  }
  return AppendRaw(Out, "]}");
}

} // namespace

std::expected<TextBuffer, std::string> EncodeStates(const LoadResult &States, const char *Path) {
  const auto OutOfMemory = [] { return std::unexpected(std::string(report::OutOfMemoryReason)); };
  try {
    TextBuffer Out;
    if (!AppendDocument(Out, States, Path))
      return OutOfMemory();
    return Out;
  } catch (const std::bad_alloc &) { // the fields, the keys or a failure line
    return OutOfMemory();
  }
}

} // namespace storestates
