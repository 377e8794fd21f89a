#include "storestates/states.h"

#include "report/failure_lines.h"

#include <string_view>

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

// Record as an object of its fields, each under its heading's name.
bool AppendRecord(TextBuffer &Out, const report::ReportTable &Table, std::size_t Record) {
  std::size_t Bound = 2;
  for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field)
    Bound += 2 + JsonStringBound(Table.Field(0, Field).size()) +
             JsonStringBound(Table.Field(Record, Field).size());
  if (!Out.Reserve(Bound))
    return false;
  char *Tail = Out.Tail();
  for (std::size_t Field = 0; Field < Table.FieldCount(); ++Field) {
    *Tail++ = Field == 0 ? '{' : ',';
    Tail = report::AppendJsonString(Tail, Table.Field(0, Field));
    *Tail++ = ':';
    Tail = report::AppendJsonString(Tail, Table.Field(Record, Field));
  }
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
  if (!AppendRaw(Out, "{") || !AppendRaw(Out, ListKey))
    return false;
  for (std::size_t Record = FirstStateRecord; Record < Table.RecordCount(); ++Record)
    if ((Record != FirstStateRecord && !AppendRaw(Out, ",")) || !AppendRecord(Out, Table, Record))
      return false;
  return AppendRaw(Out, "]}");
}

} // namespace

std::expected<TextBuffer, std::string> EncodeStates(const LoadResult &States, const char *Path) {
  TextBuffer Out;
  if (!AppendDocument(Out, States, Path))
    return std::unexpected(std::string(report::OutOfMemoryReason));
  return Out;
}

} // namespace storestates
