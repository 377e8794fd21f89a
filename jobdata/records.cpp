/*
 * Builds the headings of the two reports from the report library's column tables, and checks,
 * names and converts their records. Small scanners return the length of what they recognise at the
 * start of a view, 0 for nothing, and the shape tests cut the view forward by that length.
 * CheckSpool runs fresh SQL output through WholeSpool, IsErrorLine and OfSpooledShape;
 * CarryRecords turns the last good report into records with the current columns. A usage record
 * gains its limit and unit between the two shapes, so OfSpooledShape and OfShape are not
 * interchangeable for it.
 */
#include "jobdata/records.h"

#include "report/failure_lines.h"
#include "report/lookup.h"
#include "report/report_table.h"
#include "report/trim_blanks.h"
#include "storage/storage.h"

#include <algorithm>
#include <optional>

#include <initializer_list>

namespace jobdata {

namespace {

bool IsDigit(char Byte) { return Byte >= '0' && Byte <= '9'; }

// The number of digits at the start of Text.
std::size_t DigitsAt(std::string_view Text) {
  std::size_t Count = 0;
  while (Count < Text.size() && IsDigit(Text[Count]))
    ++Count;
  return Count;
}

// Whether Field is a figure written in Form.
bool OfForm(report::FigureForm Form, std::string_view Field, bool Empty) {
  if (Empty && Field.empty())
    return true;
  const std::size_t Whole = DigitsAt(Field);
  if (Whole == 0)
    return false;
  if (Form == report::FigureForm::Bytes)
    return Whole == Field.size();
  // The length test guards the reads after it: 12.50 has Whole 2 and length 5, while .50 and 12.5
  // are refused.
  return Field.size() == Whole + 3 && Field[Whole] == '.' && IsDigit(Field[Whole + 1]) &&
         IsDigit(Field[Whole + 2]);
}

// A quoted field of capital letters and blanks at the start of Text: its
// length, or 0.
std::size_t QuotedWordsLength(std::string_view Text) {
  if (Text.size() < 3 || Text[0] != '"')
    return 0;
  std::size_t At = 1;
  while (At < Text.size() && ((Text[At] >= 'A' && Text[At] <= 'Z') || Text[At] == ' '))
    ++At;
  if (At == 1 || At >= Text.size() || Text[At] != '"')
    return 0;
  return At + 1;
}

// The comma goes in once Line holds text, so the first part must not be empty or its comma is
// lost. With Dashes, a part of four characters becomes ----.
template <std::size_t N>
std::string Joined(const std::array<std::string_view, N> &Parts, bool Dashes) {
  std::string Line;
  for (const std::string_view Part : Parts) {
    if (!Line.empty())
      Line += ',';
    if (Dashes)
      Line.append(Part.size(), '-');
    else
      Line += Part;
  }
  return Line;
}

// The unit is the last column, so its field number plus one is the count; the assertion stops the
// build if the limit headings no longer end there.
constexpr std::size_t UsageColumns = report::UsageUnitField + 1;
static_assert(report::UsageLimitField + report::UsageLimitHeadings.size() == UsageColumns);

// A heading goes to the place its Field number gives, so the order of the metrics' table does not
// matter here; a column that no entry covers would stay empty.
std::array<std::string_view, UsageColumns> UsageHeadings() {
  std::array<std::string_view, UsageColumns> Headings{};
  Headings[report::UsageNameField] = report::UsageNameHeading;
  for (const report::UsageMetric &Metric : report::UsageMetrics)
    Headings[Metric.Field] = Metric.Heading;
  Headings[report::UsageLimitField] = report::UsageLimitHeadings[0];
  Headings[report::UsageUnitField] = report::UsageLimitHeadings[1];
  return Headings;
}

// Whether Field, quoted, is a binding's word (or empty, carried over).
bool IsLimitWord(std::string_view Field, bool Empty) {
  // The length test keeps a lone quote from counting as both ends.
  if (Field.size() < 2 || Field.front() != '"' || Field.back() != '"')
    return false;
  const std::string_view Word = Field.substr(1, Field.size() - 2);
  if (Word.empty())
    return Empty;
  // A binding not in this list makes OfShape refuse the records that carry its word.
  for (const storage::Binding Each :
       {storage::Binding::MaxBytes, storage::Binding::Storage, storage::Binding::PdbStorage})
    if (Word == storage::BindingWord(Each))
      return true;
  return false;
}

} // namespace

std::string_view KindWord(ReportKind Kind) { return Kind == ReportKind::Usage ? "usage" : "info"; }

std::string HeadingRecord(ReportKind Kind) {
  return Kind == ReportKind::Usage ? Joined(UsageHeadings(), false)
                                   : Joined(report::InfoHeadings, false);
}

std::string DashesRecord(ReportKind Kind) {
  return Kind == ReportKind::Usage ? Joined(UsageHeadings(), true)
                                   : Joined(report::InfoHeadings, true);
}

std::string ColumnsText() {
  std::string Text;
  // Words, a blank between each two.
  const auto Add = [&Text](std::initializer_list<std::string_view> Words) {
    for (const std::string_view Word : Words) {
      if (!Text.empty() && Text.back() != '\n')
        Text += ' ';
      Text += Word;
    }
  };
  const auto Headings = UsageHeadings();
  for (std::size_t Field = 0; Field < Headings.size(); ++Field) {
    const std::string Number = std::to_string(Field);
    if (Field == report::UsageNameField) {
      Add({"usage", Number, Headings[Field], "name"});
    } else if (Field >= report::UsageLimitField) {
      Add({"usage", Number, Headings[Field], "limit"});
    } else {
      // This index needs UsageMetrics to be in field order, directly after the name: field
      // UsageNameField + 1 takes row 0.
      const report::UsageMetric &Metric = report::UsageMetrics[Field - report::UsageNameField - 1];
      Add({"usage", Number, Headings[Field], "figure", Metric.Word,
           Metric.Form == report::FigureForm::Bytes ? "bytes" : "percent"});
    }
    Text += '\n';
  }
  for (std::size_t Field = 0; Field < report::InfoHeadings.size(); ++Field) {
    Add({"info", std::to_string(Field), report::InfoHeadings[Field],
         Field == report::InfoNameField    ? "name"
         : Field == report::InfoValueField ? "value"
                                           : "other"});
    Text += '\n';
  }
  return Text;
}

// Walks from quote to quote: "A""B",1 gives 6, as the doubled quote in the middle is passed over
// as a pair. A field that is not closed gives 0, like one that is not there.
std::size_t QuotedLength(std::string_view Text) {
  if (Text.empty() || Text[0] != '"')
    return 0;
  for (std::size_t At = 1; At < Text.size(); ++At) {
    if (Text[At] != '"')
      continue;
    if (At + 1 < Text.size() && Text[At + 1] == '"') {
      ++At;
      continue;
    }
    return At + 1;
  }
  return 0;
}

namespace {

// The rest of a usage record after its quoted name and its figures, each in
// its form; none when it does not begin so.
std::optional<std::string_view> AfterFigures(std::string_view Line, bool EmptyFigures) {
  // Cuts Line down field by field. What is returned starts at the comma after the last figure, or
  // is empty when the line ends there, and the two shape tests differ in which of these they want.
  const std::size_t Name = QuotedLength(Line);
  if (Name == 0)
    return std::nullopt;
  Line.remove_prefix(Name);
  for (const report::UsageMetric &Metric : report::UsageMetrics) {
    if (Line.empty() || Line[0] != ',')
      return std::nullopt;
    Line.remove_prefix(1);
    const std::size_t End = std::min(Line.find(','), Line.size());
    if (!OfForm(Metric.Form, Line.substr(0, End), EmptyFigures))
      return std::nullopt;
    Line.remove_prefix(End);
  }
  return Line;
}

} // namespace

bool OfSpooledShape(ReportKind Kind, std::string_view Line) {
  if (Kind == ReportKind::Info)
    return OfShape(Kind, Line);
  const auto Rest = AfterFigures(Line, false);
  return Rest && Rest->empty();
}

bool OfShape(ReportKind Kind, std::string_view Line, bool EmptyFigures) {
  if (Kind == ReportKind::Info) {
    const std::size_t Contents = QuotedWordsLength(Line);
    if (Contents == 0 || Contents >= Line.size() || Line[Contents] != ',')
      return false;
    Line.remove_prefix(Contents + 1);
    const std::size_t Name = QuotedLength(Line);
    if (Name == 0 || Name >= Line.size() || Line[Name] != ',')
      return false;
    Line.remove_prefix(Name + 1);
    return QuotedWordsLength(Line) == Line.size();
  }
  const auto Rest = AfterFigures(Line, EmptyFigures);
  if (!Rest || Rest->empty() || (*Rest)[0] != ',')
    return false;
  Line = Rest->substr(1);
  const std::size_t Limit = QuotedLength(Line);
  // Without a quoted field Limit is 0, and the empty view is refused as a limit word before
  // Line[Limit] is read.
  if (!IsLimitWord(Line.substr(0, Limit), EmptyFigures) || Limit >= Line.size() ||
      Line[Limit] != ',')
    return false;
  Line.remove_prefix(Limit + 1);
  // An empty rest has length 0, which QuotedLength also returns for no field, so it is ruled out
  // first.
  return !Line.empty() && QuotedLength(Line) == Line.size();
}

// The result is a view into Line and lasts as long as its text. It is empty both for an empty name
// and for a line without one, so callers cannot tell the two apart.
std::string_view QuotedName(ReportKind Kind, std::string_view Line) {
  if (Kind == ReportKind::Info) {
    const std::size_t Contents = QuotedLength(Line);
    if (Contents == 0 || Contents >= Line.size())
      return {};
    Line.remove_prefix(Contents + 1);
  }
  const std::size_t Name = QuotedLength(Line);
  if (Name < 2)
    return {};
  return Line.substr(1, Name - 2);
}

bool IsErrorLine(std::string_view Line) {
  struct Prefix {
    std::string_view Letters;
    std::size_t Digits;
  };
  for (const Prefix Each : {Prefix{"ORA-", 5}, Prefix{"SP2-", 4}, Prefix{"TNS-", 5}}) {
    // ORA-00942: has Length 9, and the colon must stand at index 9, so a longer number does not
    // match.
    const std::size_t Length = Each.Letters.size() + Each.Digits;
    if (Line.size() > Length && Line.starts_with(Each.Letters) &&
        DigitsAt(Line.substr(Each.Letters.size())) >= Each.Digits && Line[Length] == ':')
      return true;
  }
  return false;
}

// The lines are views into Text, which must outlive them. An empty line counts: "a", an empty line
// and "b" give three entries.
std::vector<std::string_view> LinesOf(std::string_view Text) {
  std::vector<std::string_view> Lines;
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    if (End == std::string_view::npos) {
      Lines.push_back(Text);
      break;
    }
    Lines.push_back(Text.substr(0, End));
    Text.remove_prefix(End + 1);
  }
  return Lines;
}

