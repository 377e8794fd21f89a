#ifndef REPORT_REPORT_TABLE_H
#define REPORT_REPORT_TABLE_H

// Report files: comma-separated values in UTF-8 that an outside job writes
// into the data directory. LoadReport reads one whole and parses it into a
// ReportTable, or says why there is none.
//
// The dialect: records end at LF or CR LF; a CR that is not followed by a LF
// is an ordinary character, except as the last byte of the file, where it is
// dropped. Fields are separated by commas. A field that begins with a quote
// runs to the next quote not followed by another one; inside it commas and
// line ends are text and a doubled quote stands for one quote, and the closing
// quote must be followed by a comma, a line end or the end of the file. Any
// other field may not hold a quote. Lines with no character before their line
// end hold no record but still count as lines. Every record has as many fields
// as the first one. Bytes that do not decode as UTF-8 become U+FFFD, one for
// each such byte. There are no comments and no special byte-order mark.

#include "report/kernels.h"
#include "report/large_block.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class LoadFailureKind { Open, Read, Parse };

// Why a report gave no table. Reason is the text that the program writes
// after its fixed failure text, such as
// "open /tmp/oracle/storeusage.csv: no such file or directory" or
// "line 2, column 0: wrong number of fields in line".
struct LoadFailure {
  LoadFailureKind Kind;
  std::string Reason;
};

// The faults of the dialect, then the two limits that keep the memory of a
// table within twice the report's size and 33 MiB (MaxReportRecords,
// MaxRewrittenBytes): past either the load fails as on a fault, at the line
// of the record that goes past it.
enum class ParseErrorKind {
  BareQuote,
  ExtraneousQuote,
  WrongFieldCount,
  TooManyRecords,
  TooMuchRewritten
};

// The first fault of a malformed report. Lines count from 1 and count every
// line end of the file; columns count characters (not bytes) from 0.
struct ParseError {
  ParseErrorKind Kind;
  std::size_t Line;
  std::size_t Column;
};

// A field whose text is not its bytes in the file as they stand: a quoted
// field with a doubled quote or a CR LF inside, or a field with bytes that do
// not decode. Its text is kept in RewrittenFields::Text. Every number fits in
// 32 bits: a report holds at most MaxReportBytes, and the text at most
// MaxRewrittenBytes of it.
struct RewrittenField {
  std::uint32_t Record;
  std::uint32_t Field;
  std::uint32_t Offset;
  std::uint32_t Length;
};

// The rewritten fields of a table, ordered by record, then field, and their
// texts side by side. Both grow in blocks that are remapped, never copied,
// so that they take no more memory than they hold.
struct RewrittenFields {
  LargeBlock Entries;
  std::size_t Count = 0;
  LargeBlock Text;
  std::size_t TextSize = 0;
  bool Undecodable = false; // a byte of some field did not decode

  [[nodiscard]] const RewrittenField *begin() const {
    return reinterpret_cast<const RewrittenField *>(Entries.Data());
  }
  [[nodiscard]] const RewrittenField *end() const { return begin() + Count; }
  // The memory they take: what MaxRewrittenBytes bounds.
  [[nodiscard]] std::size_t Bytes() const { return Count * sizeof(RewrittenField) + TextSize; }
};

// The offsets of the records, in chunks that double in size: the list grows
// without copying what it holds, and the pages of the last chunk that it
// does not use are never touched.
struct RecordOffsets {
  static constexpr std::size_t FirstChunkBits = 8;
  static constexpr std::size_t FirstChunk = std::size_t{1} << FirstChunkBits;

  std::vector<LargeBlock> Chunks;
  std::size_t Count = 0;

  // The chunk of entry Index, and the place of the entry in it.
  static std::size_t ChunkOf(std::size_t Index) {
    return static_cast<std::size_t>(std::bit_width(Index + FirstChunk)) - FirstChunkBits - 1;
  }
  static std::size_t ChunkStart(std::size_t Chunk) { return (FirstChunk << Chunk) - FirstChunk; }
  static std::size_t ChunkSize(std::size_t Chunk) { return FirstChunk << Chunk; }

  [[nodiscard]] std::size_t operator[](std::size_t Index) const {
    const std::size_t Chunk = ChunkOf(Index);
    return reinterpret_cast<const std::size_t *>(Chunks[Chunk].Data())[Index - ChunkStart(Chunk)];
  }

  // The entries from Index < Count on that lie side by side: to the end of
  // Index's chunk or of the list, whichever comes first.
  [[nodiscard]] std::span<const std::size_t> Run(std::size_t Index) const {
    const std::size_t Chunk = ChunkOf(Index);
    const std::size_t First = Index - ChunkStart(Chunk);
    const std::size_t Length = std::min(ChunkSize(Chunk) - First, Count - Index);
    return {reinterpret_cast<const std::size_t *>(Chunks[Chunk].Data()) + First, Length};
  }
};

// Closes the report file when the table goes, after the output line.
struct OpenFile {
  int Descriptor = -1;

  OpenFile() = default;
  explicit OpenFile(int Fd) : Descriptor(Fd) {}
  OpenFile(OpenFile &&Other) noexcept;
  OpenFile &operator=(OpenFile &&Other) noexcept;
  ~OpenFile();
};

