#ifndef STORESNAPSHOT_NAME_HASH_H
#define STORESNAPSHOT_NAME_HASH_H

// The hash of a tablespace name by which the snapshot finds a name that
// comes again. Every byte of the name counts, and the top bits of the hash
// are those of a product that every bit of the name reaches: a table picks
// a name's slot by them.
//
// Each file that includes this gets its own copy of these functions,
// compiled for its own instruction set (the kernels include it through
// quick_rows.h): nothing here may be an inline function with external
// linkage, or the linker could hand one copy to every caller.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace storesnapshot {
namespace {

// Eight bytes of a name from At, of which the first Size < 8 count: with
// Overread all eight are read (and those past the name dropped), else only
// the Size.
template <bool Overread>
[[gnu::always_inline]] inline std::uint64_t PartialWord(const char *At, std::size_t Size) {
  std::uint64_t Word = 0;
  if constexpr (Overread) {
    std::memcpy(&Word, At, sizeof Word);
    Word &= ~(~std::uint64_t{0} << (8 * Size));
  } else {
    std::memcpy(&Word, At, Size);
  }
  return Word;
}

// A hash of the Size bytes of a name at Name. A name of up to 16 bytes is
// taken as its first and its last eight (overlapping), a longer one eight
// bytes at a time. With Overread, the eight bytes from Name may be read
// when the name is shorter: the same hash.
template <bool Overread>
[[gnu::always_inline]] inline std::uint64_t HashOfName(const char *Name, std::size_t Size) {
  constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;
  const auto Mix = [](std::uint64_t Hash, std::uint64_t Word) {
    return ((Hash << 29 | Hash >> 35) ^ Word) * Multiplier;
  };
  std::uint64_t Hash = (Size + 1) * Multiplier;
  if (Size < 8) {
    Hash = Mix(Hash, PartialWord<Overread>(Name, Size));
  } else if (Size <= 16) {
    std::uint64_t First;
    std::uint64_t Last;
    std::memcpy(&First, Name, sizeof First);
    std::memcpy(&Last, Name + Size - 8, sizeof Last);
    Hash = Mix(Mix(Hash, First), Last);
  } else {
    std::size_t At = 0;
    for (; At + 8 <= Size; At += 8) {
      std::uint64_t Word;
      std::memcpy(&Word, Name + At, sizeof Word);
      Hash = Mix(Hash, Word);
    }
    if (At < Size)
      Hash = Mix(Hash, PartialWord<Overread>(Name + At, Size - At));
  }
  return Hash;
}

} // namespace
} // namespace storesnapshot

#endif // STORESNAPSHOT_NAME_HASH_H
