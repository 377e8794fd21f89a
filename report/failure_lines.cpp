#include "report/failure_lines.h"

#include "report/console.h"
#include "report/errno_text.h"

namespace report {

std::string_view LabelOf(FailureKind Kind) {
  switch (Kind) {
  case FailureKind::Arguments:
    return ArgumentsLabel;
  case FailureKind::Unusable:
    return ErrorLabel;
  case FailureKind::NotOpened:
    return OpenLabel;
  case FailureKind::NotEncoded:
    return JsonLabel;
  }
  return ErrorLabel;
}

Failure FailureOf(const LoadFailure &Load, OpenFailureTold Told) {
  switch (Load.Kind) {
  case LoadFailureKind::Open:
    return {Told == OpenFailureTold::AsNotOpened ? FailureKind::NotOpened : FailureKind::Unusable,
            Load.Reason};
  case LoadFailureKind::Read:
  case LoadFailureKind::Parse:
    return {FailureKind::Unusable, Load.Reason};
  }
  return {FailureKind::Unusable, Load.Reason};
}

std::string FailureLine(const Failure &Told) {
  std::string Line(LabelOf(Told.Kind));
  if (Told.Kind != FailureKind::Arguments) {
    Line += ' ';
    Line += Told.Reason;
  }
  return Line;
}

void PrintFailure(const Failure &Told) {
  if (Told.Kind == FailureKind::Arguments)
    PrintLine({LabelOf(Told.Kind)});
  else
    PrintLine({LabelOf(Told.Kind), Told.Reason});
}

namespace {

// The verb of a system failure's reason.
std::string_view VerbOf(LoadFailureKind Kind) {
  switch (Kind) {
  case LoadFailureKind::Open:
    return "open ";
  case LoadFailureKind::Read:
  case LoadFailureKind::Parse: // has no system failure; worded as a read
    return "read ";
  }
  return "read ";
}

// The directory of a path: up to its last slash, without it.
std::string_view DirectoryOf(std::string_view Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string_view::npos)
    return ".";
  return Slash == 0 ? Path.substr(0, 1) : Path.substr(0, Slash);
}

} // namespace

std::string SystemFailureReason(LoadFailureKind Kind, std::string_view Path, int Number) {
  std::string Reason(VerbOf(Kind));
  Reason += Path;
  Reason += ": ";
  Reason += ErrnoText(Number);
  return Reason;
}

LoadFailureKind RefusedReportKind(RefusedReport Why) {
  switch (Why) {
  case RefusedReport::DirectoryLink:
  case RefusedReport::DirectoryWritable:
  case RefusedReport::ParentWritable:
  case RefusedReport::Link:
  case RefusedReport::OtherOwner:
    return LoadFailureKind::Open;
  case RefusedReport::NotRegular:
  case RefusedReport::TooLarge:
    return LoadFailureKind::Read;
  }
  return LoadFailureKind::Open;
}

std::string RefusedReportReason(RefusedReport Why, std::string_view Path) {
  static_assert(MaxReportBytes == std::size_t{1} << 30, "the text below says 1 GiB");
  const std::string_view Directory = DirectoryOf(Path);
  std::string_view Subject = Path;
  std::string_view Text;
  switch (Why) {
  case RefusedReport::DirectoryLink:
    Subject = Directory;
    Text = "is a symbolic link";
    break;
  case RefusedReport::DirectoryWritable:
    Subject = Directory;
    Text = "writable by group or others and not sticky";
    break;
  case RefusedReport::ParentWritable:
    Subject = Directory;
    Text = "its parent ";
    break;
  case RefusedReport::Link:
    Text = "is a symbolic link";
    break;
  case RefusedReport::OtherOwner:
    Text = "not owned by the owner of ";
    break;
  case RefusedReport::NotRegular:
    Text = "not a regular file";
    break;
  case RefusedReport::TooLarge:
    Text = "larger than 1 GiB";
    break;
  }
  std::string Reason(VerbOf(RefusedReportKind(Why)));
  Reason += Subject;
  Reason += ": ";
  Reason += Text;
  if (Why == RefusedReport::OtherOwner)
    Reason += Directory;
  if (Why == RefusedReport::ParentWritable) {
    Reason += Directory == "." ? ".." : DirectoryOf(Directory);
    Reason += " is writable by group or others and not sticky";
  }
  return Reason;
}

std::string_view ParseErrorText(ParseErrorKind Kind) {
  switch (Kind) {
  case ParseErrorKind::BareQuote:
    return "bare \" in non-quoted-field";
  case ParseErrorKind::ExtraneousQuote:
    return "extraneous \" in field";
  case ParseErrorKind::WrongFieldCount:
    return "wrong number of fields in line";
  case ParseErrorKind::TooManyRecords:
    static_assert(MaxReportRecords == 4194304, "the text below says 4194304");
    return "more than 4194304 records";
  case ParseErrorKind::TooMuchRewritten:
    return "too many fields with bytes that are not UTF-8, doubled quotes or CR LF in quotes";
  }
  return "";
}

std::string FormatParseError(const ParseError &Error) {
  std::string Text = "line ";
  Text += std::to_string(Error.Line);
  Text += ", column ";
  Text += std::to_string(Error.Column);
  Text += ": ";
  Text += ParseErrorText(Error.Kind);
  return Text;
}

std::string NarrowReportReason(std::string_view Path, std::string_view What, std::size_t Needed,
                               std::size_t Has) {
  std::string Reason(Path);
  Reason += ": ";
  Reason += What;
  Reason += " needs ";
  Reason += std::to_string(Needed);
  Reason += " fields per record, the report has ";
  Reason += std::to_string(Has);
  return Reason;
}

std::string SlashInReportNameReason(std::string_view Name) {
  std::string Reason = "report name \"";
  Reason += Name;
  Reason += "\" holds \"/\"";
  return Reason;
}

std::string MergedNameReason(std::string_view Path, std::string_view Name) {
  std::string Reason(Path);
  Reason += ": \"";
  Reason += Name;
  Reason += "\" stands for names that differ in bytes that are not UTF-8";
  return Reason;
}

std::string NoDataRecordReason(std::string_view Path, std::size_t Records) {
  std::string Reason(Path);
  Reason += ": no data record, the report has ";
  Reason += std::to_string(Records);
  Reason += " records";
  return Reason;
}

} // namespace report
