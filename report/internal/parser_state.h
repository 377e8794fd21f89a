#ifndef REPORT_INTERNAL_PARSER_STATE_H
#define REPORT_INTERNAL_PARSER_STATE_H

// The state of one parse of a report, shared by the block loops of
// parse_blocks.h (one for each instruction set) and the slow paths in
// parse_report.cpp. Internal to the report library.

#include "report/kernels.h"
#include "report/report_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace report {

struct Fault {
  ParseErrorKind Kind;
  std::size_t Offset; // the byte at which the fault is reported
};

// The special bytes of a block of 64, one bit per byte: the only bytes at
// which the parser has anything to do.
struct BlockMasks {
  std::uint64_t Commas;
  std::uint64_t LineFeeds;
  std::uint64_t Others; // quotes, CRs and bytes from 0x80 up
};

inline constexpr std::size_t BlockSize = 64;

// Walks the special bytes of a report in order, keeping only what the dialect
// needs: where the current record and field began, whether a quoted field is
// open and how many fields the record has so far. The block loops touch only
// plain members; everything else is out of line.
struct Parser {
  explicit Parser(std::string_view Bytes) : Data(Bytes.data()), Size(Bytes.size()) {
    Table.Bytes = Bytes;
  }

  const char *Data = nullptr;
  std::size_t Size = 0;
  ReportTable Table;
  std::size_t RecordStart = 0;
  std::size_t FieldStart = 0;
  std::size_t FieldsSoFar = 1;
  std::size_t Resume = 0; // bytes before this offset are already consumed
  bool InQuotes = false;  // only when the file ends inside a quoted field
  bool NeedsRewrite = false;
  std::size_t *Slot = nullptr; // next free entry of the current chunk
  std::size_t *SlotEnd = nullptr;
  std::size_t ChunksUsed = 0;
  Fault Failure{ParseErrorKind::BareQuote, 0};

  // One special byte that a block loop does not handle itself. False on a
  // fault, which is then in Failure.
  bool Step(std::size_t Offset);
  // A quoted field that opens at Open, read to its closing quote at once.
  bool SkipQuoted(std::size_t Open);
  // Appends the record that ends at End, after checking its number of
  // fields; the block loop appends most records itself.
  bool EndRecordSlow(std::size_t End);
  // Stores the text of each field of the record that ends at End whose text
  // is not its bytes as they stand. False when that would take the rewritten
  // fields past MaxRewrittenBytes.
  bool RewriteRecord(std::size_t Record, std::size_t End);
  bool Finish();
  std::size_t RecordsSoFar() const;
};

// The block loops, one file each (kernels/parse_blocks_KERNEL.cpp); SSE2 and AVX2
// are built only for x86-64.
bool ParseBlocksPortable(Parser &State);
bool ParseBlocksSse2(Parser &State);
bool ParseBlocksAvx2(Parser &State);

} // namespace report

#endif // REPORT_INTERNAL_PARSER_STATE_H
