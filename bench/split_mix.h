#ifndef BENCH_SPLIT_MIX_H
#define BENCH_SPLIT_MIX_H

// SplitMix64: a small, fast generator whose sequence depends on the seed
// alone, so that a benchmark's input is the same bytes on every run.

#include <cstdint>

struct SplitMix {
  std::uint64_t State;
  std::uint64_t Next() {
    std::uint64_t Z = (State += 0x9E3779B97F4A7C15u);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
    return Z ^ (Z >> 31);
  }
  std::uint64_t Below(std::uint64_t Bound) { return Next() % Bound; }
};

#endif // BENCH_SPLIT_MIX_H
