// The faithful evaluation of the Gauss-Legendre rules: node, angle and weight
// each within a little over half an ulp of the exact values, with the same
// bits on every machine.
//
// The same expansion as the classic evaluation's, in alpha = j v with j the
// k-th zero of J0 and v = 1/(n + 1/2), with one more term in each series.
// Where the classic evaluation's rounding errors are made, the values are
// double-doubles: pi (k - 1/4), j, v, alpha = j v, sin and cos of alpha (our
// own kernel, no libm), the 2/(pi^2 a) term of J1(j)^2, and the assembly of
// theta, x and the weight, each rounded once at the end. The corrections
// themselves are of relative size v^2 and stay in double. x comes from the
// expansion, cos(alpha + eps) with eps = theta - alpha the correction, not from
// cos of the rounded theta, which would carry theta's absolute error into x
// near the middle. The family is gauss_legendre.hpp's descriptor; its layout
// and loops are rule_layout.hpp's.
#include <kavlor/kavlor.hpp>

#include "barycentric.hpp"
#include "gauss_legendre.hpp"
#include "rule_layout.hpp"
#include "tables.hpp"

#include <cstdint>

namespace kavlor::detail {

KAVLOR_INLINE Sided<faithful::HalfNode> GaussLegendre::TabulatedNode(std::uint32_t n, std::uint32_t k) const {
    if (IsMiddle(n, k))
        return {{{HalfPi, 0.0}, 0.0, MiddleW[n / 2]}, false};
    const TabulatedEntry at = LookUpTabulated(n, k);
    const bool odd = n % 2 == 1;
    const std::uint32_t m = at.table, e = at.entry;
    const double* T = (odd ? OddThetaZeros : EvenThetaZeros)[m];
    const double* TLo = (odd ? OddThetaLos : EvenThetaLos)[m];
    const double* W = (odd ? OddWeights : EvenWeights)[m];
    const double* X = (odd ? OddXs : EvenXs)[m];
    return {{{T[e], TLo[e]}, X[e], W[e]}, at.mirrored};
}

} // namespace kavlor::detail

namespace kavlor {

namespace {
constexpr detail::GaussLegendre Legendre;
} // namespace

FaithfulPair GLPairFaithful(std::uint32_t n, std::uint32_t k) { return detail::PairOf(Legendre, n, k); }

Rule gauss_legendre(std::uint32_t n) { return detail::CheckedWholeRule(Legendre, "gauss_legendre", n); }

void gauss_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    detail::CheckedSlice(Legendre, "gauss_legendre_slice", n, begin, end, x, w, theta);
}

void gauss_legendre_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda) {
    detail::CheckedBarycentric(Legendre, "gauss_legendre_barycentric", n, begin, end, lambda);
}

} // namespace kavlor
