// The faithful evaluation's expansion of one Gauss-Lobatto or Gauss-Radau node,
// for the scalar code (lobatto_radau.cpp) and the SIMD kernels
// (simd_kernels.cpp). Internal to the core.
//
// The free nodes are the zeros of the Jacobi polynomial P^(a,b)_m (Lobatto:
// a = b = 1, m = n - 2; Radau with x = -1 fixed: a = 0 at x = +1, b = 1 at
// x = -1, m = n - 1). Zero i counted from an end lies near the angle
// t = j_{a,i} / rho from that end, rho = m + (a + b + 1)/2 (n - 1/2 for
// Lobatto, n for Radau), with j_{a,i} the i-th zero of the Bessel function J_a
// of that end's order a. So a node is its end, its number i from that end and
// the Bessel data of the end's order: J0's zeros and J1(j_{0,i})^2 at an end
// of order 0 (those of Gauss-Legendre), J1's zeros and J0(j_{1,i})^2 at an end
// of order 1. The expansion itself is Gauss-Legendre's (faithful_expansion.hpp)
// with v = 1/rho and its own fitted polynomials per family and end, made by
// tools/gen_lobatto_radau_tables.py with the tables of the orders up to 100.
// Number i = 0 from an end is the fixed end itself.
#pragma once

#include "faithful_expansion.hpp"

#include <cstdint>
#include <iterator>

