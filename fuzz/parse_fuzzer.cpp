// Arbitrary bytes through the production parser, with each block loop this
// processor can run, and through the reference parser: the same table or the
// same failure text, line and column, or the run stops. A table that loads
// also gives the same discovery document through every quick path of
// storelist as through the full path.

#include "report/failure_lines.h"
#include "report/report_table.h"
#include "storelist/quick_path.h"
#include "tests/reference/reference_parser.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

[[noreturn]] void Mismatch(std::string_view Bytes, const std::string &What) {
  std::fprintf(stderr, "mismatch (%s) on %zu bytes\n", What.c_str(), Bytes.size());
  __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char *>(Data), Size);
  const reference::Table Expected = reference::Parse(Bytes);
  for (const report::Kernel Loop : report::SupportedKernels()) {
    const auto Table = report::ParseReportWith(Bytes, Loop);
    if (Table.has_value() != Expected.Loaded)
      Mismatch(Bytes, Table ? "loaded, reference failed: " + Expected.Reason
                            : "failed, reference loaded: " + report::FormatParseError(Table.error()));
    if (!Table) {
      if (report::FormatParseError(Table.error()) != Expected.Reason)
        Mismatch(Bytes, report::FormatParseError(Table.error()) + " vs " + Expected.Reason);
      continue;
    }
    if (Table->RecordCount() != Expected.Records.size())
      Mismatch(Bytes, "record count");
    for (std::size_t Record = 0; Record < Table->RecordCount(); ++Record) {
      if (Table->FieldCount() != Expected.Records[Record].size())
        Mismatch(Bytes, "field count");
      for (std::size_t Field = 0; Field < Table->FieldCount(); ++Field)
        if (Table->Field(Record, Field) != Expected.Records[Record][Field])
          Mismatch(Bytes, "field text");
    }
    const storelist::Serverslice Slice = storelist::ServersOf(*Table);
    const auto Full = storelist::EncodeServersliceWith(Slice, report::Kernel::Portable);
    for (const report::Kernel Path : report::SupportedKernels()) {
      const auto Quick = storelist::EncodeServersliceWith(Slice, Path);
      if (!Full || !Quick || Quick->Text() != Full->Text())
        Mismatch(Bytes, "discovery document");
    }
  }
  return 0;
}
