/*
 * Looks up field texts in a parsed table and manages the descriptor of its report file. A text is
 * a view of either the rewritten texts or the file's bytes.
 */
#include "report/report_table.h"

#include "report/field_scan.h"

#include <algorithm>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace report {

OpenFile::OpenFile(OpenFile &&Other) noexcept : Descriptor(std::exchange(Other.Descriptor, -1)) {}

// Closes the descriptor held so far before taking over the other; on self-assignment that would
// close the file being kept.
OpenFile &OpenFile::operator=(OpenFile &&Other) noexcept {
  if (this != &Other) {
    if (Descriptor >= 0)
      ::close(Descriptor);
    Descriptor = std::exchange(Other.Descriptor, -1);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (Descriptor >= 0)
    ::close(Descriptor); // the outcome of closing is not looked at
}

std::string_view ReportTable::Field(std::size_t Record, std::size_t Index) const {
  if (Record >= RecordStarts.Count || Index >= FieldsPerRecord)
    return {};
  if (Rewritten.Count != 0) {
    // The binary search relies on entries being ordered by record, then field.
    const auto Found = std::lower_bound(
        Rewritten.begin(), Rewritten.end(), std::tuple(Record, Index),
        [](const RewrittenField &Field, const std::tuple<std::size_t, std::size_t> &Key) {
          return std::tuple(std::size_t{Field.Record}, std::size_t{Field.Field}) < Key;
        });
    if (Found != Rewritten.end() && Found->Record == Record && Found->Field == Index)
      return {Rewritten.Text.Data() + Found->Offset, Found->Length};
  }
  std::size_t At = RecordStarts[Record];
  // Field starts are not stored, so earlier fields are scanned first. In a,b,c index 2 goes from
  // offset 0 to 2 to 4.
  for (std::size_t Skipped = 0; Skipped < Index; ++Skipped)
    At = ScanField(Bytes, At).Next + 1;
  const FieldBytes Found = ScanField(Bytes, At);
  return Bytes.substr(Found.Begin, Found.End - Found.Begin);
}

} // namespace report
