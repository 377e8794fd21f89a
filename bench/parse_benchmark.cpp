// Throughput of the report parser on reports of several shapes, in bytes per
// second, for each block loop this processor can run.

#include "bench/split_mix.h"
#include "report/lookup.h"
#include "report/report_table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::size_t ReportSize = 8 << 20;

// Padded ASCII rows like the usage report's: its headings, then a name and
// one figure in its form for each row of the figure table.
std::string AsciiHeavy() {
  std::string Out(report::UsageNameHeading);
  std::string Dashes(report::UsageNameHeading.size(), '-');
  for (const report::UsageMetric &Metric : report::UsageMetrics) {
    Out += "," + std::string(Metric.Heading);
    Dashes += "," + std::string(Metric.Heading.size(), '-');
  }
  Out += "\n" + Dashes + "\n";
  SplitMix Random{1};
  for (std::size_t Row = 0; Out.size() < ReportSize; ++Row) {
    Out += "TS_" + std::to_string(Row) + "            ";
    for (const report::UsageMetric &Metric : report::UsageMetrics)
      Out += Metric.Form == report::FigureForm::Percent
                 ? std::string(", 42.17")
                 : "," + std::to_string(Random.Below(100000000));
    Out += "\n";
  }
  return Out;
}

// Every field quoted, with doubled quotes and line ends inside some.
std::string QuoteHeavy() {
  std::string Out = "\"N\",\"V\"\n\"-\",\"-\"\n";
  for (std::size_t Row = 0; Out.size() < ReportSize; ++Row)
    Out += "\"TS " + std::to_string(Row) + "\",\"say \"\"hi\"\"\r\nagain, please\"\n";
  return Out;
}

// Names in several scripts.
std::string NonAsciiHeavy() {
  std::string Out = "N,V\n-,-\n";
  for (std::size_t Row = 0; Out.size() < ReportSize; ++Row)
    Out += "Donn\xC3\xA9"
           "es_\xE6\x95\xB0\xE6\x8D\xAE_\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5_" +
           std::to_string(Row) +
           ",\xE2\x82\xAC"
           "12\n";
  return Out;
}

// Few records, fields of ten thousand bytes.
std::string LongFields() {
  std::string Out = "N,V\n-,-\n";
  const std::string Field(10000, 'x');
  while (Out.size() < ReportSize)
    Out += Field + "," + Field + "\n";
  return Out;
}

void Parse(benchmark::State &State, const std::string &Report, report::Kernel Loop) {
  for (auto _ : State) {
    auto Table = report::ParseReportWith(Report, Loop);
    benchmark::DoNotOptimize(Table);
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(Report.size()));
}

} // namespace

// One benchmark for each report shape and each kernel this processor runs.
int main(int Count, char **Arguments) {
  const struct {
    const char *Name;
    std::string (*Make)();
  } Shapes[] = {{"AsciiHeavy", AsciiHeavy},
                {"QuoteHeavy", QuoteHeavy},
                {"NonAsciiHeavy", NonAsciiHeavy},
                {"LongFields", LongFields}};
  for (const auto &Shape : Shapes) {
    const auto Report = std::make_shared<const std::string>(Shape.Make());
    for (const report::Kernel Loop : report::SupportedKernels()) {
      const std::string Name =
          std::string("Parse/") + Shape.Name + "/" + std::string(report::KernelName(Loop));
      benchmark::RegisterBenchmark(
          Name.c_str(), [Report, Loop](benchmark::State &State) { Parse(State, *Report, Loop); });
    }
  }
  benchmark::Initialize(&Count, Arguments);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
