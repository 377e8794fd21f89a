#ifndef STORESNAPSHOT_QUICK_ROWS_H
#define STORESNAPSHOT_QUICK_ROWS_H

// The quick path of the snapshot's rows. Most records of a report are short
// plain ASCII: nothing to escape, fields padded with blanks or quoted
// without a quote or a comma inside. For such a record the 64 bytes at its
// start, classified as storelist's quick loop classifies them, tell every
// field it needs at once: the commas end the fields, a line end ends the
// record, and trimming is dropping the blanks at the ends (no other white
// space is there). The loop below writes the rows of records like that one
// after another, and stops at the first record that is not, which then takes
// the full path. Names are checked against the names written so far: the
// rows are written in file order only while no name comes again.
//
// Each file that includes this gets its own copy of the loop, compiled for
// its own instruction set; nothing here may be an inline function with
// external linkage, or the linker could hand one copy to every caller.

#include "report/lookup.h"
#include "storesnapshot/name_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

namespace storesnapshot {

// The rows of the three kinds of object.
enum class RowShape : unsigned char {
  AllFigures, // ,NAME:{"used":V,"free":V,"total":V,"pctfree":V}
  OneFigure,  // ,NAME:V, V the figure of field Figure
  Status,     // ,NAME:V, V the info report's value field as loaded
};

// What the quick loop needs to know of a report.
struct QuickRows {
  const char *Bytes;  // the report's bytes
  std::size_t Limit;  // records that start past this take the full path
  std::size_t Figure; // OneFigure: the field of the figure
  bool LastFieldEnds; // the last field read is the last of the record
  NameSet *Seen;      // null: names are not checked
};

// The bytes of a record that the quick path looks at, and the bytes past
// them that it may read: a text in them is copied 16 bytes at a time.
inline constexpr std::size_t QuickRowSpan = 64;
inline constexpr std::size_t QuickRowReach = QuickRowSpan + 16;

// The figures of a row, one for each row of report::UsageMetrics.
inline constexpr std::size_t RowFigures = report::UsageMetrics.size();

// A short constant text, copied as one piece of 16 bytes.
struct Piece {
  char Bytes[16];
  std::size_t Size;
};

// The texts joined, as a piece.
constexpr Piece PieceOf(std::initializer_list<std::string_view> Texts) {
  Piece Joined{{}, 0};
  for (const std::string_view Text : Texts)
    for (const char Byte : Text) {
      if (Joined.Size == sizeof Joined.Bytes)
        throw "a piece holds 16 bytes at most"; // fails to compile
      Joined.Bytes[Joined.Size++] = Byte;
    }
  return Joined;
}

// What comes before each figure's text in a row of all figures, from the
// table: `":{"used":"` after the name, `","free":"` and so on, and after the
// last one `"}`.
inline constexpr std::array<Piece, RowFigures> FigureOpenings = [] {
  std::array<Piece, RowFigures> Openings{};
  for (std::size_t Figure = 0; Figure < RowFigures; ++Figure)
    Openings[Figure] =
        PieceOf({Figure == 0 ? R"(":{")" : R"(",")", report::UsageMetrics[Figure].Key, R"(":")"});
  return Openings;
}();
inline constexpr Piece FiguresClosing = PieceOf({R"("})"});

// The most room one quick row takes at the end of the document (its texts
// and pieces are copied 16 bytes at a time): a name and a text for each
// figure, each of less than QuickRowSpan bytes, and a piece before each and
// after the last.
inline constexpr std::size_t QuickRowRoom = (1 + RowFigures) * (QuickRowSpan + 16 + 16);

// The quick loop of a kernel: writes at Out the rows of the records that
// start at the offsets of Starts, in the shape of its instantiation, while
// each record is quick; stops early, with Repeated set, at a name that Seen
// already holds (which is then not written). Gives the rows written.
using QuickRowWriter = std::size_t (*)(const QuickRows &Job, std::span<const std::size_t> Starts,
                                       char *&Out, bool &Repeated);

struct QuickRowWriters {
  QuickRowWriter AllFigures;
  QuickRowWriter OneFigure;
  QuickRowWriter Status;
};

// The loops of quick_rows.h, one file each (kernels/quick_rows_KERNEL.cpp),
// built only for x86-64.
extern const QuickRowWriters QuickRowsSse2;
extern const QuickRowWriters QuickRowsAvx2;

namespace {

// The masks of the QuickRowSpan bytes at Record: bit I for byte I.
struct RowMasks {
  std::uint64_t Commas;
  std::uint64_t Unusual; // see report::QuickMasks
  std::uint64_t Blanks;
  std::uint64_t Quotes;
};

template <typename Isa> [[gnu::always_inline]] inline RowMasks ClassifyRow(const char *Record) {
  const auto Low = Isa::Classify(Record);
  const auto High = Isa::Classify(Record + 32);
  const auto Join = [](std::uint32_t First, std::uint32_t Second) {
    return std::uint64_t{First} | std::uint64_t{Second} << 32;
  };
  return {Join(Low.Commas, High.Commas), Join(Low.Unusual, High.Unusual),
          Join(Low.Blanks, High.Blanks), Join(Low.Quotes, High.Quotes)};
}

// Copies Size < QuickRowSpan bytes from From, 16 at a time, to Out.
[[gnu::always_inline]] inline char *CopyText(char *Out, const char *From, std::size_t Size) {
  std::memcpy(Out, From, 16);
  for (std::size_t At = 16; At < Size; At += 16)
    std::memcpy(Out + At, From + At, 16);
  return Out + Size;
}

// Copies the Size <= 16 bytes of a constant text as one piece of 16.
template <std::size_t Size>
[[gnu::always_inline]] inline char *PutPiece(char *Out, const char (&Text)[Size]) {
  static_assert(Size <= 17);
  char Piece[16] = {};
  std::memcpy(Piece, Text, Size - 1);
  std::memcpy(Out, Piece, 16);
  return Out + (Size - 1);
}

[[gnu::always_inline]] inline char *PutPiece(char *Out, const Piece &Text) {
  std::memcpy(Out, Text.Bytes, 16);
  return Out + Text.Size;
}

// The fields of a record, one after another, as the bits of their texts.
struct FieldCursor {
  std::uint64_t Ends;   // the commas and line end not yet passed
  std::uint64_t Quotes; // the quotes of the record
  std::uint64_t Done = 0;

  // The bits of the next field's text, without the separator that ends it
  // and the quotes around it; false when no separator is left, or when the
  // field holds a quote that is not one of a pair around the whole field.
  [[gnu::always_inline]] bool Next(std::uint64_t &Text) {
    if (Ends == 0)
      return false;
    const std::uint64_t End = Ends & (0 - Ends);
    const std::uint64_t Field = (End - 1) & ~Done;
    Done = End | (End - 1);
    Ends ^= End;
    Text = Field;
    if (const std::uint64_t Held = Field & Quotes; Held != 0) {
      if (Held != ((Field & (0 - Field)) | End >> 1) || (Field & (Field - 1)) == 0)
        return false;
      Text = Field ^ Held;
    }
    return true;
  }

  // Passes Count fields without their texts; false when fewer are left or
  // one of them holds a quote.
  [[gnu::always_inline]] bool Pass(std::size_t Count) {
    std::uint64_t Last = 0;
    for (; Count > 0 && Ends != 0; --Count) {
      Last = Ends & (0 - Ends);
      Ends ^= Last;
    }
    if (Count > 0 || (Quotes & (Last - 1) & ~Done) != 0)
      return false;
    Done = Last | (Last - 1);
    return true;
  }
};

struct TextBits {
  std::size_t Begin;
  std::size_t Size;
};

// The bytes of Text; Trimmed: less the blanks at their ends (Visible marks
// the bytes other than blanks, commas and unusual ones).
[[gnu::always_inline]] inline TextBits AsLoaded(std::uint64_t Text) {
  if (Text == 0)
    return {0, 0};
  const auto Begin = static_cast<std::size_t>(__builtin_ctzll(Text));
  return {Begin, static_cast<std::size_t>(64 - __builtin_clzll(Text)) - Begin};
}

[[gnu::always_inline]] inline TextBits Trimmed(std::uint64_t Text, std::uint64_t Visible) {
  return AsLoaded(Text & Visible);
}

template <typename Isa, RowShape Shape>
std::size_t WriteQuickRows(const QuickRows &Job, std::span<const std::size_t> Starts, char *&Out,
                           bool &Repeated) {
  char *Tail = Out;
  std::size_t Done = 0;
  for (; Done < Starts.size(); ++Done) {
    const std::size_t At = Starts[Done];
    if (At > Job.Limit)
      break;
    const char *Record = Job.Bytes + At;
    const RowMasks Masks = ClassifyRow<Isa>(Record);
    // The fields read must end before the first unusual byte other than a
    // quote: at a comma, or the last one at that byte, which must then be a
    // line end.
    const std::uint64_t Unusual = Masks.Unusual & ~Masks.Quotes;
    const std::uint64_t Stop = Unusual & (0 - Unusual);
    FieldCursor Fields{Masks.Commas & (Stop - 1), Masks.Quotes};
    if (Job.LastFieldEnds) {
      if (Stop == 0)
        break;
      const auto End = static_cast<std::size_t>(__builtin_ctzll(Stop));
      if (Record[End] != '\n' && (Record[End] != '\r' || Record[End + 1] != '\n'))
        break;
      Fields.Ends |= Stop;
    }
    const std::uint64_t Visible = ~(Masks.Commas | Masks.Unusual | Masks.Blanks);
    std::uint64_t Field = 0;
    if constexpr (Shape == RowShape::Status)
      if (!Fields.Next(Field))
        break;
    if (!Fields.Next(Field))
      break;
    const TextBits Name = Trimmed(Field, Visible);
    TextBits Values[RowFigures];
    if constexpr (Shape == RowShape::AllFigures) {
      bool Whole = true;
      for (TextBits &Value : Values) {
        Whole = Whole && Fields.Next(Field);
        Value = Trimmed(Field, Visible);
      }
      if (!Whole)
        break;
    } else if constexpr (Shape == RowShape::OneFigure) {
      if ((Job.Figure > 1 && !Fields.Pass(Job.Figure - 1)) || !Fields.Next(Field))
        break;
      Values[0] = Trimmed(Field, Visible);
    } else {
      if (!Fields.Next(Field))
        break;
      Values[0] = AsLoaded(Field);
    }
    if (Job.Seen != nullptr && !AddName(*Job.Seen, Record + Name.Begin, Name.Size,
                                        HashOfName<true>(Record + Name.Begin, Name.Size))) {
      Repeated = true;
      break;
    }
    Tail = PutPiece(Tail, ",\"");
    Tail = CopyText(Tail, Record + Name.Begin, Name.Size);
    if constexpr (Shape == RowShape::AllFigures) {
#pragma GCC unroll 16
      for (std::size_t Figure = 0; Figure < RowFigures; ++Figure) {
        Tail = PutPiece(Tail, FigureOpenings[Figure]);
        Tail = CopyText(Tail, Record + Values[Figure].Begin, Values[Figure].Size);
      }
      Tail = PutPiece(Tail, FiguresClosing);
    } else {
      Tail = PutPiece(Tail, "\":\"");
      Tail = CopyText(Tail, Record + Values[0].Begin, Values[0].Size);
      Tail = PutPiece(Tail, "\"");
    }
  }
  Out = Tail;
  return Done;
}

// The writers of one kernel, for its file to define.
template <typename Isa> constexpr QuickRowWriters QuickRowsOf() {
  return {&WriteQuickRows<Isa, RowShape::AllFigures>, &WriteQuickRows<Isa, RowShape::OneFigure>,
          &WriteQuickRows<Isa, RowShape::Status>};
}

} // namespace
} // namespace storesnapshot

#endif // STORESNAPSHOT_QUICK_ROWS_H
