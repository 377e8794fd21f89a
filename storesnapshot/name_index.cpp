#include "storesnapshot/name_index.h"

#include "report/field_scan.h"
#include "report/trim_blanks.h"
#include "storesnapshot/name_set.h"

#include <string_view>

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

} // namespace

std::vector<std::size_t> LastRecordOfEachName(const report::ReportTable &Table,
                                              std::size_t NameField) {
  std::vector<std::size_t> Last;
  if (Table.RecordCount() <= report::FirstDataRecord)
    return Last;
  const std::size_t Records = Table.RecordCount() - report::FirstDataRecord;
  OwnedNameSet Seen = EmptyNameSet(Records);
  Last.reserve(Records);
  for (std::size_t Record = report::FirstDataRecord; Record < Table.RecordCount(); ++Record) {
    const std::string_view Name = report::TrimBlanks(NameOf(Table, Record, NameField));
    std::size_t Found = 0;
    if (AddName(Seen.Set, Name.data(), Name.size(), HashOfName<false>(Name.data(), Name.size()),
                &Found))
      Last.push_back(Record);
    else
      Last[Found] = Record;
  }
  return Last;
}

} // namespace storesnapshot
