#ifndef STORESNAPSHOT_NAME_SET_H
#define STORESNAPSHOT_NAME_SET_H

// The names of a report's records seen so far, to find a name that comes
// again: the quick rows check each name they write against them, and the
// name index finds the place of each name among them. Names are compared
// byte for byte; each is hashed by HashOfName.
//
// Each file that includes this gets its own copy of these functions,
// compiled for its own instruction set (the kernels include it through
// quick_rows.h): nothing here may be an inline function with external
// linkage, or the linker could hand one copy to every caller.

#include "storesnapshot/name_hash.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace storesnapshot {

// A name seen, where it stands: in the report's bytes or in its table's
// rewritten texts.
struct SeenName {
  const char *Data;
  std::size_t Size;
};

// Open addressing, at most half full. A name's hash picks its first slot by
// its top bits; a slot holds the hash's next bits over one more than the
// name's index in Names, 0 when empty.
struct NameSet {
  std::uint64_t *Slots;
  unsigned Bits;   // of the number of slots, a power of two
  SeenName *Names; // room for every record
  std::size_t Count;
};

namespace {

inline constexpr std::uint64_t IndexBits = 40;
inline constexpr std::uint64_t IndexMask = (std::uint64_t{1} << IndexBits) - 1;

// A NameSet and the memory it points into.
struct OwnedNameSet {
  std::unique_ptr<std::uint64_t, decltype(&std::free)> Slots;
  std::unique_ptr<SeenName[]> Names;
  NameSet Set;
};

// An empty set with room for Records > 0 names. The slots come from
// calloc: memory fresh from the system is not cleared again. Throws
// std::bad_alloc when memory is out.
inline OwnedNameSet EmptyNameSet(std::size_t Records) {
  const auto Bits = static_cast<unsigned>(std::bit_width(2 * Records - 1));
  std::unique_ptr<std::uint64_t, decltype(&std::free)> Slots(
      static_cast<std::uint64_t *>(std::calloc(std::size_t{1} << Bits, sizeof(std::uint64_t))),
      &std::free);
  if (!Slots)
    throw std::bad_alloc();
  auto Names = std::make_unique_for_overwrite<SeenName[]>(Records);
  NameSet Set{Slots.get(), Bits, Names.get(), 0};
  return {std::move(Slots), std::move(Names), Set};
}

// Adds the name to Set, whose Names has room for it; false when it was
// there, with its index in Set.Names put at Found unless Found is null.
[[gnu::always_inline]] inline bool AddName(NameSet &Set, const char *Name, std::size_t Size,
                                           std::uint64_t Hash, std::size_t *Found = nullptr) {
  const std::uint64_t Tag = (Hash << Set.Bits) & ~IndexMask;
  const std::size_t Mask = (std::size_t{1} << Set.Bits) - 1;
  for (std::size_t At = Hash >> (64 - Set.Bits);; At = (At + 1) & Mask) {
    const std::uint64_t Held = Set.Slots[At];
    if (Held == 0) {
      Set.Names[Set.Count] = {Name, Size};
      Set.Slots[At] = Tag | ++Set.Count;
      return true;
    }
    if ((Held & ~IndexMask) == Tag) {
      const std::size_t Index = (Held & IndexMask) - 1;
      const SeenName &Other = Set.Names[Index];
      if (Other.Size == Size && (Size == 0 || std::memcmp(Other.Data, Name, Size) == 0)) {
        if (Found != nullptr)
          *Found = Index;
        return false;
      }
    }
  }
}

} // namespace
} // namespace storesnapshot

#endif // STORESNAPSHOT_NAME_SET_H
