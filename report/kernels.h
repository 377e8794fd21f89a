#ifndef REPORT_KERNELS_H
#define REPORT_KERNELS_H

// The processor-specific builds ("kernels") of the hot loops, and the one
// place that chooses among them. Each loop has one file per kernel, compiled
// for that kernel's instructions: report/kernels/parse_blocks_KERNEL.cpp (the
// parser), storelist/kernels/quick_elements_KERNEL.cpp (the discovery
// document) and storesnapshot/kernels/quick_rows_KERNEL.cpp (the snapshot),
// added to the build by the CMake function add_kernel_sources. Each loop
// lists its functions once, in a PerKernel table, and ForKernel picks from
// it. The portable kernel is plain C++, built and tested on every processor;
// the others exist only on x86-64, each a row of REPORT_X86_KERNEL_ROWS in
// the top-level CMakeLists.txt that names its instructions once: its files'
// flags, its check at run time (SupportedKernels) and at build time (a
// kernel file built without them does not compile) come from there, through
// the generated report/kernel_rows.h. A build configured with
// -DFORCE_KERNEL=portable (or sse2) offers no kernel past that one, and turns
// the SSE2 code of the other loops off with it, so that the whole suite can
// run on the portable code anywhere.

#include <span>
#include <string_view>

// The last kernel a build may offer: 0 portable, 1 SSE2, 2 AVX2.
#ifndef REPORT_KERNEL_LIMIT
#define REPORT_KERNEL_LIMIT 2
#endif

// Whether code compiled for the baseline may use SSE2 (x86-64 has it).
#if defined(__SSE2__) && REPORT_KERNEL_LIMIT >= 1
#define REPORT_USE_SSE2 1
#else
#define REPORT_USE_SSE2 0
#endif

#if defined(REPORT_X86_KERNELS)
#include "report/kernel_rows.h"
#endif

namespace report {

enum class Kernel : unsigned char { Portable, Sse2, Avx2 };

// The kernels this processor can run, the portable one first and the
// fastest last. Tests, fuzzers and benchmarks run each of them.
[[nodiscard]] std::span<const Kernel> SupportedKernels();

// The kernel of this run: the last of SupportedKernels(), chosen once.
[[nodiscard]] Kernel ActiveKernel();

[[nodiscard]] std::string_view KernelName(Kernel Which);

// One loop's function for each kernel, in the order of Kernel. An entry that
// this build does not have (SSE2 and AVX2 off x86-64: see
// REPORT_X86_KERNEL) is null; so is the entry of a kernel that runs no such
// loop of its own.
template <typename Function> struct PerKernel {
  Function Portable;
  Function Sse2;
  Function Avx2;
};

// The function of Loops for the kernel Which; an entry the build lacks falls
// back to the portable entry (which may itself be null: no loop at all).
template <typename Function>
[[nodiscard]] constexpr Function ForKernel(const PerKernel<Function> &Loops, Kernel Which) {
  Function Chosen = nullptr;
  switch (Which) {
  case Kernel::Portable:
    Chosen = Loops.Portable;
    break;
  case Kernel::Sse2:
    Chosen = Loops.Sse2;
    break;
  case Kernel::Avx2:
    Chosen = Loops.Avx2;
    break;
  }
  return Chosen ? Chosen : Loops.Portable;
}

} // namespace report

// The PerKernel entry of a function built only for x86-64 kernels: the
// function there, null elsewhere (where it is not compiled at all).
#if defined(REPORT_X86_KERNELS)
#define REPORT_X86_KERNEL(Function) (&(Function))
#else
#define REPORT_X86_KERNEL(Function) nullptr
#endif

#endif // REPORT_KERNELS_H
