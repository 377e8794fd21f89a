#include "report/failure_lines.h"

#include "report/errno_text.h"

namespace report {

std::string SystemFailureReason(LoadFailureKind Kind, std::string_view Path, int Number) {
  std::string Reason = Kind == LoadFailureKind::Open ? "open " : "read ";
  Reason += Path;
  Reason += ": ";
  Reason += ErrnoText(Number);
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

std::string NoDataRecordReason(std::string_view Path, std::size_t Records) {
  std::string Reason(Path);
  Reason += ": no data record, the report has ";
  Reason += std::to_string(Records);
  Reason += " records";
  return Reason;
}

} // namespace report
