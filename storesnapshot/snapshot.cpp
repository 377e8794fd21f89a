#include "storesnapshot/snapshot.h"

#include "report/failure_lines.h"
#include "report/field_scan.h"
#include "report/lookup.h"
#include "report/quick_bytes.h"
#include "report/trim_blanks.h"
#include "storesnapshot/name_index.h"
#include "storesnapshot/quick_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace storesnapshot {

namespace {

using report::FirstQuickBatch;
using report::JsonStringBound;
using report::Put;
using report::QuickBatch;
using report::TextBuffer;

constexpr std::size_t Figures = report::UsageMetrics.size();

// The member of a part that holds its report's failure line. A name, which
// is trimmed, never begins with a blank.
constexpr std::string_view FailureKey = R"(" error":)";

// A failure line as a lookup prints it: "Error:", a blank and the reason.
std::string ErrorLine(std::string_view Reason) {
  return report::FailureLine({report::FailureKind::Unusable, std::string(Reason)});
}

// The line of a report that did not load, as the lookups print it.
std::string LoadFailureLine(const report::LoadFailure &Failure) {
  return report::FailureLine(report::FailureOf(Failure));
}

// Appends Text, whose JSON form is at most Bound bytes, with Before ahead of
// it; false when memory is out.
bool Append(TextBuffer &Out, std::string_view Before, std::string_view Text) {
  if (!Out.Reserve(Before.size() + JsonStringBound(Text.size())))
    return false;
  Out.Grow(report::AppendJsonString(Put(Out.Tail(), Before), Text));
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

// The rows of one object of the document, with how each is read.
struct RowSource {
  const report::ReportTable &Table;
  RowShape Shape;
  std::size_t NameField;
  std::size_t Figure; // OneFigure: the index in report::UsageMetrics
  // The line of each value that the report is too narrow to hold, the same
  // for every name; empty for a value it holds. AllFigures and OneFigure:
  // one per figure; Status: the first alone.
  std::array<std::string, Figures> Narrow;
};

// The fields a row reads: up to the last figure, or the info value.
std::size_t FieldsRead(const RowSource &Source) {
  switch (Source.Shape) {
  case RowShape::AllFigures:
    return 1 + report::UsageMetrics.back().Field;
  case RowShape::OneFigure:
    return 1 + report::UsageMetrics[Source.Figure].Field;
  case RowShape::Status:
    return 1 + report::InfoValueField;
  }
  return 0;
}

constexpr report::PerKernel<const QuickRowWriters *> QuickRowKernels = {
    nullptr,
    REPORT_X86_KERNEL(QuickRowsSse2),
    REPORT_X86_KERNEL(QuickRowsAvx2),
};

// The quick loop of a kernel for Source's rows; null when its report has
// no quick records: too narrow, or too short for QuickRowReach bytes.
QuickRowWriter QuickWriterFor(const RowSource &Source, report::Kernel Loop) {
  const QuickRowWriters *Writers = report::ForKernel(QuickRowKernels, Loop);
  if (Writers == nullptr || Source.Table.FieldCount() < FieldsRead(Source) ||
      Source.Table.FileBytes().size() < QuickRowReach)
    return nullptr;
  switch (Source.Shape) {
  case RowShape::AllFigures:
    return Writers->AllFigures;
  case RowShape::OneFigure:
    return Writers->OneFigure;
  case RowShape::Status:
    return Writers->Status;
  }
  return nullptr;
}

// The row of Record by the full path: its fields as the table gives them,
// trimmed and escaped. Name is its name, from SlowName.
bool AppendSlowRow(TextBuffer &Out, const RowSource &Source, std::size_t Record,
                   std::string_view Name) {
  const auto Fields = FieldsOf<1 + Figures>(Source.Table, Record);
  const auto ValueOf = [&](std::size_t Figure) {
    const std::size_t Field = report::UsageMetrics[Figure].Field;
    return Source.Narrow[Figure].empty() ? report::TrimBlanks(Fields[Field])
                                         : std::string_view(Source.Narrow[Figure]);
  };
  // `:{"used":`, `,"free":` and so on: the pieces of the quick rows less
  // the quotation marks that AppendJsonString writes.
  static constexpr std::array<Piece, Figures> Keys = [] {
    std::array<Piece, Figures> Each{};
    for (std::size_t Figure = 0; Figure < Figures; ++Figure)
      Each[Figure] =
          PieceOf({Figure == 0 ? ":{" : ",", "\"", report::UsageMetrics[Figure].Key, "\":"});
    return Each;
  }();
  static constexpr std::size_t KeyRoom =
      std::max_element(Keys.begin(), Keys.end(), [](const Piece &A, const Piece &B) {
        return A.Size < B.Size;
      })->Size;
  std::array<std::string_view, Figures> Values;
  std::size_t Bound = 4 + JsonStringBound(Name.size());
  if (Source.Shape == RowShape::AllFigures) {
    for (std::size_t Figure = 0; Figure < Figures; ++Figure)
      Values[Figure] = ValueOf(Figure);
  } else if (Source.Shape == RowShape::OneFigure) {
    Values[0] = ValueOf(Source.Figure);
  } else { // the value is taken as loaded: white space at its ends stays
    Values[0] = Source.Narrow[0].empty() ? Fields[report::InfoValueField]
                                         : std::string_view(Source.Narrow[0]);
  }
  const std::size_t Count = Source.Shape == RowShape::AllFigures ? Figures : 1;
  for (std::size_t Index = 0; Index < Count; ++Index)
    Bound += KeyRoom + JsonStringBound(Values[Index].size());
  if (!Out.Reserve(Bound))
    return false;
  char *Tail = Out.Tail();
  *Tail++ = ',';
  Tail = report::AppendJsonString(Tail, Name);
  if (Source.Shape != RowShape::AllFigures) {
    *Tail++ = ':';
    Out.Grow(report::AppendJsonString(Tail, Values[0]));
    return true;
  }
  for (std::size_t Figure = 0; Figure < Figures; ++Figure)
    Tail = report::AppendJsonString(Put(Tail, {Keys[Figure].Bytes, Keys[Figure].Size}),
                                    Values[Figure]);
  *Tail++ = '}';
  Out.Grow(Tail);
  return true;
}

// The name of Record as the full path reads it.
std::string_view SlowName(const RowSource &Source, std::size_t Record) {
  return report::TrimBlanks(
      FieldsOf<1 + report::InfoNameField>(Source.Table, Record)[Source.NameField]);
}

// Writes the rows of the records at Records[0..Count) (record numbers from
// Record(Index), their offsets in the file from Starts(Index)): the quick
// loop while it goes, the full path for a record that it stops at. With
// Seen, stops and gives false in Repeated at a name that comes again.
template <typename RecordAt, typename StartsFrom>
bool AppendRowsOf(TextBuffer &Out, const RowSource &Source, QuickRowWriter Quick, QuickRows &Job,
                  std::size_t Count, RecordAt Record, StartsFrom Starts, bool &Repeated) {
  const std::size_t Mark = Out.Text().size();
  for (std::size_t Index = 0; Index < Count;) {
    if (Quick != nullptr) {
      const std::span<const std::size_t> Run = Starts(Index);
      const std::span<const std::size_t> Batch =
          Run.first(std::min(Run.size(), Index == 0 ? FirstQuickBatch : QuickBatch));
      if (!Out.Reserve(Batch.size() * QuickRowRoom))
        return false;
      if (Index != 0)
        Out.Prefault((Count - Index) * ((Out.Text().size() - Mark) / Index + 1));
      char *Tail = Out.Tail();
      const std::size_t Done = Quick(Job, Batch, Tail, Repeated);
      Out.Grow(Tail);
      Index += Done;
      if (Repeated)
        return true;
      if (Done == Batch.size())
        continue;
    }
    const std::size_t Number = Record(Index);
    const std::string_view Name = SlowName(Source, Number);
    if (Job.Seen != nullptr && !AddName(*Job.Seen, Name.data(), Name.size(),
                                        HashOfName<false>(Name.data(), Name.size()))) {
      Repeated = true;
      return true;
    }
    if (!AppendSlowRow(Out, Source, Number, Name))
      return false;
    ++Index;
  }
  return true;
}

// Writes the object of Source's rows, {NAME:...,...}: each distinct name
// once, where it first appears, with the row of the last record that holds
// it. The rows are written in file order while no name comes again; at the
// first name that does, they are written again from the name index.
bool AppendObject(TextBuffer &Out, const RowSource &Source, report::Kernel Loop) {
  const report::ReportTable &Table = Source.Table;
  const std::size_t Mark = Out.Text().size();
  const std::size_t Records = Table.RecordCount() > report::FirstDataRecord
                                  ? Table.RecordCount() - report::FirstDataRecord
                                  : 0;
  const QuickRowWriter Quick = QuickWriterFor(Source, Loop);
  QuickRows Job{Table.FileBytes().data(), Table.FileBytes().size() - QuickRowReach,
                Source.Shape == RowShape::OneFigure ? report::UsageMetrics[Source.Figure].Field : 0,
                Table.FieldCount() == FieldsRead(Source), nullptr};
  bool Repeated = false;
  if (Records != 0) {
    OwnedNameSet Seen = EmptyNameSet(Records);
    Job.Seen = &Seen.Set;
    if (!AppendRowsOf(
            Out, Source, Quick, Job, Records,
            [](std::size_t Index) { return report::FirstDataRecord + Index; },
            [&](std::size_t Index) {
              return Table.RecordStartsFrom(report::FirstDataRecord + Index);
            },
            Repeated))
      return false;
  }
  if (Repeated) {
    Out.Grow(Out.Tail() - (Out.Text().size() - Mark));
    const std::vector<std::size_t> Last = LastRecordOfEachName(Table, Source.NameField);
    std::vector<std::size_t> Starts(Last.size());
    for (std::size_t Index = 0; Index < Last.size(); ++Index)
      Starts[Index] = Table.RecordStart(Last[Index]);
    Job.Seen = nullptr;
    Repeated = false;
    if (!AppendRowsOf(
            Out, Source, Quick, Job, Last.size(), [&](std::size_t Index) { return Last[Index]; },
            [&](std::size_t Index) { return std::span<const std::size_t>(Starts).subspan(Index); },
            Repeated))
      return false;
  }
  if (Out.Text().size() == Mark)
    return AppendRaw(Out, "{}");
  Out.Replace(Mark, '{');
  return AppendRaw(Out, "}");
}

// "usage":{NAME:{"used":V,"free":V,"total":V,"pctfree":V},...}, with
// "usage_error" before it when the report did not load. A part (Part true,
// one figure) is the flat object {NAME:V,...}, or {FailureKey:LINE}.
bool AppendUsage(TextBuffer &Out, const LoadResult &Usage, std::size_t Figure, bool Part,
                 report::Kernel Loop) {
  if (!Usage)
    return Part ? AppendRaw(Out, "{") && Append(Out, FailureKey, LoadFailureLine(Usage.error())) &&
                      AppendRaw(Out, "}")
                : Append(Out, R"("usage_error":)", LoadFailureLine(Usage.error())) &&
                      AppendRaw(Out, R"(,"usage":{})");
  const report::ReportTable &Table = *Usage;
  RowSource Source{
      Table, Part ? RowShape::OneFigure : RowShape::AllFigures, report::UsageNameField, Figure, {}};
  // A figure that the report is too narrow to hold fails alike for every name.
  for (std::size_t Each = 0; Each < Figures; ++Each)
    if (report::UsageMetrics[Each].Field >= Table.FieldCount())
      Source.Narrow[Each] =
          ErrorLine(report::NarrowUsageReason(report::UsageMetrics[Each], Table.FieldCount()));
  return (Part || AppendRaw(Out, R"("usage":)")) && AppendObject(Out, Source, Loop);
}

// "status":{NAME:V,...}, with "info_error" before it when the report did
// not load or has no name field; a part is the flat object alone.
bool AppendStatus(TextBuffer &Out, const LoadResult &Info, bool Part, report::Kernel Loop) {
  const auto Failed = [&](std::string_view Line) {
    return Part ? AppendRaw(Out, "{") && Append(Out, FailureKey, Line) && AppendRaw(Out, "}")
                : Append(Out, R"("info_error":)", Line) && AppendRaw(Out, R"(,"status":{})");
  };
  if (!Info)
    return Failed(LoadFailureLine(Info.error()));
  const report::ReportTable &Table = *Info;
  if (Table.RecordCount() <= report::FirstDataRecord)
    return AppendRaw(Out, Part ? "{}" : R"("status":{})");
  if (report::InfoNameField >= Table.FieldCount())
    return Failed(ErrorLine(report::NarrowInfoNameReason(Table.FieldCount())));
  RowSource Source{Table, RowShape::Status, report::InfoNameField, 0, {}};
  if (report::InfoValueField >= Table.FieldCount())
    Source.Narrow[0] = ErrorLine(report::NarrowInfoValueReason(Table.FieldCount()));
  return (Part || AppendRaw(Out, R"("status":)")) && AppendObject(Out, Source, Loop);
}

} // namespace

namespace {

// The whole document when both reports are given; else the part of the one
// given: Figure selects the figure of a usage part.
std::expected<TextBuffer, std::string> EncodeParts(const LoadResult *Usage, const LoadResult *Info,
                                                   std::size_t Figure, report::Kernel Loop) {
  const auto OutOfMemory = [] { return std::unexpected(std::string(report::OutOfMemoryReason)); };
  try {
    TextBuffer Document;
    bool Written = true;
    if (Usage != nullptr && Info != nullptr)
      Written = AppendRaw(Document, "{") && AppendUsage(Document, *Usage, Figure, false, Loop) &&
                AppendRaw(Document, ",") && AppendStatus(Document, *Info, false, Loop) &&
                AppendRaw(Document, "}");
    else if (Usage != nullptr)
      Written = AppendUsage(Document, *Usage, Figure, true, Loop);
    else
      Written = AppendStatus(Document, *Info, true, Loop);
    if (!Written)
      return OutOfMemory();
    return Document;
  } catch (const std::bad_alloc &) { // the names seen, the name index or a failure line
    return OutOfMemory();
  }
}

} // namespace

std::expected<TextBuffer, std::string>
EncodeSnapshotWith(const LoadResult &Usage, const LoadResult &Info, report::Kernel Loop) {
  return EncodeParts(&Usage, &Info, 0, Loop);
}

std::expected<TextBuffer, std::string> EncodeFigureWith(const LoadResult &Usage, std::size_t Figure,
                                                        report::Kernel Loop) {
  return EncodeParts(&Usage, nullptr, Figure, Loop);
}

std::expected<TextBuffer, std::string> EncodeStatusWith(const LoadResult &Info,
                                                        report::Kernel Loop) {
  return EncodeParts(nullptr, &Info, 0, Loop);
}

std::expected<TextBuffer, std::string> EncodeSnapshot(const LoadResult &Usage,
                                                      const LoadResult &Info) {
  return EncodeSnapshotWith(Usage, Info, report::ActiveKernel());
}

std::expected<TextBuffer, std::string> EncodeFigure(const LoadResult &Usage, std::size_t Figure) {
  return EncodeFigureWith(Usage, Figure, report::ActiveKernel());
}

std::expected<TextBuffer, std::string> EncodeStatus(const LoadResult &Info) {
  return EncodeStatusWith(Info, report::ActiveKernel());
}

} // namespace storesnapshot
