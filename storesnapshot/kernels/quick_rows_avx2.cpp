// The quick loop of the snapshot's rows for processors with AVX2. This file
// alone is compiled for those instructions, and the encoder calls it only
// after asking the processor.

#include "report/kernels/classify_avx2.h"
#include "storesnapshot/quick_rows.h"

namespace storesnapshot {

const QuickRowWriters QuickRowsAvx2 = QuickRowsOf<report::Avx2>();

} // namespace storesnapshot
