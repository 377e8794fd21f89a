#include "storesnapshot/snapshot.h"

#include "report/failure_lines.h"
#include "report/field_scan.h"
#include "report/lookup.h"
#include "storesnapshot/name_index.h"
#include "storesnapshot/quick_text.h"

#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace storesnapshot {

namespace {

using storelist::JsonStringBound;
using storelist::TextBuffer;

constexpr std::size_t Figures = report::UsageMetrics.size();

// The member of a part that holds its report's failure line. A name, which
// is trimmed, never begins with a blank.
constexpr std::string_view FailureKey = R"(" error":)";

char *Put(char *Out, std::string_view Text) {
  std::memcpy(Out, Text.data(), Text.size());
  return Out + Text.size();
}

// A failure line as a lookup prints it: "Error:", a blank and the reason.
std::string ErrorLine(std::string_view Reason) {
  std::string Line(report::ErrorLabel);
  Line += ' ';
  Line += Reason;
  return Line;
}

// Appends Text, whose JSON form is at most Bound bytes, with Before ahead of
// it; false when memory is out.
bool Append(TextBuffer &Out, std::string_view Before, std::string_view Text) {
  if (!Out.Reserve(Before.size() + JsonStringBound(Text.size())))
    return false;
  Out.Grow(AppendJson(Put(Out.Tail(), Before), Text));
  return true;
}

bool AppendRaw(TextBuffer &Out, std::string_view Text) {
  if (!Out.Reserve(Text.size()))
    return false;
  Out.Grow(Put(Out.Tail(), Text));
  return true;
}

// Fields 0 to Count - 1 of Record, in one pass over the record when the
// table's field texts are their bytes in the file.
template <std::size_t Count>
std::array<std::string_view, Count> FieldsOf(const report::ReportTable &Table, std::size_t Record) {
  std::array<std::string_view, Count> Fields{};
  const std::size_t Present = std::min(Count, Table.FieldCount());
  if (!Table.FieldsAsInFile()) {
    for (std::size_t Field = 0; Field < Present; ++Field)
      Fields[Field] = Table.Field(Record, Field);
    return Fields;
  }
  const std::string_view Bytes = Table.FileBytes();
  std::size_t At = Table.RecordStart(Record);
  for (std::size_t Field = 0; Field < Present; ++Field) {
    const report::FieldBytes Found = report::ScanField(Bytes, At);
    Fields[Field] = Bytes.substr(Found.Begin, Found.End - Found.Begin);
    At = Found.Next + 1;
  }
  return Fields;
}

// "usage":{NAME:{"used":V,"free":V,"total":V,"pctfree":V},...}, with
// "usage_error" before it when the report did not load.
// Only the figures from First to Last - 1 are written. A part (Part true,
// one figure) is the flat object's members: NAME:V, or FailureKey and the
// failure line.
bool AppendUsage(TextBuffer &Out, const LoadResult &Usage, std::size_t First, std::size_t Last,
                 bool Part) {
  if (!Usage)
    return Part ? Append(Out, FailureKey, ErrorLine(Usage.error().Reason))
                : Append(Out, R"("usage_error":)", ErrorLine(Usage.error().Reason)) &&
                      AppendRaw(Out, R"(,"usage":{})");
  const report::ReportTable &Table = *Usage;
  // A figure that the report is too narrow to hold fails alike for every name.
  std::array<std::string, Figures> Narrow;
  for (std::size_t Figure = 0; Figure < Figures; ++Figure)
    if (report::UsageMetrics[Figure].Field >= Table.FieldCount())
      Narrow[Figure] = ErrorLine(report::NarrowUsageReason(report::UsageMetrics[Figure], Table.FieldCount()));
  if (!Part && !AppendRaw(Out, R"("usage":{)"))
    return false;
  const std::vector<NamedRecord> Names = LastRecordOfEachName(Table, report::UsageNameField);
  static constexpr std::array<std::string_view, Figures> Keys = {
      R"("used":)", R"("free":)", R"("total":)", R"("pctfree":)"};
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    const auto Fields = FieldsOf<1 + Figures>(Table, Names[Index].Record);
    std::array<std::string_view, Figures> Values;
    std::size_t Bound = 4 + JsonStringBound(Names[Index].Name.size());
    for (std::size_t Figure = First; Figure < Last; ++Figure) {
      const std::size_t Field = report::UsageMetrics[Figure].Field;
      Values[Figure] = Field < Table.FieldCount() ? TrimPadded(Fields[Field])
                                                   : std::string_view(Narrow[Figure]);
      Bound += 1 + Keys[Figure].size() + JsonStringBound(Values[Figure].size());
    }
    if (!Out.Reserve(Bound))
      return false;
    char *Tail = Out.Tail();
    if (Index != 0)
      *Tail++ = ',';
    Tail = AppendJson(Tail, Names[Index].Name);
    *Tail++ = ':';
    if (Part) {
      Out.Grow(AppendJson(Tail, Values[First]));
      continue;
    }
    for (std::size_t Figure = First; Figure < Last; ++Figure) {
      *Tail++ = Figure == First ? '{' : ',';
      Tail = AppendJson(Put(Tail, Keys[Figure]), Values[Figure]);
    }
    *Tail++ = '}';
    Out.Grow(Tail);
  }
  return Part || AppendRaw(Out, "}");
}

