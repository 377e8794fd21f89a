#include "report/kernels.h"

#include <array>
#include <cstddef>

namespace report {

namespace {

struct KernelList {
  std::array<Kernel, 3> Kernels{};
  std::size_t Count = 0;
};

KernelList Detect() {
  KernelList List;
  List.Kernels[List.Count++] = Kernel::Portable;
#if defined(REPORT_X86_KERNELS)
  if (REPORT_KERNEL_LIMIT >= 1)
    List.Kernels[List.Count++] = Kernel::Sse2;
  __builtin_cpu_init();
  if (REPORT_KERNEL_LIMIT >= 2 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("popcnt"))
    List.Kernels[List.Count++] = Kernel::Avx2;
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
