// The SIMD kernels, compiled once per instruction set, and the one dispatch
// that picks a version. Internal to the core; light, so that every source may
// include it: it names no family and holds no table.
//
// On x86-64 with GCC or Clang, simd_kernels.cpp is compiled three times:
// baseline, AVX2 with FMA, and AVX-512, each instantiating the kernels below
// for its own version tag; ChosenSimdVersion() is the widest the processor
// runs, or the one the build forces (KAVLOR_FORCED_SIMD: 0 baseline, 1 AVX2,
// 2 AVX-512), so that the tests can compare their bits. Elsewhere (aarch64,
// macOS, MSVC) one version is built with the compiler's own vectorisation.
// Contraction is off in every version and the only fused multiply-adds are
// exact two-products, so every version gives the same bits.
#pragma once

#include <cstdint>

namespace kavlor::detail {

// The instruction-set versions as types: a kernel instantiated for one is
// compiled with that version's flags, in that version's object only, and has
// symbols of its own.
namespace simd {
struct Baseline {};
struct Avx2 {};
struct Avx512 {};
} // namespace simd

enum class SimdVersion { Baseline, Avx2, Avx512 };
SimdVersion ChosenSimdVersion();

// kernel(version tag) for the chosen version.
template <class Kernel> void Dispatch(const Kernel& kernel) {
#if defined(KAVLOR_SIMD_DISPATCH)
    switch (ChosenSimdVersion()) {
    case SimdVersion::Avx512:
        return kernel(simd::Avx512{});
    case SimdVersion::Avx2:
        return kernel(simd::Avx2{});
    case SimdVersion::Baseline:
        break;
    }
#endif
    kernel(simd::Baseline{});
}

// Elements begin <= i < begin + Lanes of the rule of order n of a family,
// above its tables and with every node at or past the first number its Bessel
// series serve (rule_layout.hpp), into x, w and theta: the family's
// evaluation's batch body, in SIMD lanes. Instantiated by simd_kernels.cpp for
// each version V and each family of KAVLOR_BATCH_FAMILIES (families.hpp).
template <class V, class F>
void BatchOf(const F& family, std::uint32_t n, const typename F::Evaluation::Terms& order, std::int64_t begin,
             double* x, double* w, double* theta);

// Roots that share one pass of the Newton rule's recurrence.
constexpr int NewtonLanes = 8;

// Steps first <= j <= last of the Legendre recurrence at NewtonLanes points z:
// P_j = ((2j - 1) z P_{j-1} - (j - 1) P_{j-2}) / j, with p holding P_{j-1}
// and previous P_{j-2} before each step.
template <class V>
void NewtonSteps(std::int64_t first, std::int64_t last, const double* z, double* p, double* previous);

} // namespace kavlor::detail