// "status":{NAME:V,...}, with "info_error" before it when the report did
// not load or has no name field.
bool AppendStatus(TextBuffer &Out, const LoadResult &Info, bool Part) {
  const auto Failed = [&](std::string_view Reason) {
    return Part ? Append(Out, FailureKey, ErrorLine(Reason))
                : Append(Out, R"("info_error":)", ErrorLine(Reason)) && AppendRaw(Out, R"(,"status":{})");
  };
  if (!Info)
    return Failed(Info.error().Reason);
  const report::ReportTable &Table = *Info;
  if (Table.RecordCount() <= report::FirstDataRecord)
    return Part || AppendRaw(Out, R"("status":{})");
  if (report::InfoNameField >= Table.FieldCount())
    return Failed(report::NarrowInfoNameReason(Table.FieldCount()));
  const std::string Narrow = report::InfoValueField < Table.FieldCount()
                                 ? std::string()
                                 : ErrorLine(report::NarrowInfoValueReason(Table.FieldCount()));
  if (!Part && !AppendRaw(Out, R"("status":{)"))
    return false;
  const std::vector<NamedRecord> Names = LastRecordOfEachName(Table, report::InfoNameField);
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    // The value is taken as loaded: white space at its ends stays.
    const std::string_view Value = Narrow.empty()
                                       ? FieldsOf<1 + report::InfoValueField>(Table, Names[Index].Record)
                                             [report::InfoValueField]
                                       : std::string_view(Narrow);
    if (!Out.Reserve(2 + JsonStringBound(Names[Index].Name.size()) + JsonStringBound(Value.size())))
      return false;
    char *Tail = Out.Tail();
    if (Index != 0)
      *Tail++ = ',';
    Tail = AppendJson(Tail, Names[Index].Name);
    *Tail++ = ':';
    Out.Grow(AppendJson(Tail, Value));
  }
  return Part || AppendRaw(Out, "}");
}

} // namespace

namespace {

// The whole document when both reports are given; else the part of the one
// given: Figure < Figures selects the figure of a usage part.
std::expected<TextBuffer, std::string> EncodeParts(const LoadResult *Usage, const LoadResult *Info,
                                                   std::size_t Figure) {
  const auto OutOfMemory = [] { return std::unexpected(std::string("cannot allocate memory")); };
  try {
    TextBuffer Document;
    bool Written = AppendRaw(Document, "{");
    if (Usage != nullptr && Info != nullptr)
      Written = Written && AppendUsage(Document, *Usage, 0, Figures, false) && AppendRaw(Document, ",") &&
                AppendStatus(Document, *Info, false);
    else if (Usage != nullptr)
      Written = Written && AppendUsage(Document, *Usage, Figure, Figure + 1, true);
    else
      Written = Written && AppendStatus(Document, *Info, true);
    if (!Written || !AppendRaw(Document, "}"))
      return OutOfMemory();
    return Document;
  } catch (const std::bad_alloc &) { // the name index or a failure line
    return OutOfMemory();
  }
}

} // namespace

std::expected<TextBuffer, std::string> EncodeSnapshot(const LoadResult &Usage, const LoadResult &Info) {
  return EncodeParts(&Usage, &Info, Figures);
}

std::expected<TextBuffer, std::string> EncodeFigure(const LoadResult &Usage, std::size_t Figure) {
  return EncodeParts(&Usage, nullptr, Figure);
}

std::expected<TextBuffer, std::string> EncodeStatus(const LoadResult &Info) {
  return EncodeParts(nullptr, &Info, Figures);
}

} // namespace storesnapshot