// The first comparison takes a spool that holds the end line alone; the second wants a line feed
// before it, so a longer line that merely ends in those words does not count.
bool WholeSpool(std::string_view Text) {
  return Text.ends_with("\n") && (Text == "END OF REPORT\n" || Text.ends_with("\nEND OF REPORT\n"));
}

// The order of the tests matters: a cut spool is named as such before its lines are judged, and an
// error line is reported as an error, not as a record of a wrong shape. Records is filled last and
// is all or nothing: one bad record empties it.
SpoolCheck CheckSpool(ReportKind Kind, std::string_view Text) {
  SpoolCheck Check;
  const std::string Word(KindWord(Kind));
  if (!WholeSpool(Text)) {
    Check.Failed = Check.CutShort = true;
    Check.Reason = "the " + Word + " records are cut short (no END OF REPORT line at their end)";
    return Check;
  }
  std::vector<std::string_view> Lines = LinesOf(Text);
  Lines.pop_back();
  std::string Errors;
  std::size_t Found = 0;
  // Found counts the error lines, but the message quotes the first five.
  for (const std::string_view Line : Lines)
    if (IsErrorLine(Line) && Found++ < 5)
      Errors += (Errors.empty() ? "" : " ") + std::string(Line);
  if (Found > 0) {
    Check.Failed = true;
    Check.Reason = "errors in the " + Word + " records: " + Errors;
    return Check;
  }
  if (Lines.empty()) {
    Check.Failed = true;
    Check.Reason = "no " + Word + " record";
    return Check;
  }
  for (std::size_t Number = 0; Number < Lines.size(); ++Number) {
    if (!OfSpooledShape(Kind, Lines[Number])) {
      Check.Failed = true;
      Check.Reason = Word + " record " + std::to_string(Number + 1) +
                     " is not of the report's shape: " + std::string(Lines[Number]);
      Check.Records.clear();
      return Check;
    }
    Check.Records.emplace_back(Lines[Number]);
  }
  return Check;
}

