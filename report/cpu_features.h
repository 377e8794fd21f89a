#ifndef REPORT_CPU_FEATURES_H
#define REPORT_CPU_FEATURES_H

namespace report {

// True when the processor has AVX2, BMI1 and POPCNT, which the second
// builds of the hot loops use. Asked once; x86-64 only.
[[nodiscard]] bool ProcessorHasAvx2();

} // namespace report

#endif // REPORT_CPU_FEATURES_H
