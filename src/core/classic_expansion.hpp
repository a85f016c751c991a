// The classic evaluation's expansion of one node, for the scalar code
// (classic.cpp) and the SIMD kernels (simd_kernels.cpp). Internal to the core;
// the functions have internal linkage (numerics.hpp says why).
//
// Node k of order n > 100 comes from an expansion around j, the k-th zero of
// J0, with alpha = j v and v = 1 / (n + 1/2). Every step is one rounded
// operation in the written order, so the bits depend only on the platform's
// sin. The steps are split around that one sin call so that a batch of nodes
// can run each part in SIMD lanes: IEEE operations give the same bits in a
// lane as in a scalar.
#pragma once

#include "bessel.hpp"
#include "numerics.hpp"
#include "rule_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace kavlor::detail {

// What the expansion needs of the order alone, computed once per order rather
// than once per node: v = 1 / (n + 1/2), v^2 and 2 v.
struct ClassicTerms {
    double v;
    double vSquared;
    double twoV;
};

namespace classic {

// The double nearest 2/pi^2, the leading term of J1(j_k)^2 in 1/a.
constexpr double TwoOverPiSquared = 0.20264236728467555;

// Corrections to the angle, polynomials in alpha^2, highest power first (fitted).
constexpr std::array<double, 7> AngleP1 = {
    -1.2905299627428051e-12, 2.4072468586433013e-10, -3.1314865463599204e-08, 2.7557316896206124e-06,
    -0.00014880952371390914, 0.004166666666651934,   -0.0416666666666663};
constexpr std::array<double, 7> AngleP2 = {
    2.20639421781871e-09,   -7.530367713737693e-08, 1.6196925945383627e-06, -2.53300326008232e-05,
    0.00028211688605756045, -0.002090222483878529,  0.008159722217729322};
constexpr std::array<double, 7> AngleP3 = {
    -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06, 4.184981003295046e-05,
    -0.0002513952932839659,  0.0012865419854284513, -0.004160121656202043};
// Corrections to the weight, polynomials in alpha^2, highest power first (fitted).
constexpr std::array<double, 10> WeightQ1 = {
    -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10, 1.037560669279168e-08,
    -4.639686475532213e-07,  1.4964459362502864e-05, -0.0003262786595944122, 0.004365079365075981,
    -0.0305555555555553,     0.08333333333333333};
constexpr std::array<double, 9> WeightQ2 = {
    3.631174121526548e-12,   7.676435450698932e-11,  -7.129128572336422e-09,
    2.1148388068594716e-07,  -3.818179186800454e-06, 4.659695306949684e-05,
    -0.00040729718561133575, 0.002689594356947297,   -0.011111111111121492};
constexpr std::array<double, 9> WeightQ3 = {
    2.018267912567033e-09,   -4.386471225202067e-08, 5.088983472886716e-07,
    -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
    -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848};

namespace {

KAVLOR_INLINE ClassicTerms TermsOfOrder(std::uint32_t n) {
    const double v = 1.0 / (static_cast<double>(n) + 0.5);
    return {v, v * v, 2.0 * v};
}

// The k-th zero of J0 from its series in 1/(pi (k - 1/4)), for k >= 21.
KAVLOR_INLINE double SeriesBesselZero(double k) {
    const double a = k - 0.25;
    const double z = Pi * a;
    const double r = 1.0 / z;
    const double r2 = r * r;
    return Horner(BesselJ0::zeroSeries, r2) * r + z;
}

// J1 squared at the k-th zero of J0, from its series in 1/(k - 1/4), for k >= 22.
KAVLOR_INLINE double SeriesJ1Squared(double k) {
    const double a = k - 0.25;
    const double s = 1.0 / a;
    const double s2 = s * s;
    const double S = Horner(BesselJ0::squareSeries, s2);
    return (S * (s2 * s2) + TwoOverPiSquared) * s;
}

// Angle and weight from the zero j, J1 squared c, alpha = j v and sigma = sin(alpha).
KAVLOR_INLINE void Expansion(const ClassicTerms& order, double j, double c, double alpha, double sigma,
                             double& theta, double& weight) {
    const double d = alpha * alpha;
    const double f = j / sigma;
    const double u = order.vSquared * f;
    const double g = c * f;
    const double h = u * u;
    const double t = u * alpha;

    const double E = Horner(AngleP1, d) + (Horner(AngleP3, d) * h + Horner(AngleP2, d)) * h;
    theta = (E * t + j) * order.v;

    const double F = Horner(WeightQ1, d) + (Horner(WeightQ3, d) * h + Horner(WeightQ2, d)) * h;
    weight = order.twoV / (F * (h * g) + g);
}

// Elements begin <= i < begin + Lanes of an order above the tables, all of
// whose nodes are series numbers, into x, w and theta: the angles and weights
// in SIMD lanes, then sin and cos from libm one lane at a time.
KAVLOR_INLINE void Batch(std::uint32_t n, const ClassicTerms& order, std::int64_t begin, double* x, double* w,
                         double* theta) {
    // Lanes l < below lie below the middle; their nodes are mirrored.
    double k[Lanes], j[Lanes], c[Lanes], alpha[Lanes], sigma[Lanes], angle[Lanes], weight[Lanes];
    const int below = LaneNumbers(n, {false, false}, begin, k);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l) {
        j[l] = SeriesBesselZero(k[l]);
        c[l] = SeriesJ1Squared(k[l]);
        alpha[l] = j[l] * order.v;
    }
    for (int l = 0; l < Lanes; ++l)
        sigma[l] = std::sin(alpha[l]);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l)
        Expansion(order, j[l], c[l], alpha[l], sigma[l], angle[l], weight[l]);
    for (int l = 0; l < below; ++l)
        angle[l] = Pi - angle[l];
    for (int l = 0; l < Lanes; ++l)
        x[l] = std::cos(angle[l]);
    std::copy(weight, weight + Lanes, w);
    std::copy(angle, angle + Lanes, theta);
}

