#include "storesnapshot/name_index.h"

#include "report/field_scan.h"
#include "report/trim_blanks.h"
#include "storesnapshot/name_hash.h"

#include <bit>

namespace storesnapshot {

namespace {

// The name field of Record, scanned where it stands when the table's field
// texts are their bytes in the file.
std::string_view NameOf(const report::ReportTable &Table, std::size_t Record,
                        std::size_t NameField) {
  if (!Table.FieldsAsInFile())
    return Table.Field(Record, NameField);
  const std::string_view Bytes = Table.FileBytes();
  std::size_t At = Table.RecordStart(Record);
  for (std::size_t Skipped = 0; Skipped < NameField; ++Skipped)
    At = report::ScanField(Bytes, At).Next + 1;
  const report::FieldBytes Found = report::ScanField(Bytes, At);
  return Bytes.substr(Found.Begin, Found.End - Found.Begin);
}

// Open addressing, at most half full: a name's hash picks its first slot by
// its top bits; each slot holds one more than the index of its name in
// Names, 0 when empty. Slot is uint32_t unless the report has more records
// than that counts.
template <typename Slot>
void IndexNames(const report::ReportTable &Table, std::size_t NameField,
                std::vector<NamedRecord> &Names) {
  const std::size_t Records = Table.RecordCount() - report::FirstDataRecord;
  const auto Bits = static_cast<unsigned>(std::bit_width(2 * Records - 1));
  const std::size_t Mask = (std::size_t{1} << Bits) - 1;
  std::vector<Slot> Slots(Mask + 1, 0);
  for (std::size_t Record = report::FirstDataRecord; Record < Table.RecordCount(); ++Record) {
    const std::string_view Name = report::TrimBlanks(NameOf(Table, Record, NameField));
    for (std::size_t At = HashOfName<false>(Name.data(), Name.size()) >> (64 - Bits);;
         At = (At + 1) & Mask) {
      const Slot Held = Slots[At];
      if (Held == 0) {
        Names.push_back({Name, Record});
        Slots[At] = static_cast<Slot>(Names.size());
        break;
      }
      if (Names[Held - 1].Name == Name) {
        Names[Held - 1].Record = Record;
        break;
      }
    }
  }
}

} // namespace

std::vector<NamedRecord> LastRecordOfEachName(const report::ReportTable &Table,
                                              std::size_t NameField) {
  std::vector<NamedRecord> Names;
  if (Table.RecordCount() <= report::FirstDataRecord)
    return Names;
  const std::size_t Records = Table.RecordCount() - report::FirstDataRecord;
  Names.reserve(Records);
  if (Records < UINT32_MAX)
    IndexNames<std::uint32_t>(Table, NameField, Names);
  else
    IndexNames<std::size_t>(Table, NameField, Names);
  return Names;
}

} // namespace storesnapshot
