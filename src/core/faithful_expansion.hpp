// The faithful evaluation's expansion of one node, for the scalar code
// (faithful.cpp) and the SIMD kernels (simd_kernels.cpp). Internal to the
// core; the functions have internal linkage (numerics.hpp says why). The
// fitted coefficients of the expansion (AngleP*, WeightQ*) and the sin/cos
// tables come from faithful_tables.inc, through tables.hpp.
#pragma once

#include "bessel_series.hpp"
#include "double_double.hpp"
#include "rule_layout.hpp"
#include "sincos.hpp"
#include "tables.hpp"

#include <cstdint>

namespace kavlor::detail {

// v = 1/(n + 1/2) and 2 v in double-double, and v^2 for the corrections: once per order.
struct FaithfulTerms {
    dd::DoubleDouble v;
    dd::DoubleDouble twoV;
    double vSquared;
};

namespace faithful {

using dd::DoubleDouble;
using OrderTerms = FaithfulTerms;
namespace {

constexpr DoubleDouble PiHiLo = {PiDD[0], PiDD[1]};
constexpr DoubleDouble TwoOverPiSquaredHiLo = {TwoOverPiSquaredDD[0], TwoOverPiSquaredDD[1]};
KAVLOR_INLINE DoubleDouble Negated(DoubleDouble a) { return {-a.hi, -a.lo}; }

// pi - theta, rounded once.
KAVLOR_INLINE double Mirrored(DoubleDouble theta) { return dd::Add(PiHiLo, Negated(theta)).hi; }

KAVLOR_INLINE OrderTerms TermsOfOrder(std::uint32_t n) {
    const DoubleDouble v = dd::Reciprocal<false>(static_cast<double>(n) + 0.5);
    return {v, {2.0 * v.hi, 2.0 * v.lo}, v.hi * v.hi};
}

// The k-th zero of J0, k >= 21: z = pi (k - 1/4) in double-double, plus the
// series, which is below 3e-5 z.
template <bool Fma> KAVLOR_INLINE DoubleDouble SeriesBesselZero(double k) {
    const double a = k - 0.25;
    const DoubleDouble z = dd::Multiply<Fma>(PiHiLo, a);
    const double r = 1.0 / z.hi;
    return dd::Add(z, Horner(ZeroSeries, r * r) * r);
}

// J1 squared at the k-th zero of J0, k >= 22: 2/(pi^2 a) in double-double
// plus the series, which is below 1e-8 of it.
template <bool Fma> KAVLOR_INLINE DoubleDouble SeriesJ1Squared(double k) {
    const double a = k - 0.25;
    const DoubleDouble s = dd::Reciprocal<Fma>(a);
    const double s2 = s.hi * s.hi;
    return dd::Add(dd::Multiply<Fma>(TwoOverPiSquaredHiLo, s), (Horner(J1Series, s2) * (s2 * s2)) * s.hi);
}

// A node on the side theta <= pi/2 + ulp: theta unrounded, for its mirror.
struct HalfNode {
    DoubleDouble theta;
    double x;
    double weight;
};

// The fitted polynomials in alpha^2 of the corrections, highest power first:
// E = P1 + h (P2 + h (P3 + h P4)) of the angle and F likewise of the weight.
// Each rule family (and each end of a Gauss-Radau rule) has its own.
struct LegendreFit {
    static constexpr const auto& P1 = AngleP1;
    static constexpr const auto& P2 = AngleP2;
    static constexpr const auto& P3 = AngleP3;
    static constexpr const auto& P4 = AngleP4;
    static constexpr const auto& Q1 = WeightQ1;
    static constexpr const auto& Q2 = WeightQ2;
    static constexpr const auto& Q3 = WeightQ3;
    static constexpr const auto& Q4 = WeightQ4;
};

// One node from the Bessel zero j of its end and the Bessel square c of the
// weight, alpha = j v: theta = alpha + eps, x = cos theta, w = 2 v sin alpha /
// (c j (1 + h F)). The same for every family: only the data, v and Fit differ.
template <bool Fma, class Fit = LegendreFit>
KAVLOR_INLINE HalfNode Expansion(const OrderTerms& order, DoubleDouble j, DoubleDouble c) {
    const DoubleDouble alpha = dd::Multiply<Fma>(j, order.v);
    const SinCosPair sc = SinCos<Fma>(alpha);
    const double d = alpha.hi * alpha.hi;
    const double u = order.vSquared * (j.hi / sc.sin.hi);
    const double h = u * u;

    const double E =
        Horner(Fit::P1, d) + h * (Horner(Fit::P2, d) + h * (Horner(Fit::P3, d) + h * Horner(Fit::P4, d)));
    // eps = theta - alpha, of relative size v^2: |eps| < 1e-5 for n > 100.
    const double eps = (E * (u * alpha.hi)) * order.v.hi;
    const DoubleDouble theta = dd::Add(alpha, eps);

    // x = cos alpha - sin alpha eps - cos alpha eps^2/2 + sin alpha eps^3/6; the
    // next term is below 1e-21 relative.
    const DoubleDouble sinEps = dd::TwoProduct<Fma>(sc.sin.hi, eps);
    const double higher = (eps * eps) * ((sc.sin.hi * eps) / 6.0 - 0.5 * sc.cos.hi);
    const DoubleDouble head = dd::TwoSum(sc.cos.hi, -sinEps.hi);
    const double x = head.hi + (head.lo + ((sc.cos.lo - (sinEps.lo + sc.sin.lo * eps)) + higher));

    // w = 2 v sin alpha / (c j (1 + h F)).
    const double F =
        Horner(Fit::Q1, d) + h * (Horner(Fit::Q2, d) + h * (Horner(Fit::Q3, d) + h * Horner(Fit::Q4, d)));
    const DoubleDouble correction = dd::FastTwoSum(1.0, h * F);
    const double weight = dd::Divide<Fma>(dd::Multiply<Fma>(order.twoV, sc.sin),
                                          dd::Multiply<Fma>(dd::Multiply<Fma>(c, j), correction));
    return {theta, x, weight};
}

// Elements begin <= i < begin + Lanes of an order above the tables whose
// nodes are all at least FirstSeriesNode, in SIMD lanes: no choices inside the
// loop, the mirrored lanes blended in.
template <bool Fma>
KAVLOR_INLINE void BatchBody(std::uint32_t n, const OrderTerms& order, std::int64_t begin, double* x,
                             double* w, double* theta) {
    // Lanes l < below lie below the middle: their nodes are mirrored afterwards.
    double k[Lanes], thetaLo[Lanes];
    const int below = BatchNodeNumbers(n, begin, k);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l) {
        const HalfNode node = Expansion<Fma>(order, SeriesBesselZero<Fma>(k[l]), SeriesJ1Squared<Fma>(k[l]));
        x[l] = node.x;
        w[l] = node.weight;
        theta[l] = node.theta.hi;
        thetaLo[l] = node.theta.lo;
    }
    for (int l = 0; l < below; ++l) {
        x[l] = -x[l];
        theta[l] = Mirrored({theta[l], thetaLo[l]});
    }
}

} // namespace
} // namespace faithful
} // namespace kavlor::detail
