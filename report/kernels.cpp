#include "report/kernels.h"

#include <array>
#include <cstddef>

namespace report {

namespace {

struct KernelList {
  std::array<Kernel, 3> Kernels{};
  std::size_t Count = 0;
};

#if defined(REPORT_X86_KERNELS)
// The rows are those of Kernel past the portable one, in its order.
#define REPORT_KERNEL_OF(Name, Runs) Kernel::Name,
constexpr Kernel Rows[] = {REPORT_X86_KERNEL_ROWS(REPORT_KERNEL_OF)};
#undef REPORT_KERNEL_OF
static_assert([] {
  std::size_t Next = static_cast<std::size_t>(Kernel::Portable) + 1;
  for (const Kernel Row : Rows)
    if (static_cast<std::size_t>(Row) != Next++)
      return false;
  return Next == std::tuple_size_v<decltype(KernelList::Kernels)>;
}());
#endif

// The portable kernel, then each kernel of the rows while the processor
// runs it and the build offers it (REPORT_KERNEL_LIMIT).
KernelList Detect() {
  KernelList List;
  List.Kernels[List.Count++] = Kernel::Portable;
#if defined(REPORT_X86_KERNELS)
  __builtin_cpu_init();
  bool Offering = true;
#define REPORT_OFFER(Name, Runs)                                                                   \
  Offering = Offering && static_cast<std::size_t>(Kernel::Name) <= REPORT_KERNEL_LIMIT && (Runs);  \
  if (Offering)                                                                                    \
    List.Kernels[List.Count++] = Kernel::Name;
  REPORT_X86_KERNEL_ROWS(REPORT_OFFER)
#undef REPORT_OFFER
#endif
  return List;
}

const KernelList &Supported() {
  static const KernelList List = Detect();
  return List;
}

} // namespace

std::span<const Kernel> SupportedKernels() {
  return std::span(Supported().Kernels).first(Supported().Count);
}

Kernel ActiveKernel() { return SupportedKernels().back(); }

std::string_view KernelName(Kernel Which) {
  switch (Which) {
  case Kernel::Portable:
    return "portable";
  case Kernel::Sse2:
    return "SSE2";
  case Kernel::Avx2:
    return "AVX2";
  }
  return "";
}

} // namespace report
