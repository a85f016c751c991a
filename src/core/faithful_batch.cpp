// One instruction-set version of the faithful evaluation's SIMD batch. The
// build compiles this file once per version (KAVLOR_BATCH names it), with
// -march flags that let the loops vectorise with gathers from the sin/cos
// table; fused multiply-adds appear only in exact two-products, where they
// give the same bits as Dekker's splitting.
#include "faithful_expansion.hpp"

namespace kavlor::faithful {

void KAVLOR_BATCH(std::uint32_t n, const OrderTerms& order, std::int64_t begin, double* x, double* w,
                  double* theta) {
#if defined(__FMA__)
    BatchBody<true>(n, order, begin, x, w, theta);
#else
    BatchBody<false>(n, order, begin, x, w, theta);
#endif
}

} // namespace kavlor::faithful
