// reportjob: the report job's data half, run by oracle-tablespace-reports
// once every database's SQL*Plus has ended.
//
//   reportjob publish WORK DATA START TOTAL_LIMIT MODE [END]
//     reads on standard input one line per configured database, in the
//     order of ORACLE_SIDS: SID, qualifier ("-" for none), how its session
//     ended (read, failed or skipped) and why (empty for read), separated by
//     tabs; checks and caps the records spooled under WORK/SID, writes the
//     usage and info reports into DATA (whole, both or neither) and the
//     state report DATA/databases.csv (always), with the octal permissions
//     MODE, LAST_SUCCESS from START (seconds since the epoch). END (seconds
//     since the epoch, START + RUN_TIMEOUT) bounds the looks at the
//     storage; without it they take ten seconds at most. Each line to
//     tell goes to standard output, its control characters escaped. Exits
//     0, or 1 when a database, a container or a write failed, 2 on a wrong
//     command line.
//   reportjob escape TEXT
//     writes TEXT and a line feed, its control characters escaped.
//   reportjob columns
//     writes the columns of the usage and info reports, one a line
//     (jobdata::ColumnsText): what the tests and tools outside the C++ code
//     take the headings and the figures from.

#include "jobdata/names.h"
#include "jobdata/records.h"
#include "jobdata/run.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

void WriteAll(int Descriptor, std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t Put = write(Descriptor, Text.data(), Text.size());
    if (Put < 0 && errno == EINTR)
      continue;
    if (Put <= 0)
      return;
    Text.remove_prefix(static_cast<std::size_t>(Put));
  }
}

std::string ReadInput() {
  std::string Text;
  char Buffer[4096];
  for (;;) {
    const ssize_t Got = read(0, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      return Text;
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
}

int Usage() {
  WriteAll(2, "usage: reportjob publish WORK DATA START TOTAL_LIMIT MODE [END] < DATABASES\n"
              "       reportjob escape TEXT\n"
              "       reportjob columns\n");
  return 2;
}

} // namespace

int main(int Count, char **Arguments) {
  const std::vector<std::string_view> Words(Arguments + 1, Arguments + Count);
  if (Words.size() == 2 && Words[0] == "escape") {
    WriteAll(1, jobdata::Escaped(Words[1]) + "\n");
    return 0;
  }
  if (Words.size() == 1 && Words[0] == "columns") {
    WriteAll(1, jobdata::ColumnsText());
    return 0;
  }
  if ((Words.size() != 6 && Words.size() != 7) || Words[0] != "publish")
    return Usage();
  jobdata::RunSettings Settings;
  Settings.Work = Words[1];
  Settings.Data = Words[2];
  Settings.TotalLimit = Words[4];
  const auto Number = [](std::string_view Text, auto &Value, int Base) {
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
    return !Text.empty() && Error == std::errc{} && End == Text.data() + Text.size();
  };
  if (!Number(Words[3], Settings.Start, 10) || !Number(Words[5], Settings.Mode, 8) ||
      Settings.Mode > 0777 || (Words.size() == 7 && !Number(Words[6], Settings.End, 10)))
    return Usage();
  std::vector<jobdata::Configured> Databases;
  const std::string Input = ReadInput();
  for (std::string_view Line : jobdata::LinesOf(Input)) {
    std::string_view Fields[4];
    for (std::size_t Field = 0; Field < 4; ++Field) {
      const std::size_t Tab = Field < 3 ? Line.find('\t') : std::string_view::npos;
      Fields[Field] = Line.substr(0, Tab);
      Line.remove_prefix(Tab == std::string_view::npos ? Line.size() : Tab + 1);
    }
    jobdata::Configured Each{std::string(Fields[0]), std::string(Fields[1]),
                             jobdata::Session::Failed, std::string(Fields[3])};
    if (Fields[2] == "read")
      Each.Ended = jobdata::Session::Read;
    else if (Fields[2] == "skipped")
      Each.Ended = jobdata::Session::Skipped;
    else if (Fields[2] != "failed")
      return Usage();
    Databases.push_back(std::move(Each));
  }
  std::vector<std::string> Told;
  const int Status = jobdata::Publish(Settings, Databases, Told);
  std::string Text;
  for (const std::string &Line : Told)
    Text += Line + "\n";
  WriteAll(1, Text);
  return Status;
}
