// The faithful evaluation: node, angle and weight each within a little over
// half an ulp of the exact values, with the same bits on every machine.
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
// near the middle. Its rule layout and loops are rule_layout.hpp's.
#include <kavlor/kavlor.hpp>

#include "barycentric.hpp"
#include "faithful_expansion.hpp"
#include "rule_layout.hpp"
#include "simd.hpp"
#include "tables.hpp"

#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace kavlor::detail {
namespace {

struct Faithful {
    using Terms = FaithfulTerms;
    using Pair = FaithfulPair;
    static constexpr std::uint32_t FirstSeriesNode = detail::FirstSeriesNode;
    using Half = faithful::HalfNode;

    static Pair NaNPair() {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN};
    }

    static Terms TermsOfOrder(std::uint32_t n) { return faithful::TermsOfOrder(n); }

    static Pair TabulatedPair(std::uint32_t n, std::uint32_t k) {
        if (IsMiddle(n, k))
            return {HalfPi, MiddleW[n / 2], 0.0};
        const TabulatedEntry at = LookUpTabulated(n, k);
        const bool odd = n % 2 == 1;
        const std::uint32_t m = at.table, e = at.entry;
        const double* T = (odd ? OddThetaZeros : EvenThetaZeros)[m];
        const double* TLo = (odd ? OddThetaLos : EvenThetaLos)[m];
        const double* W = (odd ? OddWeights : EvenWeights)[m];
        const double* X = (odd ? OddXs : EvenXs)[m];
        if (at.mirrored)
            return {faithful::Mirrored({T[e], TLo[e]}), W[e], -X[e]};
        return {T[e], W[e], X[e]};
    }

    // The angle in double-double, for the barycentric weights.
    static constexpr BarycentricFactor Barycentric = BarycentricFactor::SineSquared;
    static AngleAndWeight TabulatedAngle(std::uint32_t n, std::uint32_t k) {
        if (IsMiddle(n, k))
            return {{HalfPi, 0.0}, MiddleW[n / 2]};
        const TabulatedEntry at = LookUpTabulated(n, k);
        const bool odd = n % 2 == 1;
        const std::uint32_t m = at.table, e = at.entry;
        const faithful::DoubleDouble theta = {(odd ? OddThetaZeros : EvenThetaZeros)[m][e],
                                              (odd ? OddThetaLos : EvenThetaLos)[m][e]};
        const double weight = (odd ? OddWeights : EvenWeights)[m][e];
        if (at.mirrored)
            return {dd::Add(faithful::PiHiLo, faithful::Negated(theta)), weight};
        return {theta, weight};
    }
    static AngleAndWeight AngleOfHalf(const Half& half, bool mirrored) {
        if (mirrored)
            return {dd::Add(faithful::PiHiLo, faithful::Negated(half.theta)), half.weight};
        return {half.theta, half.weight};
    }

    // Node k <= (n + 1) / 2 of an order above the tables. Dekker's products give
    // the same bits as the fused ones of the SIMD kernels.
    static Half ExpandedHalf(std::uint32_t, const Terms& order, std::uint32_t k, bool) {
        using faithful::DoubleDouble;
        const DoubleDouble j = k <= std::size(JZ) ? DoubleDouble{JZ[k - 1], faithful::JZLo[k - 1]}
                                                  : faithful::SeriesBesselZero<false>(k);
        const DoubleDouble c = k <= std::size(J1) ? DoubleDouble{J1[k - 1], faithful::J1Lo[k - 1]}
                                                  : faithful::SeriesJ1Squared<false>(k);
        return faithful::Expansion<false>(order, j, c);
    }

    // The middle of an odd order lies on the axis of symmetry: x = 0 exactly.
    static void Centre(Half& half) {
        half.theta = {HalfPi, 0.0};
        half.x = 0.0;
    }
    static void CentreElement(double& x, double& theta) {
        x = 0.0;
        theta = HalfPi;
    }

    static Pair AsPair(const Half& half, bool mirrored) {
        if (mirrored)
            return {faithful::Mirrored(half.theta), half.weight, -half.x};
        return {half.theta.hi, half.weight, half.x};
    }

    static void StoreTabulated(std::uint32_t n, std::uint32_t k, double& x, double& w, double& theta) {
        const Pair pair = TabulatedPair(n, k);
        x = pair.x, w = pair.weight, theta = pair.theta;
    }

    static void StoreExpanded(const Half& half, bool mirrored, double& x, double& w, double& theta) {
        const Pair pair = AsPair(half, mirrored);
        x = pair.x, w = pair.weight, theta = pair.theta;
    }

    static void Batch(std::uint32_t n, const Terms& order, std::int64_t begin, double* x, double* w,
                      double* theta) {
        ChosenKernels().faithfulBatch(n, order, begin, x, w, theta);
    }
};

} // namespace
} // namespace kavlor::detail

namespace kavlor {

FaithfulPair GLPairFaithful(std::uint32_t n, std::uint32_t k) {
    return detail::PairOf<detail::Faithful>(n, k);
}

LegendreRule gauss_legendre(std::uint32_t n) {
    return detail::WholeRule<detail::Faithful>(detail::Runner::Pool, n, false);
}

void gauss_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    if (begin > end || end > n)
        throw std::out_of_range("gauss_legendre_slice: needs begin <= end <= n");
    detail::FillSlice<detail::Faithful>(detail::Runner::Pool, n, begin, end, x, w, theta);
}

void gauss_legendre_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda) {
    if (begin > end || end > n)
        throw std::out_of_range("gauss_legendre_barycentric: needs begin <= end <= n");
    detail::FillBarycentric<detail::Faithful>(detail::Runner::Pool, n, begin, end, lambda);
}

} // namespace kavlor
