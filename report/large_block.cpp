#include "report/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <utility>

namespace report {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// Below this, malloc's own pages serve.
constexpr std::size_t MappedFrom = std::size_t{4} << 20;

std::size_t RoundUp(std::size_t Size) { return (Size + HugePage - 1) & ~(HugePage - 1); }

// A mapping of Size bytes (a multiple of HugePage) that starts on a huge
// page boundary: map one huge page more and cut off both ends.
char *MapAligned(std::size_t Size) {
  void *Raw = ::mmap(nullptr, Size + HugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Raw == MAP_FAILED)
    return nullptr;
  const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
  const std::uintptr_t Aligned = (Start + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
  if (Aligned > Start)
    ::munmap(Raw, Aligned - Start);
  const std::uintptr_t End = Start + Size + HugePage;
  if (End > Aligned + Size)
    ::munmap(reinterpret_cast<void *>(Aligned + Size), End - (Aligned + Size));
  char *Block = reinterpret_cast<char *>(Aligned);
  ::madvise(Block, Size, MADV_HUGEPAGE); // a hint; without it small pages serve
  return Block;
}

} // namespace

LargeBlock::LargeBlock(LargeBlock &&Other) noexcept
    : Bytes(std::exchange(Other.Bytes, nullptr)), Capacity(std::exchange(Other.Capacity, 0)),
      Mapped(Other.Mapped) {}

LargeBlock &LargeBlock::operator=(LargeBlock &&Other) noexcept {
  if (this != &Other) {
    Release();
    Bytes = std::exchange(Other.Bytes, nullptr);
    Capacity = std::exchange(Other.Capacity, 0);
    Mapped = Other.Mapped;
  }
  return *this;
}

LargeBlock::~LargeBlock() { Release(); }

void LargeBlock::Release() {
  if (Bytes == nullptr)
    return;
  if (Mapped)
    ::munmap(Bytes, Capacity);
  else
    std::free(Bytes);
  Bytes = nullptr;
  Capacity = 0;
}

LargeBlock LargeBlock::Allocate(std::size_t Size) {
  LargeBlock Block;
  if (Size >= MappedFrom) {
    if (Size > SIZE_MAX - 2 * HugePage)
      return Block;
    Block.Capacity = RoundUp(Size);
    Block.Bytes = MapAligned(Block.Capacity);
    Block.Mapped = true;
  } else {
    Block.Capacity = Size == 0 ? 1 : Size;
    Block.Bytes = static_cast<char *>(std::malloc(Block.Capacity));
  }
  if (Block.Bytes == nullptr)
    Block.Capacity = 0;
  return Block;
}

bool LargeBlock::Resize(std::size_t Size) {
  if (Size <= Capacity)
    return true;
  if (Mapped) {
    if (Size > SIZE_MAX - 2 * HugePage)
      return false;
    const std::size_t Larger = RoundUp(Size);
    void *Moved = ::mremap(Bytes, Capacity, Larger, MREMAP_MAYMOVE);
    if (Moved == MAP_FAILED)
      return false;
    Bytes = static_cast<char *>(Moved);
    Capacity = Larger;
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

} // namespace report
