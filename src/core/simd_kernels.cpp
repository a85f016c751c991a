// One instruction-set version of the SIMD kernels. The build compiles this
// file once per version (KAVLOR_SIMD_VERSION names it: Baseline, Avx2 or
// Avx512), each with the flags that let its loops vectorise, with gathers from
// the sin/cos table where the version has them. The kernels live in a
// namespace named after the version, so that each version's symbols are its own.
#include "simd.hpp"

#define KAVLOR_JOIN(a, b) a##b
#define KAVLOR_KERNELS_OF(version) KAVLOR_JOIN(Kernels, version)

namespace kavlor::detail::KAVLOR_SIMD_VERSION {

void ClassicBatch(std::uint32_t n, const ClassicTerms& order, std::int64_t begin, double* x, double* w,
                  double* theta) {
    classic::Batch(n, order, begin, x, w, theta);
}

// Fused multiply-adds where the version has them, in exact two-products only,
// where they give the bits of Dekker's splitting.
#if defined(__FMA__) || defined(__aarch64__)
constexpr bool Fma = true;
#else
constexpr bool Fma = false;
#endif

void FaithfulBatch(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin, double* x, double* w,
                   double* theta) {
    faithful::BatchBody<Fma>(n, order, begin, x, w, theta);
}

void LobattoBatch(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin, double* x, double* w,
                  double* theta) {
    lobatto_radau::LobattoBatchBody<Fma>(n, order, begin, x, w, theta);
}

void RadauBatch(std::uint32_t n, bool plusFixed, const FaithfulTerms& order, std::int64_t begin, double* x,
                double* w, double* theta) {
    lobatto_radau::RadauBatchBody<Fma>(n, plusFixed, order, begin, x, w, theta);
}

void NewtonSteps(std::int64_t first, std::int64_t last, const double* z, double* p, double* previous) {
    for (std::int64_t step = first; step <= last; ++step) {
        const double jd = static_cast<double>(step);
        const double twoJMinusOne = (jd + jd) - 1.0;
        const double jMinusOne = jd - 1.0;
#pragma omp simd
        for (int l = 0; l < NewtonLanes; ++l) {
            const double next = (twoJMinusOne * z[l] * p[l] - previous[l] * jMinusOne) / jd;
            previous[l] = p[l];
            p[l] = next;
        }
    }
}

} // namespace kavlor::detail::KAVLOR_SIMD_VERSION

namespace kavlor::detail {

extern const Kernels KAVLOR_KERNELS_OF(KAVLOR_SIMD_VERSION) = {
    KAVLOR_SIMD_VERSION::ClassicBatch, KAVLOR_SIMD_VERSION::FaithfulBatch, KAVLOR_SIMD_VERSION::LobattoBatch,
    KAVLOR_SIMD_VERSION::RadauBatch, KAVLOR_SIMD_VERSION::NewtonSteps};

} // namespace kavlor::detail