namespace kavlor::detail::lobatto_radau {

using dd::DoubleDouble;
using faithful::HalfNode;

namespace {
#include "lobatto_radau_tables.inc"

struct LobattoFit {
    static constexpr const auto& P1 = LobattoAngleP1;
    static constexpr const auto& P2 = LobattoAngleP2;
    static constexpr const auto& P3 = LobattoAngleP3;
    static constexpr const auto& P4 = LobattoAngleP4;
    static constexpr const auto& Q1 = LobattoWeightQ1;
    static constexpr const auto& Q2 = LobattoWeightQ2;
    static constexpr const auto& Q3 = LobattoWeightQ3;
    static constexpr const auto& Q4 = LobattoWeightQ4;
};
// Gauss-Radau (x = -1 fixed) seen from its free end x = +1.
struct RadauPlusFit {
    static constexpr const auto& P1 = RadauPlusAngleP1;
    static constexpr const auto& P2 = RadauPlusAngleP2;
    static constexpr const auto& P3 = RadauPlusAngleP3;
    static constexpr const auto& P4 = RadauPlusAngleP4;
    static constexpr const auto& Q1 = RadauPlusWeightQ1;
    static constexpr const auto& Q2 = RadauPlusWeightQ2;
    static constexpr const auto& Q3 = RadauPlusWeightQ3;
    static constexpr const auto& Q4 = RadauPlusWeightQ4;
};
// Gauss-Radau (x = -1 fixed) seen from its fixed end.
struct RadauMinusFit {
    static constexpr const auto& P1 = RadauMinusAngleP1;
    static constexpr const auto& P2 = RadauMinusAngleP2;
    static constexpr const auto& P3 = RadauMinusAngleP3;
    static constexpr const auto& P4 = RadauMinusAngleP4;
    static constexpr const auto& Q1 = RadauMinusWeightQ1;
    static constexpr const auto& Q2 = RadauMinusWeightQ2;
    static constexpr const auto& Q3 = RadauMinusWeightQ3;
    static constexpr const auto& Q4 = RadauMinusWeightQ4;
};

// From this number on an end of order 1 reads neither J1Zero nor J0Squared,
// and an end of order 0 neither JZ nor J1: the series take over.
constexpr std::uint32_t FirstSeriesNumber = std::size(J0Squared) + 1;
static_assert(std::size(J0Squared) >= std::size(J1Zero) && std::size(J0Squared) == std::size(J1));

// v = 1/rho as faithful::TermsOfOrder's v = 1/(n + 1/2); rho is exact.
KAVLOR_INLINE FaithfulTerms TermsOfRho(double rho) {
    const DoubleDouble v = dd::Reciprocal<false>(rho);
    return {v, {2.0 * v.hi, 2.0 * v.lo}, v.hi * v.hi};
}

// j_{1,i}, i >= 21: z = pi (i + 1/4) in double-double plus McMahon's series in
// 1/z^2 (as faithful::SeriesBesselZero for J0).
template <bool Fma> KAVLOR_INLINE DoubleDouble SeriesJ1Zero(double i) {
    const DoubleDouble z = dd::Multiply<Fma>(faithful::PiHiLo, i + 0.25);
    const double r = 1.0 / z.hi;
    return dd::Add(z, Horner(J1ZeroSeries, r * r) * r);
}

// J0(j_{1,i})^2, i >= 22: 2/(pi^2 b), b = i + 1/4, in double-double plus the series.
template <bool Fma> KAVLOR_INLINE DoubleDouble SeriesJ0Squared(double i) {
    const DoubleDouble s = dd::Reciprocal<Fma>(i + 0.25);
    const double s2 = s.hi * s.hi;
    return dd::Add(dd::Multiply<Fma>(faithful::TwoOverPiSquaredHiLo, s),
                   (Horner(J0SquaredSeries, s2) * (s2 * s2)) * s.hi);
}

// Zero i >= FirstSeriesNumber from an end of order 1 or 0, for the SIMD lanes.
template <bool Fma, class Fit>
KAVLOR_INLINE HalfNode OrderOneSeriesNode(const FaithfulTerms& order, double i) {
    return faithful::Expansion<Fma, Fit>(order, SeriesJ1Zero<Fma>(i), SeriesJ0Squared<Fma>(i));
}
template <bool Fma, class Fit>
KAVLOR_INLINE HalfNode OrderZeroSeriesNode(const FaithfulTerms& order, double i) {
    return faithful::Expansion<Fma, Fit>(order, faithful::SeriesBesselZero<Fma>(i),
                                         faithful::SeriesJ1Squared<Fma>(i));
}

// Zero i >= 1 from an end of order 1 or 0, tables or series; Dekker's products
// give the bits of the fused ones of the SIMD kernels.
template <class Fit> HalfNode OrderOneNode(const FaithfulTerms& order, std::uint32_t i) {
    const DoubleDouble j =
        i <= std::size(J1Zero) ? DoubleDouble{J1Zero[i - 1], J1ZeroLo[i - 1]} : SeriesJ1Zero<false>(i);
    const DoubleDouble c = i <= std::size(J0Squared) ? DoubleDouble{J0Squared[i - 1], J0SquaredLo[i - 1]}
                                                     : SeriesJ0Squared<false>(i);
    return faithful::Expansion<false, Fit>(order, j, c);
}
template <class Fit> HalfNode OrderZeroNode(const FaithfulTerms& order, std::uint32_t i) {
    const DoubleDouble j = i <= std::size(JZ) ? DoubleDouble{JZ[i - 1], faithful::JZLo[i - 1]}
                                              : faithful::SeriesBesselZero<false>(i);
    const DoubleDouble c = i <= std::size(J1) ? DoubleDouble{J1[i - 1], faithful::J1Lo[i - 1]}
                                              : faithful::SeriesJ1Squared<false>(i);
    return faithful::Expansion<false, Fit>(order, j, c);
}

// The weight of a fixed end, 2 / (n (n - 1)) (Lobatto) or 2 / n^2 (Radau):
// the product is exact as a double-double, so the one quotient rounds once.
KAVLOR_INLINE double EndWeight(double n, double other) {
    return dd::Divide<false>({2.0, 0.0}, dd::TwoProduct<false>(n, other));
}

// Lane l of a batch: x, w, and theta as its double and what that leaves out,
// kept for the mirrored lanes' pi - theta.
KAVLOR_INLINE void StoreLane(const HalfNode& node, int l, double* x, double* w, double* theta,
                             double* thetaLo) {
    x[l] = node.x;
    w[l] = node.weight;
    theta[l] = node.theta.hi;
    thetaLo[l] = node.theta.lo;
}

// Turns lanes [0, count) into the nodes at the far end: pi - theta rounded once, -x.
KAVLOR_INLINE void MirrorLanes(int count, double* x, double* theta, const double* thetaLo) {
    for (int l = 0; l < count; ++l) {
        x[l] = -x[l];
        theta[l] = faithful::Mirrored({theta[l], thetaLo[l]});
    }
}

// Elements begin <= i < begin + Lanes of a Lobatto order above the tables, all
// of whose nodes are at least FirstSeriesNumber from their ends: element i is
// zero i of the far end x = -1 below the middle (mirrored), zero n - 1 - i
// of the end x = +1 from it on.
template <bool Fma>
KAVLOR_INLINE void LobattoBatchBody(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin,
                                    double* x, double* w, double* theta) {
    double k[Lanes], thetaLo[Lanes];
    const int below = BatchNodeNumbers(n, begin, k);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l) {
        const HalfNode node = OrderOneSeriesNode<Fma, LobattoFit>(order, k[l] - 1.0);
        StoreLane(node, l, x, w, theta, thetaLo);
    }
    MirrorLanes(below, x, theta, thetaLo);
}

// The same for Gauss-Radau, its x = -1 fixed (plusFixed false) or its mirror
// image with x = +1 fixed. With -1 fixed, element i is zero i from the fixed
// end for i < (n + 1) / 2 and zero n - i from x = +1 after; in the mirror
// image, element i is zero i + 1 from its free end x = -1 for i < n / 2 and
// zero n - 1 - i from its fixed end after. The lanes before `split` are
// mirrored; the two sides have their own Bessel data and fits.
template <bool Fma>
KAVLOR_INLINE void RadauBatchBody(std::uint32_t n, bool plusFixed, const FaithfulTerms& order,
                                  std::int64_t begin, double* x, double* w, double* theta) {
    double thetaLo[Lanes];
    const std::int64_t sides = plusFixed ? n / 2 : (std::int64_t{n} + 1) / 2;
    const int split = static_cast<int>(std::clamp<std::int64_t>(sides - begin, 0, Lanes));
    const double first = static_cast<double>(begin);
    if (!plusFixed) {
#pragma omp simd
        for (int l = 0; l < split; ++l) {
            const HalfNode node = OrderOneSeriesNode<Fma, RadauMinusFit>(order, first + l);
            StoreLane(node, l, x, w, theta, thetaLo);
        }
#pragma omp simd
        for (int l = split; l < Lanes; ++l) {
            const HalfNode node = OrderZeroSeriesNode<Fma, RadauPlusFit>(order, n - (first + l));
            StoreLane(node, l, x, w, theta, thetaLo);
        }
    } else {
#pragma omp simd
        for (int l = 0; l < split; ++l) {
            const HalfNode node = OrderZeroSeriesNode<Fma, RadauPlusFit>(order, (first + l) + 1.0);
            StoreLane(node, l, x, w, theta, thetaLo);
        }
#pragma omp simd
        for (int l = split; l < Lanes; ++l) {
            const HalfNode node = OrderOneSeriesNode<Fma, RadauMinusFit>(order, (n - 1.0) - (first + l));
            StoreLane(node, l, x, w, theta, thetaLo);
        }
    }
    MirrorLanes(split, x, theta, thetaLo);
}

} // namespace
} // namespace kavlor::detail::lobatto_radau
