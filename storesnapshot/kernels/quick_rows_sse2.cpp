// The quick loop of the snapshot's rows for x86-64 processors without AVX2:
// SSE2, which all of them have.

#include "report/kernels/classify_sse2.h"
#include "storesnapshot/quick_rows.h"

namespace storesnapshot {

const QuickRowWriters QuickRowsSse2 = QuickRowsOf<report::Sse2>();

} // namespace storesnapshot
