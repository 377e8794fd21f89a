#ifndef STORELIST_QUICK_PATH_H
#define STORELIST_QUICK_PATH_H

// The builds of the quick path of the discovery document, for the encoder
// and for the tests that hold each build to the full path. Internal to
// storelist.

#include "storelist/discovery.h"

#include <cstddef>
#include <span>

namespace storelist {

enum class QuickPath {
  None,     // every element through TrimBlanks and AppendJsonString
  Baseline, // SSE2, which every x86-64 processor has; None elsewhere
  Avx2,     // only where report::ProcessorHasAvx2()
};

// EncodeServerslice with the given quick path.
[[nodiscard]] std::expected<TextBuffer, std::string> EncodeServersliceWith(const Serverslice &Slice,
                                                                          QuickPath Path);

// The quick loop of quick_elements.h for processors with AVX2; built only
// for x86-64, in a file of its own compiled for those instructions.
std::size_t WriteQuickElementsAvx2(const char *Bytes, std::span<const std::size_t> Starts,
                                   std::size_t Limit, char *&Out);

} // namespace storelist

#endif // STORELIST_QUICK_PATH_H