// A loaded report: records in file order, blank lines left out, each with the
// same number (one or more) of fields. Records 0 and 1 are the heading
// records; the data records are 2 to the last. Fields that need no rewriting
// point into the file's bytes, so a field view lives as long as the table.
class ReportTable {
public:
  [[nodiscard]] std::size_t RecordCount() const { return RecordStarts.Count; }
  [[nodiscard]] std::size_t FieldCount() const { return FieldsPerRecord; }
  // The text of one field; empty unless Record < RecordCount() and
  // Field < FieldCount().
  [[nodiscard]] std::string_view Field(std::size_t Record, std::size_t Field) const;

  // For loops that read records where they stand in the file: its bytes (a
  // CR as the last byte removed), the offset at which Record < RecordCount()
  // starts, and those offsets from Record on that lie side by side.
  [[nodiscard]] std::string_view FileBytes() const { return Bytes; }
  [[nodiscard]] std::size_t RecordStart(std::size_t Record) const { return RecordStarts[Record]; }
  [[nodiscard]] std::span<const std::size_t> RecordStartsFrom(std::size_t Record) const {
    return RecordStarts.Run(Record);
  }
  // True when the text of every field is its bytes in the file as they
  // stand: no field has a doubled quote, a CR LF inside quotes or bytes that
  // do not decode.
  [[nodiscard]] bool FieldsAsInFile() const { return Rewritten.Count == 0; }
  // True when a byte of some field did not decode, so that texts that differ
  // in the file may be one once loaded (report/merged_names.h).
  [[nodiscard]] bool HasUndecodable() const { return Rewritten.Undecodable; }
  // The report file, open while the table lives; -1 for parsed bytes.
  [[nodiscard]] int FileDescriptor() const { return File.Descriptor; }

private:
  friend struct Parser;
  friend std::expected<ReportTable, LoadFailure> LoadReport(const char *Path);

  std::string_view Bytes;
  std::size_t FieldsPerRecord = 0;
  RecordOffsets RecordStarts; // offset of each record in Bytes
  RewrittenFields Rewritten;
  LargeBlock Storage; // owns Bytes when read from a file
  OpenFile File;
};

// The largest report that LoadReport reads: over forty times the report of a
// database with the most tablespaces Oracle allows (65,533 data files, so no
// more tablespaces), each a line of some 350 bytes with the longest names. A
// larger file is refused before a byte of it is read.
inline constexpr std::size_t MaxReportBytes = std::size_t{1} << 30;

// The most records a report may hold: 64 times the most tablespaces Oracle
// allows. Each costs 8 bytes of the table's index and some 22 of storelist's
// document; without a limit, records of two bytes (a\n) would make the index
// four times the report's size and the document eleven. With it the index
// stays within 32 MiB.
inline constexpr std::size_t MaxReportRecords = std::size_t{1} << 22;

// The most memory that the rewritten fields of a report may take (their
// texts and 16 bytes each): its size and a MiB more. A byte that does not
// decode takes three as U+FFFD, so a report of such bytes would otherwise
// take some ten times its size.
inline constexpr std::size_t RewrittenSlack = std::size_t{1} << 20;
[[nodiscard]] constexpr std::size_t MaxRewrittenBytes(std::size_t ReportSize) {
  return ReportSize + RewrittenSlack;
}
static_assert(MaxReportBytes + RewrittenSlack <= UINT32_MAX && MaxReportRecords <= UINT32_MAX,
              "RewrittenField holds offsets, lengths and record numbers in 32 bits");

// The first data record; records before it are the heading records.
inline constexpr std::size_t FirstDataRecord = 2;

// Parses the bytes of a whole report. The table points into Bytes, which must
// outlive it. Gives the first fault met from the start when the bytes break a
// rule of the dialect.
[[nodiscard]] std::expected<ReportTable, ParseError> ParseReport(std::string_view Bytes);

// ParseReport with the block loop of the given kernel, which must be one of
// SupportedKernels(): for tests, fuzzers and benchmarks that run every
// kernel the processor has.
[[nodiscard]] std::expected<ReportTable, ParseError> ParseReportWith(std::string_view Bytes,
                                                                     Kernel Loop);

// Opens the file at Path read-only, reads it whole in one sequential pass and
// parses it. The result either holds the table, which keeps the file open
// until it goes, or says why there is none: an open failure, a read failure
// (a directory opens and fails on its first read) or the first parse fault.
// Only a file as the report job leaves it is read: a symbolic link (or a
// directory that is one), a file that is not regular or is larger than
// MaxReportBytes, a file whose owner is not its directory's, a directory
// that group or others may write in without the sticky bit, and one whose
// parent they may write in so, are refused (RefusedReport) before a byte is
// read, and no open waits. A report past MaxReportRecords or
// MaxRewrittenBytes fails as a parse failure at the record that goes past.
[[nodiscard]] std::expected<ReportTable, LoadFailure> LoadReport(const char *Path);

} // namespace report

#endif // REPORT_REPORT_TABLE_H