// cos(HalfPi), correctly rounded: the x of the middle node of a tabulated odd
// order, stored rather than asked of the platform's cos.
constexpr double CosHalfPi = 6.123233995736766e-17;

} // namespace
} // namespace classic

// The classic evaluation's part of the rule layout (rule_layout.hpp): angles
// and weights in double, x = cos(theta) from libm.
struct ClassicEvaluation {
    using Terms = ClassicTerms;
    using Pair = QuadPair;
    using Half = QuadPair;

    static Pair NaNPair() {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN};
    }
    static Pair AsPair(const Sided<Half>& node) {
        return {node.mirrored ? Pi - node.node.theta : node.node.theta, node.node.weight};
    }
    static void Store(const Sided<Half>& node, double& x, double& w, double& theta) {
        theta = node.mirrored ? Pi - node.node.theta : node.node.theta;
        x = std::cos(theta);
        w = node.node.weight;
    }
    static void StoreTabulated(std::uint32_t n, std::uint32_t k, const Sided<Half>& node, double& x,
                               double& w, double& theta) {
        const Pair pair = AsPair(node);
        x = IsMiddle(n, k) ? classic::CosHalfPi : std::cos(pair.theta);
        w = pair.weight;
        theta = pair.theta;
    }
    // The classic middle node of an expansion keeps the angle it computes.
    static void Centre(Sided<Half>&) {}
    static void CentreElement(double&, double&) {}

    // Zero `from.number` of J0 from its end: tables for the first, then series.
    template <class F>
    static Sided<Half> Expanded(const F&, const Terms& order, std::uint32_t, EndAndNumber from) {
        const std::uint32_t k = from.number;
        const double j =
            k <= std::size(BesselJ0::zeros) ? BesselJ0::zeros[k - 1] : classic::SeriesBesselZero(k);
        const double c =
            k <= std::size(BesselJ0::squares) ? BesselJ0::squares[k - 1] : classic::SeriesJ1Squared(k);
        const double alpha = j * order.v;
        Half half;
        classic::Expansion(order, j, c, alpha, std::sin(alpha), half.theta, half.weight);
        return {half, from.minus};
    }
};

// The classic Gauss-Legendre family: both ends of Bessel order 0, free.
struct ClassicLegendre {
    using Evaluation = ClassicEvaluation;
    using MinusEnd = End<BesselJ0, void, false>;
    using PlusEnd = MinusEnd;
    static constexpr bool swapped = false;
    static constexpr bool symmetric = true;
    // The empty rule n = 0 included.
    static constexpr std::uint32_t smallestOrder = 0;
    static constexpr std::uint32_t largestTabulated = 100;

    ClassicTerms TermsOfOrder(std::uint32_t n) const { return classic::TermsOfOrder(n); }
    Sided<QuadPair> TabulatedNode(std::uint32_t n, std::uint32_t k) const;
};

namespace {

// The classic batch body (simd_kernels.cpp).
template <bool Fma>
KAVLOR_INLINE void BatchBody(ClassicEvaluation, const ClassicLegendre&, std::uint32_t n,
                             const ClassicTerms& order, std::int64_t begin, double* x, double* w,
                             double* theta) {
    classic::Batch(n, order, begin, x, w, theta);
}

} // namespace
} // namespace kavlor::detail
