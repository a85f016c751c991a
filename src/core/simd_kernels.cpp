// One instruction-set version of the SIMD kernels. The build compiles this
// file once per version (KAVLOR_SIMD_VERSION names it: Baseline, Avx2 or
// Avx512), each with the flags that let its loops vectorise, with gathers from
// the sin/cos table where the version has them. Each kernel is instantiated
// here for this version's tag only, so that each version's symbols are its own.
#include "families.hpp"
#include "simd.hpp"

namespace kavlor::detail {

using Version = simd::KAVLOR_SIMD_VERSION;

// Fused multiply-adds where the version has them, in exact two-products only,
// where they give the bits of Dekker's splitting.
#if defined(__FMA__) || defined(__aarch64__)
constexpr bool Fma = true;
#else
constexpr bool Fma = false;
#endif

// The one generic batch: the body of the family's evaluation (an overload of
// internal linkage, so that no version's code can stand in for another's),
// for the family's ends.
template <class V, class F>
void BatchOf(const F& family, std::uint32_t n, const typename F::Evaluation::Terms& order, std::int64_t begin,
             double* x, double* w, double* theta) {
    BatchBody<Fma>(typename F::Evaluation{}, family, n, order, begin, x, w, theta);
}

#define KAVLOR_INSTANTIATE_BATCH(Family)                                                                     \
    template void BatchOf<Version, Family>(const Family&, std::uint32_t, const Family::Evaluation::Terms&,   \
                                           std::int64_t, double*, double*, double*);
KAVLOR_BATCH_FAMILIES(KAVLOR_INSTANTIATE_BATCH)
#undef KAVLOR_INSTANTIATE_BATCH

template <class V>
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

template void NewtonSteps<Version>(std::int64_t, std::int64_t, const double*, double*, double*);

} // namespace kavlor::detail