Carried CarryRecords(ReportKind Kind, std::string_view Bytes) {
  Carried Result;
  if (Bytes.empty())
    return Result;
  const std::string Word(KindWord(Kind));
  std::vector<std::string_view> Lines = LinesOf(Bytes);
  if (!Lines.empty() && Lines.front() == HeadingRecord(Kind)) {
    // The lines are taken unchecked, past the headings and the dashes; Whole in run.cpp tests them
    // once they are in a report.
    for (std::size_t Line = 2; Line < Lines.size(); ++Line)
      if (!Lines[Line].empty())
        Result.Records.emplace_back(Lines[Line]);
    return Result;
  }
  const auto Table = report::ParseReport(Bytes);
  if (!Table) {
    Result.Failed = true;
    Result.Reason = "the last good " + Word +
                    " report cannot be read: " + report::FormatParseError(Table.error());
    return Result;
  }
  Result.Reshaped = true;
  // The new columns, in order, and where each one was.
  std::vector<std::string_view> Headings;
  if (Kind == ReportKind::Usage) {
    const auto Usage = UsageHeadings();
    Headings.assign(Usage.begin(), Usage.end());
  } else {
    Headings.assign(report::InfoHeadings.begin(), report::InfoHeadings.end());
  }
  const std::size_t NameField =
      Kind == ReportKind::Usage ? report::UsageNameField : report::InfoNameField;
  constexpr std::size_t Missing = ~std::size_t{0};
  std::vector<std::size_t> From(Headings.size(), Missing);
  // Record 0 holds the headings. Where two old columns have the same heading, the last one wins.
  if (Table->RecordCount() > 0)
    for (std::size_t Column = 0; Column < Headings.size(); ++Column)
      for (std::size_t Old = 0; Old < Table->FieldCount(); ++Old)
        if (report::TrimBlanks(Table->Field(0, Old)) == Headings[Column])
          From[Column] = Old;
  if (From[NameField] == Missing) {
    Result.Failed = true;
    Result.Reason =
        "the last good " + Word + " report has no column " + std::string(Headings[NameField]);
    return Result;
  }
  for (std::size_t Record = report::FirstDataRecord; Record < Table->RecordCount(); ++Record) {
    std::string Line;
    for (std::size_t Column = 0; Column < Headings.size(); ++Column) {
      if (Column > 0)
        Line += ',';
      const std::string_view Text =
          From[Column] == Missing ? std::string_view() : Table->Field(Record, From[Column]);
      // Figures stay bare, the rest is quoted again with its quotes doubled: A"B becomes "A""B". A
      // missing column thus becomes nothing between two commas or "", which OfShape accepts in a
      // usage record's figures and limit when EmptyFigures is set.
      const bool Quoted =
          Kind == ReportKind::Info || Column == NameField || Column >= report::UsageLimitField;
      if (!Quoted) {
        Line += Text;
        continue;
      }
      Line += '"';
      for (const char Byte : Text) {
        Line += Byte;
        if (Byte == '"')
          Line += '"';
      }
      Line += '"';
    }
    Result.Records.push_back(std::move(Line));
  }
  return Result;
}

} // namespace jobdata
