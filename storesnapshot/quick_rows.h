#ifndef STORESNAPSHOT_QUICK_ROWS_H
#define STORESNAPSHOT_QUICK_ROWS_H

// The quick path of the snapshot's rows. Most records of a report are short
// plain ASCII: no quote, nothing to escape, fields padded with blanks. For
// such a record the 64 bytes at its start, classified as storelist's quick
// loop classifies them, tell every field it needs at once: the commas end
// the fields, a line end ends the record, and trimming is dropping the
// blanks at the ends (no other white space is there). The loop below writes
// the rows of records like that one after another, and stops at the first
// record that is not, which then takes the full path.
//
// Each file that includes this gets its own copy of the loop, compiled for
// its own instruction set; nothing here may be an inline function with
// external linkage, or the linker could hand one copy to every caller.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace storesnapshot {

// A name already written, where it stands: in the report's bytes or in its
// table's rewritten texts.
struct SeenName {
  const char *Data;
  std::size_t Size;
};

// The names written so far, to find a name that comes again: open
// addressing, at most half full. A slot holds the top bits of the name's
// hash over one more than its index in Names, 0 when empty.
struct NameSet {
  std::uint64_t *Slots;
  std::size_t Mask; // slots - 1, a power of two less one
  SeenName *Names;  // room for every record
  std::size_t Count;
};

// The rows of the three kinds of object.
enum class RowShape : unsigned char {
  AllFigures, // ,NAME:{"used":V,"free":V,"total":V,"pctfree":V}
  OneFigure,  // ,NAME:V, V the figure of field Figure
  Status,     // ,NAME:V, V the info report's value field as loaded
};

// What the quick loop needs to know of a report.
struct QuickRows {
  const char *Bytes;       // the report's bytes
  std::size_t Limit;       // records that start past this take the full path
  std::size_t Figure;      // OneFigure: the field of the figure
  bool LastFieldEnds;      // the last field read is the last of the record
  NameSet *Seen;           // null: names are not checked
};

// The bytes of a record that the quick path looks at, and the bytes past
// them that it may read: a text in them is copied 16 bytes at a time.
inline constexpr std::size_t QuickRowSpan = 64;
inline constexpr std::size_t QuickRowReach = QuickRowSpan + 16;

// The most room one quick row takes at the end of the document (its texts
// are copied in pieces of 16 bytes): a name and four figures of less than
// QuickRowSpan bytes each, and their punctuation.
inline constexpr std::size_t QuickRowRoom = 5 * (QuickRowSpan + 16 + 16);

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

inline constexpr std::uint64_t IndexBits = 40;
inline constexpr std::uint64_t IndexMask = (std::uint64_t{1} << IndexBits) - 1;

// A hash of the Size bytes of a name at Name, eight at a time; every byte
// counts. With Overread, the eight bytes at the last piece's start may be
// read past the name (and the bytes past it are dropped): the same hash.
template <bool Overread>
[[gnu::always_inline]] inline std::uint64_t HashOfName(const char *Name, std::size_t Size) {
  constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t Hash = Size * Multiplier;
  std::size_t At = 0;
  for (; At + 8 <= Size; At += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Name + At, sizeof Word);
    Hash = ((Hash << 29 | Hash >> 35) ^ Word) * Multiplier;
  }
  if (At < Size) {
    std::uint64_t Word = 0;
    if constexpr (Overread) {
      std::memcpy(&Word, Name + At, sizeof Word);
      Word &= ~std::uint64_t{0} >> (8 * (8 - (Size - At)));
    } else {
      std::memcpy(&Word, Name + At, Size - At);
    }
    Hash = ((Hash << 29 | Hash >> 35) ^ Word) * Multiplier;
  }
  return Hash ^ (Hash >> 32);
}

// Adds the name to Set, whose Names has room for it; false when it was there.
[[gnu::always_inline]] inline bool AddName(NameSet &Set, const char *Name, std::size_t Size,
                                           std::uint64_t Hash) {
  const std::uint64_t Tag = Hash & ~IndexMask;
  for (std::size_t At = Hash & Set.Mask;; At = (At + 1) & Set.Mask) {
    const std::uint64_t Held = Set.Slots[At];
    if (Held == 0) {
      Set.Names[Set.Count] = {Name, Size};
      Set.Slots[At] = Tag | ++Set.Count;
      return true;
    }
    if ((Held & ~IndexMask) == Tag) {
      const SeenName &Other = Set.Names[(Held & IndexMask) - 1];
      if (Other.Size == Size && (Size == 0 || std::memcmp(Other.Data, Name, Size) == 0))
        return false;
    }
  }
}

