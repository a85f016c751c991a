// The SIMD kernels of every evaluation, compiled once per instruction set, and
// the one dispatch that picks a version. Internal to the core.
//
// On x86-64 with GCC or Clang, simd_kernels.cpp is compiled three times:
// baseline, AVX2 with FMA, and AVX-512, each version defining a Kernels table
// of its own; ChosenKernels() takes the widest the processor runs, or the one
// the build forces (KAVLOR_FORCED_SIMD: 0 baseline, 1 AVX2, 2 AVX-512), so
// that the tests can compare their bits. Elsewhere (aarch64, macOS, MSVC) one
// version is built with the compiler's own vectorisation. Contraction is off
// in every version and the only fused multiply-adds are exact two-products,
// so every version gives the same bits.
#pragma once

#include "classic_expansion.hpp"
#include "faithful_expansion.hpp"
#include "lobatto_radau_expansion.hpp"

#include <cstdint>

namespace kavlor::detail {

// Roots that share one pass of the Newton rule's recurrence.
constexpr int NewtonLanes = 8;

struct Kernels {
    // Elements begin <= i < begin + Lanes of an order above the tables whose
    // nodes all lie at FirstSeriesNode or later, into x, w and theta.
    void (*classicBatch)(std::uint32_t n, const ClassicTerms& order, std::int64_t begin, double* x, double* w,
                         double* theta);
    void (*faithfulBatch)(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin, double* x,
                          double* w, double* theta);
    // The same for Gauss-Lobatto and Gauss-Radau (x = +1 fixed if plusFixed, else -1),
    // for blocks whose nodes are all at their policy's FirstSeriesNode or later.
    void (*lobattoBatch)(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin, double* x,
                         double* w, double* theta);
    void (*radauBatch)(std::uint32_t n, bool plusFixed, const FaithfulTerms& order, std::int64_t begin,
                       double* x, double* w, double* theta);
    // Steps first <= j <= last of the Legendre recurrence at NewtonLanes points z:
    // P_j = ((2j - 1) z P_{j-1} - (j - 1) P_{j-2}) / j, with p holding P_{j-1}
    // and previous P_{j-2} before each step.
    void (*newtonSteps)(std::int64_t first, std::int64_t last, const double* z, double* p, double* previous);
};

// One per version built (simd_kernels.cpp).
extern const Kernels KernelsBaseline;
extern const Kernels KernelsAvx2;
extern const Kernels KernelsAvx512;

const Kernels& ChosenKernels();

} // namespace kavlor::detail
