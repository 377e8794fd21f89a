#ifndef REPORT_LARGE_BLOCK_H
#define REPORT_LARGE_BLOCK_H

// Memory for the bytes of a report, its record index and the discovery
// document. Page faults, not parsing, set the cost of reading a report, so
// blocks come from where they fault the least: small blocks from malloc;
// middle-sized ones (16 KiB up to 2 MiB) from one huge page that the blocks
// of a run share, while it has room; larger ones straight from the system,
// from 2 MiB on aligned to 2 MiB and marked for transparent huge pages, so
// that a report of a hundred megabytes faults in some fifty pages instead of
// twenty-five thousand. A mapped block grows by remapping its pages, never
// by copying them. Any block can have a range backed by memory in one call
// ahead of writing it. Huge pages are a hint: where the system has none,
// small pages serve. Not for use from more than one thread.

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

  // Asks the system to back the bytes from Offset to Offset + Length (clipped
  // to the block) with memory now, in one call instead of a fault for each
  // page: for a range about to be written whole. A hint; nothing changes
  // where it is not taken.
  void Prefault(std::size_t Offset, std::size_t Length) const;

  [[nodiscard]] char *Data() const { return Bytes; }
  [[nodiscard]] std::size_t Size() const { return Capacity; }
  explicit operator bool() const { return Bytes != nullptr; }

private:
  void Release();

  enum class Source { Malloc, SharedPage, Mapping };

  char *Bytes = nullptr;
  std::size_t Capacity = 0;
  Source From = Source::Malloc;
};

} // namespace report

#endif // REPORT_LARGE_BLOCK_H
