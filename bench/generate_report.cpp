// Writes a usage report like the one the report job spools: two heading
// records, then rows of name, used, free, total and pctfree padded with
// blanks, about 5% of the names quoted and about 1% non-ASCII. The same seed
// always gives the same bytes.
//
//   generate_report ROWS SEED            ROWS data records
//   generate_report --bytes N SEED       rows until the report holds N bytes
//   generate_report --info ROWS SEED     the info report of the same names:
//                                        contents, name and status

#include "bench/split_mix.h"

#include "report/lookup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

std::string Row(std::uint64_t Index, SplitMix &Random, bool Info) {
  char Name[64];
  const std::uint64_t Kind = Random.Below(100);
  if (Kind == 0)
    std::snprintf(Name, sizeof Name,
                  "DONN\xC3\x89"
                  "ES_%llu",
                  static_cast<unsigned long long>(Index));
  else
    std::snprintf(Name, sizeof Name, "TS_%06llu", static_cast<unsigned long long>(Index));
  char Padded[96];
  if (Kind >= 95)
    std::snprintf(Padded, sizeof Padded, "\"%-18s\"", Name);
  else
    std::snprintf(Padded, sizeof Padded, "%-20s", Name);
  const std::uint64_t Used = Random.Below(100000000);
  const std::uint64_t Free = Random.Below(100000000);
  const std::uint64_t Total = Used + Free;
  const double PercentFree =
      Total == 0 ? 0.0 : 100.0 * static_cast<double>(Free) / static_cast<double>(Total);
  char Line[192];
  if (Info) {
    std::snprintf(Line, sizeof Line, "PERMANENT,%s,%s\n", Padded,
                  Index % 20 == 7 ? "READ ONLY" : "ONLINE");
    return Line;
  }
  // One field for each row of the figure table, in its order.
  std::string Record = Padded;
  for (const report::UsageMetric &Metric : report::UsageMetrics) {
    if (Metric.Form == report::FigureForm::Percent) {
      std::snprintf(Line, sizeof Line, ",%6.2f", PercentFree);
    } else {
      const std::uint64_t Figure = Metric.Word == "used"    ? Used
                                   : Metric.Word == "free"  ? Free
                                   : Metric.Word == "total" ? Total
                                                            : Random.Below(100000000);
      std::snprintf(Line, sizeof Line, ",%9llu", static_cast<unsigned long long>(Figure));
    }
    Record += Line;
  }
  return Record + "\n";
}

} // namespace

int main(int argc, char **argv) {
  const bool BySize = argc == 4 && std::strcmp(argv[1], "--bytes") == 0;
  const bool Info = argc == 4 && std::strcmp(argv[1], "--info") == 0;
  if (argc != 3 && !BySize && !Info) {
    std::fprintf(stderr, "usage: generate_report ROWS SEED | --bytes N SEED | --info ROWS SEED\n");
    return 2;
  }
  const bool Option = BySize || Info;
  const std::uint64_t Limit = std::strtoull(argv[Option ? 2 : 1], nullptr, 10);
  SplitMix Random{std::strtoull(argv[Option ? 3 : 2], nullptr, 10)};
  std::string Out;
  if (Info) {
    // The headings of the info report, each padded to its field's width.
    constexpr std::size_t Widths[] = {9, 20, 9};
    static_assert(std::size(Widths) == report::InfoHeadings.size());
    std::string Dashes;
    for (std::size_t Field = 0; Field < report::InfoHeadings.size(); ++Field) {
      const std::string_view Heading = report::InfoHeadings[Field];
      Out += (Field == 0 ? "" : ",") + std::string(Heading) +
             std::string(Widths[Field] - std::min(Widths[Field], Heading.size()), ' ');
      Dashes += (Field == 0 ? "" : ",") + std::string(Widths[Field], '-');
    }
    Out += "\n" + Dashes + "\n";
  } else {
    // The headings of the figure table, each padded to its field's width.
    std::string Dashes = "--------------------";
    Out = std::string(report::UsageNameHeading) +
          std::string(20 - report::UsageNameHeading.size(), ' ');
    for (const report::UsageMetric &Metric : report::UsageMetrics) {
      const std::size_t Width = Metric.Form == report::FigureForm::Percent ? 7 : 9;
      Out += "," + std::string(Width - std::min(Width, Metric.Heading.size()), ' ') +
             std::string(Metric.Heading);
      Dashes += "," + std::string(Width, '-');
    }
    Out += "\n" + Dashes + "\n";
  }
  std::uint64_t Written = 0;
  for (std::uint64_t Index = 0;; ++Index) {
    if (BySize ? Written + Out.size() >= Limit : Index >= Limit)
      break;
    Out += Row(Index, Random, Info);
    if (Out.size() > (1 << 20)) {
      std::fwrite(Out.data(), 1, Out.size(), stdout);
      Written += Out.size();
      Out.clear();
    }
  }
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return 0;
}