// The masks of the QuickRowSpan bytes at Record: bit I for byte I.
struct RowMasks {
  std::uint64_t Commas;
  std::uint64_t Unusual; // see storelist::QuickMasks
  std::uint64_t Blanks;
};

template <typename Isa>
[[gnu::always_inline]] inline RowMasks ClassifyRow(const char *Record) {
  const auto Low = Isa::Classify(Record);
  const auto High = Isa::Classify(Record + 32);
  const auto Join = [](std::uint32_t First, std::uint32_t Second) {
    return std::uint64_t{First} | std::uint64_t{Second} << 32;
  };
  return {Join(Low.Commas, High.Commas), Join(Low.Unusual, High.Unusual),
          Join(Low.Blanks, High.Blanks)};
}

// Copies Size < QuickRowSpan bytes from From, 16 at a time, to Out.
[[gnu::always_inline]] inline char *CopyText(char *Out, const char *From, std::size_t Size) {
  for (std::size_t At = 0; At < Size; At += 16)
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

// The bits of the fields of a record, one after another: each field's bits
// with the bit of the comma or line end that ends it.
struct FieldCursor {
  std::uint64_t Ends; // the separators not yet passed
  std::uint64_t Done = 0;

  // False when no separator is left.
  [[gnu::always_inline]] bool Next(std::uint64_t &Field) {
    if (Ends == 0)
      return false;
    const std::uint64_t UpTo = Ends ^ (Ends - 1);
    Field = UpTo & ~Done;
    Done = UpTo;
    Ends &= Ends - 1;
    return true;
  }
};

struct TextBits {
  std::size_t Begin;
  std::size_t Size;
};

// The bytes of a field less the blanks at its ends; Visible marks the bytes
// other than blanks, commas and unusual ones.
[[gnu::always_inline]] inline TextBits Trimmed(std::uint64_t Field, std::uint64_t Visible) {
  const std::uint64_t Kept = Field & Visible;
  if (Kept == 0)
    return {0, 0};
  const auto Begin = static_cast<std::size_t>(__builtin_ctzll(Kept));
  return {Begin, static_cast<std::size_t>(64 - __builtin_clzll(Kept)) - Begin};
}

// The bytes of a field as they stand, without the separator that ends it.
[[gnu::always_inline]] inline TextBits AsLoaded(std::uint64_t Field) {
  const auto Begin = static_cast<std::size_t>(__builtin_ctzll(Field));
  return {Begin, static_cast<std::size_t>(63 - __builtin_clzll(Field)) - Begin};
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
    // The fields read must end before the first unusual byte: at a comma, or
    // the last one at that byte, which must then be a line end.
    const std::uint64_t Stop = Masks.Unusual & (0 - Masks.Unusual);
    FieldCursor Fields{Masks.Commas & (Stop - 1)};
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
    TextBits Values[4];
    if constexpr (Shape == RowShape::AllFigures) {
      bool Whole = true;
      for (TextBits &Value : Values) {
        Whole = Whole && Fields.Next(Field);
        Value = Trimmed(Field, Visible);
      }
      if (!Whole)
        break;
    } else if constexpr (Shape == RowShape::OneFigure) {
      std::size_t Left = Job.Figure;
      while (Left > 0 && Fields.Next(Field))
        --Left;
      if (Left > 0)
        break;
      Values[0] = Trimmed(Field, Visible);
    } else {
      if (!Fields.Next(Field))
        break;
      Values[0] = AsLoaded(Field);
    }
    if (Job.Seen != nullptr &&
        !AddName(*Job.Seen, Record + Name.Begin, Name.Size,
                 HashOfName<true>(Record + Name.Begin, Name.Size))) {
      Repeated = true;
      break;
    }
    Tail = PutPiece(Tail, ",\"");
    Tail = CopyText(Tail, Record + Name.Begin, Name.Size);
    if constexpr (Shape == RowShape::AllFigures) {
      Tail = PutPiece(Tail, "\":{\"used\":\"");
      Tail = CopyText(Tail, Record + Values[0].Begin, Values[0].Size);
      Tail = PutPiece(Tail, "\",\"free\":\"");
      Tail = CopyText(Tail, Record + Values[1].Begin, Values[1].Size);
      Tail = PutPiece(Tail, "\",\"total\":\"");
      Tail = CopyText(Tail, Record + Values[2].Begin, Values[2].Size);
      Tail = PutPiece(Tail, "\",\"pctfree\":\"");
      Tail = CopyText(Tail, Record + Values[3].Begin, Values[3].Size);
      Tail = PutPiece(Tail, "\"}");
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
