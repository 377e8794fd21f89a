#include "report/large_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <utility>

namespace report {

namespace {

constexpr std::size_t Page = 4096;
constexpr std::size_t HugePage = std::size_t{2} << 20;
// Blocks from this size up to the room left in the shared huge page come
// from that page; smaller ones from malloc.
constexpr std::size_t SharedFrom = std::size_t{16} << 10;
// Blocks that do not fit there are mapped on their own; from this size on
// they are aligned to huge pages and marked for them.
constexpr std::size_t HugeFrom = HugePage;
// Where blocks in the shared page start.
constexpr std::size_t SharedAlignment = 64;

std::size_t RoundUp(std::size_t Size, std::size_t Unit) { return (Size + Unit - 1) & ~(Unit - 1); }

// Whether a block of Size bytes could ever be backed: no larger than the
// machine's memory and swap together. The mappings are made without a
// reservation, so without this a sparse file of a terabyte would map at
// once and then be faulted in until the system ran out of memory.
bool CouldBeBacked(std::size_t Size) {
  struct sysinfo Machine {};
  if (::sysinfo(&Machine) != 0)
    return true; // unknown: let the mapping decide
  const unsigned long long Unit = Machine.mem_unit == 0 ? 1 : Machine.mem_unit;
  const unsigned long long Memory =
      (static_cast<unsigned long long>(Machine.totalram) + Machine.totalswap) * Unit;
  return Size <= Memory;
}

// The size of a block mapped on its own that holds at least Size bytes.
std::size_t MappedSize(std::size_t Size) {
  return RoundUp(Size, Size >= HugeFrom ? HugePage : Page);
}

// A mapping of Size bytes (a multiple of Page). One of HugePage multiples
// starts on a huge page boundary, by mapping one huge page more and cutting
// off both ends, and is marked for huge pages.
char *MapAligned(std::size_t Size) {
  const std::size_t Slack = Size % HugePage == 0 ? HugePage : 0;
  void *Raw = ::mmap(nullptr, Size + Slack, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Raw == MAP_FAILED)
    return nullptr;
  if (Slack == 0)
    return static_cast<char *>(Raw);
  const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
  const std::uintptr_t Aligned = (Start + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
  if (Aligned > Start)
    ::munmap(Raw, Aligned - Start);
  const std::uintptr_t End = Start + Size + Slack;
  if (End > Aligned + Size)
    ::munmap(reinterpret_cast<void *>(Aligned + Size), End - (Aligned + Size));
  char *Block = reinterpret_cast<char *>(Aligned);
  ::madvise(Block, Size, MADV_HUGEPAGE); // a hint; without it small pages serve
  return Block;
}

// One huge page that the middle-sized blocks of a run share: the bytes of a
// report of some hundred kilobytes, its record index and its discovery
// document then cost one page fault (and one page cleared) instead of a
// hundred, which on a virtual machine take longer than the whole parse.
// Blocks are handed out one after another; space comes back when the last
// block goes, or all of it when no block is left. Made on first use; a run
// without it (no memory, no huge pages) falls back to mapping each block.
struct SharedPage {
  char *Base = nullptr;
  bool Tried = false;
  std::size_t Used = 0;
  std::size_t Blocks = 0;
};
SharedPage Shared; // constant-initialized: no code runs at start-up

char *TakeShared(std::size_t Size) {
  if (!Shared.Tried) {
    Shared.Tried = true;
    Shared.Base = MapAligned(HugePage);
  }
  const std::size_t Start = RoundUp(Shared.Used, SharedAlignment);
  if (Shared.Base == nullptr || Start > HugePage || HugePage - Start < Size)
    return nullptr;
  Shared.Used = Start + Size;
  ++Shared.Blocks;
  return Shared.Base + Start;
}

void ReturnShared(const char *Bytes, std::size_t Size) {
  if (Bytes + Size == Shared.Base + Shared.Used)
    Shared.Used = static_cast<std::size_t>(Bytes - Shared.Base);
  if (--Shared.Blocks == 0)
    Shared.Used = 0;
}

// Grows the block at Bytes in place to Size bytes when it is the last one
// handed out and the page has the room.
bool GrowShared(const char *Bytes, std::size_t Capacity, std::size_t Size) {
  if (Bytes + Capacity != Shared.Base + Shared.Used)
    return false;
  const auto Start = static_cast<std::size_t>(Bytes - Shared.Base);
  if (HugePage - Start < Size)
    return false;
  Shared.Used = Start + Size;
  return true;
}

} // namespace

LargeBlock::LargeBlock(LargeBlock &&Other) noexcept
    : Bytes(std::exchange(Other.Bytes, nullptr)), Capacity(std::exchange(Other.Capacity, 0)),
      From(Other.From) {}

LargeBlock &LargeBlock::operator=(LargeBlock &&Other) noexcept {
  if (this != &Other) {
    Release();
    Bytes = std::exchange(Other.Bytes, nullptr);
    Capacity = std::exchange(Other.Capacity, 0);
    From = Other.From;
  }
  return *this;
}

LargeBlock::~LargeBlock() { Release(); }

void LargeBlock::Release() {
  if (Bytes == nullptr)
    return;
  switch (From) {
  case Source::Malloc:
    std::free(Bytes);
    break;
  case Source::SharedPage:
    ReturnShared(Bytes, Capacity);
    break;
  case Source::Mapping:
    ::munmap(Bytes, Capacity);
    break;
  }
  Bytes = nullptr;
  Capacity = 0;
}

LargeBlock LargeBlock::Allocate(std::size_t Size) {
  LargeBlock Block;
  if (Size >= SharedFrom) {
    if (Size > SIZE_MAX - 2 * HugePage)
      return Block;
    if (char *Taken = Size <= HugePage ? TakeShared(Size) : nullptr) {
      Block.Bytes = Taken;
      Block.Capacity = Size;
      Block.From = Source::SharedPage;
      return Block;
    }
    Block.Capacity = MappedSize(Size);
    Block.Bytes = CouldBeBacked(Block.Capacity) ? MapAligned(Block.Capacity) : nullptr;
    Block.From = Source::Mapping;
  } else {
    Block.Capacity = Size == 0 ? 1 : Size;
    Block.Bytes = static_cast<char *>(std::malloc(Block.Capacity));
    Block.From = Source::Malloc;
  }
  if (Block.Bytes == nullptr)
    Block.Capacity = 0;
  return Block;
}

bool LargeBlock::Resize(std::size_t Size) {
  if (Size <= Capacity)
    return true;
  if (From == Source::SharedPage && GrowShared(Bytes, Capacity, Size)) {
    Capacity = Size;
    return true;
  }
  if (From == Source::Mapping) {
    if (Size > SIZE_MAX - 2 * HugePage)
      return false;
    const std::size_t Larger = MappedSize(Size);
    if (!CouldBeBacked(Larger))
      return false;
    void *Moved = ::mremap(Bytes, Capacity, Larger, MREMAP_MAYMOVE);
    if (Moved == MAP_FAILED)
      return false;
    Bytes = static_cast<char *>(Moved);
    Capacity = Larger;
    if (Capacity >= HugeFrom)
      ::madvise(Bytes, Capacity, MADV_HUGEPAGE);
    return true;
  }
  LargeBlock Grown = Allocate(Size);
  if (!Grown)
    return false;
  if (Capacity != 0)
    std::memcpy(Grown.Bytes, Bytes, Capacity);
  *this = std::move(Grown);
  return true;
}

void LargeBlock::Prefault(std::size_t Offset, std::size_t Length) const {
#ifdef MADV_POPULATE_WRITE
  if (Offset >= Capacity)
    return;
  // Whole pages: those of a block from malloc or the shared page may hold
  // other blocks too, whose contents populating leaves as they are.
  const auto Start = reinterpret_cast<std::uintptr_t>(Bytes + Offset) & ~std::uintptr_t{Page - 1};
  const auto End =
      reinterpret_cast<std::uintptr_t>(Bytes + Offset + std::min(Length, Capacity - Offset));
  ::madvise(reinterpret_cast<void *>(Start), End - Start, MADV_POPULATE_WRITE); // a hint
#else
  (void)Offset;
  (void)Length;
#endif
}

} // namespace report
