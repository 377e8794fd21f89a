#include "jobdata/capacity.h"

#include "jobdata/records.h"
#include "jobdata/state.h"
#include "report/lookup.h"

#include <charconv>

namespace jobdata {

namespace {

bool ReadNumber(std::string_view Text, std::uint64_t &Value) {
  if (Text.empty())
    return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc{} && End == Text.data() + Text.size();
}

// Splits the next comma-separated field off Text.
std::string_view NextField(std::string_view &Text) {
  const std::size_t End = std::min(Text.find(','), Text.size());
  const std::string_view Field = Text.substr(0, End);
  Text.remove_prefix(End < Text.size() ? End + 1 : End);
  return Field;
}

// The text between a quoted field's quotes, its doubled quotes undone.
std::string Unquoted(std::string_view Quoted) {
  std::string Name;
  for (std::size_t At = 1; At + 1 < Quoted.size(); ++At) {
    Name += Quoted[At];
    if (Quoted[At] == '"')
      ++At;
  }
  return Name;
}

// The fields of a line of a whole spool (its END OF REPORT line and the
// lines after it left out), split at commas; none for a spool that is not
// whole or holds an error.
std::vector<std::vector<std::string_view>> SpoolFields(std::string_view Spool) {
  std::vector<std::vector<std::string_view>> Records;
  if (!WholeSpool(Spool))
    return Records;
  std::vector<std::string_view> Lines = LinesOf(Spool);
  Lines.pop_back();
  for (std::string_view Line : Lines) {
    if (IsErrorLine(Line))
      return {};
    std::vector<std::string_view> &Fields = Records.emplace_back();
    while (!Line.empty())
      Fields.push_back(NextField(Line));
  }
  return Records;
}

} // namespace

StorageSpool ReadStorageSpool(std::string_view Spool) {
  StorageSpool Read;
  auto Parsed = storage::ParseSpool(Spool);
  if (Parsed) {
    Read.Records = std::move(*Parsed);
    return Read;
  }
  // An error of the query (reports.sql goes on after it) is told; the
  // records are then not capped.
  if (Parsed.error().Line == 0 && WholeSpool(Spool)) {
    Read.Told = "TOTAL is not capped by the storage: " + Parsed.error().Reason +
                "(the monitoring user needs the grants of monitoring_user.sql; "
                "TOTAL_LIMIT=maxbytes does without)";
    return Read;
  }
  Read.Failed = true;
  Read.Reason = Parsed.error().Reason;
  return Read;
}

std::expected<storage::Setting, std::string> TotalLimit(std::string_view Text) {
  if (Text == "storage")
    return storage::Setting::Storage;
  if (Text == "maxbytes")
    return storage::Setting::MaxBytes;
  return std::unexpected("TOTAL_LIMIT is '" + std::string(Text) +
                         "': it must be storage or maxbytes");
}

std::optional<std::string> SessionHost(std::string_view Session, std::string_view Instances) {
  // session.txt: DB_UNIQUE_NAME,ROLE,OPEN_MODE,CDB,CON_NAME,INSTANCE_NAME;
  // instances.txt: INST_ID,INSTANCE_NAME,HOST_NAME,STATUS.
  const auto Sessions = SpoolFields(Session);
  if (Sessions.size() != 1 || Sessions.front().size() != 6 || Sessions.front()[5].empty())
    return std::nullopt;
  const std::string_view Instance = Sessions.front()[5];
  for (const std::vector<std::string_view> &Fields : SpoolFields(Instances))
    if (Fields.size() == 4 && Fields[1] == Instance && !Fields[2].empty())
      return std::string(Fields[2]);
  return std::nullopt;
}

std::chrono::steady_clock::time_point ShareOf(std::chrono::steady_clock::time_point Now,
                                              std::chrono::steady_clock::time_point End,
                                              std::size_t Left) {
  if (End <= Now)
    return Now;
  return Now + (End - Now) / static_cast<long>(std::max<std::size_t>(Left, 1));
}

storage::DatabaseStorage CapRecords(std::vector<std::string> &Records, const CapInput &Input) {
  static_assert(report::UsageMetrics[0].Word == "used" && report::UsageMetrics[1].Word == "free" &&
                report::UsageMetrics[2].Word == "total" &&
                report::UsageMetrics[3].Word == "pctfree" &&
                report::UsageMetrics[0].Field == report::UsageNameField + 1);
  storage::DatabaseInput Given;
  Given.Containers = Input.Containers;
  Given.Limit = Input.Limit;
  Given.HostName = Input.HostName;
  Given.Deadline = Input.Deadline;
  // The records of the spooled shape.
  std::vector<std::size_t> Of;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::string &Line = Records[Index];
    const std::size_t NameLength = QuotedLength(Line);
    if (NameLength == 0 || NameLength >= Line.size() || Line[NameLength] != ',')
      continue;
    std::string_view Rest = std::string_view(Line).substr(NameLength + 1);
    storage::Usage Each{Unquoted(Line.substr(0, NameLength)), 0, 0, 0};
    if (!ReadNumber(NextField(Rest), Each.Used) || !ReadNumber(NextField(Rest), Each.Free) ||
        !ReadNumber(NextField(Rest), Each.Total))
      continue;
    NextField(Rest); // PCTFREE, computed again
    if (!Rest.empty())
      continue;
    Given.Usages.push_back(std::move(Each));
    Of.push_back(Index);
  }
  storage::DatabaseStorage Found = storage::CapDatabase(Given);
  for (std::size_t At = 0; At < Found.Usages.size() && At < Of.size(); ++At) {
    const storage::CappedUsage &Capped = Found.Usages[At];
    std::string &Line = Records[Of[At]];
    std::string Written = Line.substr(0, QuotedLength(Line)) + "," + std::to_string(Capped.Used) +
                          "," + std::to_string(Capped.Free) + "," + std::to_string(Capped.Total) +
                          "," + PercentFree(Capped.Free, Capped.Total) + "," +
                          Quoted(storage::BindingWord(Capped.Limit)) + "," + Quoted(Capped.Unit);
    Line = std::move(Written);
  }
  return Found;
}

std::string PercentFree(unsigned long long Free, unsigned long long Total) {
  if (Total == 0)
    return "100.00";
  __extension__ using Wide = unsigned __int128;
  const Wide Scaled = static_cast<Wide>(Free) * 10000U;
  Wide Hundredths = Scaled / Total;
  if (2 * (Scaled % Total) >= Total)
    ++Hundredths;
  const auto Whole = static_cast<unsigned long long>(Hundredths / 100);
  const auto Decimals = static_cast<unsigned>(Hundredths % 100);
  return std::to_string(Whole) + (Decimals < 10 ? ".0" : ".") + std::to_string(Decimals);
}

} // namespace jobdata
