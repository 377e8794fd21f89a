#ifndef REPORT_LARGE_BLOCK_H
#define REPORT_LARGE_BLOCK_H

// Memory for the bytes of a report, its record index and the discovery
// document. Small blocks come from malloc. Large ones come straight from the
// system, aligned to 2 MiB and marked for transparent huge pages: reading a
// report of a hundred megabytes then faults in some fifty pages instead of
// twenty-five thousand, which costs more than parsing it. A large block
// grows by remapping its pages, never by copying them.

#include <cstddef>

namespace report {

class LargeBlock {
public:
  LargeBlock() = default;
  LargeBlock(LargeBlock &&Other) noexcept;
  LargeBlock &operator=(LargeBlock &&Other) noexcept;
  LargeBlock(const LargeBlock &) = delete;
  LargeBlock &operator=(const LargeBlock &) = delete;
  ~LargeBlock();

  // A block of at least Size bytes, whose contents are not set; an empty
  // block when memory is out.
  [[nodiscard]] static LargeBlock Allocate(std::size_t Size);

  // Makes the block hold at least Size bytes, keeping its contents; false
  // when memory is out, and the block is unchanged.
  [[nodiscard]] bool Resize(std::size_t Size);

  [[nodiscard]] char *Data() const { return Bytes; }
  [[nodiscard]] std::size_t Size() const { return Capacity; }
  explicit operator bool() const { return Bytes != nullptr; }

private:
  void Release();

  char *Bytes = nullptr;
  std::size_t Capacity = 0;
  bool Mapped = false; // from mmap, else from malloc
};

} // namespace report

#endif // REPORT_LARGE_BLOCK_H
