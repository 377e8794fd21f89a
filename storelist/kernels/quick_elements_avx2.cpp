// The quick loop of the discovery document for processors with AVX2. This
// file alone is compiled for those instructions, and the encoder calls it
// only after asking the processor.

#include "report/kernels/classify_avx2.h"
#include "storelist/quick_elements.h"
#include "storelist/quick_path.h"

namespace storelist {

std::size_t WriteQuickElementsAvx2(const char *Bytes, std::span<const std::size_t> Starts,
                                   std::size_t Limit, char *&Out) {
  return WriteQuickElements<report::Avx2>(Bytes, Starts, Limit, Out);
}

} // namespace storelist
