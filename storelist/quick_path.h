#ifndef STORELIST_QUICK_PATH_H
#define STORELIST_QUICK_PATH_H

// The builds of the quick path of the discovery document, for the encoder.
// Internal to storelist.

#include <cstddef>
#include <span>

namespace storelist {

// The quick loops of quick_elements.h, one file each
// (kernels/quick_elements_KERNEL.cpp), built only for x86-64.
std::size_t WriteQuickElementsSse2(const char *Bytes, std::span<const std::size_t> Starts,
                                   std::size_t Limit, char *&Out);
std::size_t WriteQuickElementsAvx2(const char *Bytes, std::span<const std::size_t> Starts,
                                   std::size_t Limit, char *&Out);

} // namespace storelist

#endif // STORELIST_QUICK_PATH_H
