#ifndef REPORT_QUICK_BYTES_H
#define REPORT_QUICK_BYTES_H

// What the quick loops of the documents share: the bytes at the start of a
// record that one classification looks at, the masks of their classes
// (kernels/classify_KERNEL.h), and how many records one call of a quick loop
// takes.

#include <cstddef>
#include <cstdint>

namespace report {

// The bytes at the start of a record that one classification looks at.
inline constexpr std::size_t QuickSpan = 32;

// Bit I of each mask stands for byte I of a QuickSpan.
struct QuickMasks {
  std::uint32_t Commas;
  std::uint32_t Unusual; // bytes below U+0020 or from U+007F up, '"', '\\', '<', '>' and '&'
  std::uint32_t Blanks;  // spaces
  std::uint32_t Quotes;  // '"', which are also unusual
};

// Records written by one call of a quick loop, so that the room they need is
// asked for in one piece; the first batch is short, and tells how much room
// the others will take.
inline constexpr std::size_t FirstQuickBatch = 64;
inline constexpr std::size_t QuickBatch = 1024;

} // namespace report

#endif // REPORT_QUICK_BYTES_H
