// The quick loop of the discovery document for x86-64 processors without
// AVX2: SSE2, which all of them have.

#include "report/kernels/classify_sse2.h"
#include "storelist/quick_elements.h"
#include "storelist/quick_path.h"

namespace storelist {

std::size_t WriteQuickElementsSse2(const char *Bytes, std::span<const std::size_t> Starts,
                                   std::size_t Limit, char *&Out) {
  return WriteQuickElements<report::Sse2>(Bytes, Starts, Limit, Out);
}

} // namespace storelist
