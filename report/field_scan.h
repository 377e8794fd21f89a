#ifndef REPORT_FIELD_SCAN_H
#define REPORT_FIELD_SCAN_H

// Finding and decoding one field inside the bytes of a report that has
// already parsed. Used by the parser for the fields it rewrites and by
// ReportTable::Field.

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

struct FieldBytes {
  std::size_t Begin; // first byte of the field's text, after an opening quote
  std::size_t End;   // one past its last byte, before a closing quote
  std::size_t Next;  // the comma, line end or end of the bytes that follows
  bool Quoted;
};

// The field that starts at offset At of Bytes, which hold a well-formed report.
[[nodiscard]] FieldBytes ScanField(std::string_view Bytes, std::size_t At);

// The text of a field from its bytes: a doubled quote becomes one and a CR LF
// becomes LF in a quoted field, and each byte that starts no well-formed UTF-8
// sequence becomes U+FFFD. Returns true and sets Text when that differs from
// the bytes as they stand.
[[nodiscard]] bool DecodeField(std::string_view Raw, bool Quoted, std::string &Text);

} // namespace report

#endif // REPORT_FIELD_SCAN_H
