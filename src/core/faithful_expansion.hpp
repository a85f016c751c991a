// The faithful evaluation, for every family: one node's expansion from an end
// of [-1, 1], the Bessel data of that end by table or series, the single
// pairs, the stores and the SIMD batch body. Internal to the core; the
// functions have internal linkage (numerics.hpp says why).
//
// Every family served here has nodes that are zeros of a Jacobi polynomial
// P^(a,b)_m: zero i counted from an end lies near the angle t = j v from that
// end, with j the i-th zero of the Bessel function J_a of that end's order a
// and v = 1/rho (rho = m + (a + b + 1)/2). So a node is its end, its number i
// from that end and the end's data: the Bessel order's zeros and squares
// (bessel.hpp) and the family's fitted corrections for that end. An end that
// is itself a node (Gauss-Lobatto, Gauss-Radau) is number 0, with its weight
// from the family.
#pragma once

#include "bessel.hpp"
#include "double_double.hpp"
#include "rule_layout.hpp"
#include "sincos.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

namespace kavlor::detail {

// v = 1/rho and 2 v in double-double, and v^2 for the corrections: once per order.
struct FaithfulTerms {
    dd::DoubleDouble v;
    dd::DoubleDouble twoV;
    double vSquared;
};

namespace faithful {

using dd::DoubleDouble;

// A node seen from its end: theta unrounded, for its mirror.
struct HalfNode {
    DoubleDouble theta;
    double x;
    double weight;
};

namespace {

constexpr DoubleDouble PiHiLo = {PiDD[0], PiDD[1]};
constexpr DoubleDouble TwoOverPiSquaredHiLo = {TwoOverPiSquaredDD[0], TwoOverPiSquaredDD[1]};
KAVLOR_INLINE DoubleDouble Negated(DoubleDouble a) { return {-a.hi, -a.lo}; }

// pi - theta, unrounded and rounded once.
KAVLOR_INLINE DoubleDouble MirroredAngle(DoubleDouble theta) { return dd::Add(PiHiLo, Negated(theta)); }
KAVLOR_INLINE double Mirrored(DoubleDouble theta) { return MirroredAngle(theta).hi; }

// v = 1/rho; rho is exact.
KAVLOR_INLINE FaithfulTerms TermsOfRho(double rho) {
    const DoubleDouble v = dd::Reciprocal<false>(rho);
    return {v, {2.0 * v.hi, 2.0 * v.lo}, v.hi * v.hi};
}

// The i-th zero of J_a past the tables: z = pi b in double-double, b = i + a/2
// - 1/4, plus McMahon's series in 1/z^2, which is below 3e-5 z.
template <bool Fma, class Bessel> KAVLOR_INLINE DoubleDouble SeriesZero(double i) {
    const DoubleDouble z = dd::Multiply<Fma>(PiHiLo, i + Bessel::shift);
    const double r = 1.0 / z.hi;
    return dd::Add(z, Horner(Bessel::zeroSeries, r * r) * r);
}

// J_{a+1}(j_{a,i})^2 past the tables: 2/(pi^2 b) in double-double plus the
// series in 1/b^2, which is below 1e-8 of it.
template <bool Fma, class Bessel> KAVLOR_INLINE DoubleDouble SeriesSquare(double i) {
    const DoubleDouble s = dd::Reciprocal<Fma>(i + Bessel::shift);
    const double s2 = s.hi * s.hi;
    return dd::Add(dd::Multiply<Fma>(TwoOverPiSquaredHiLo, s),
                   (Horner(Bessel::squareSeries, s2) * (s2 * s2)) * s.hi);
}

// One node from the Bessel zero j of its end and the Bessel square c of the
// weight, alpha = j v: theta = alpha + eps, x = cos theta, w = 2 v sin alpha /
// (c j (1 + h F)). The same for every family: only the data, v and Fit differ.
template <bool Fma, class Fit>
KAVLOR_INLINE HalfNode Expansion(const FaithfulTerms& order, DoubleDouble j, DoubleDouble c) {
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

// Zero i >= firstSeriesNumber from an end, for the SIMD lanes.
template <bool Fma, class E> KAVLOR_INLINE HalfNode SeriesNode(const FaithfulTerms& order, double i) {
    using Bessel = typename E::Bessel;
    return Expansion<Fma, typename E::Fit>(order, SeriesZero<Fma, Bessel>(i), SeriesSquare<Fma, Bessel>(i));
}

// Zero i >= 1 from an end, tables or series; Dekker's products give the bits
// of the fused ones of the SIMD kernels.
template <class E> HalfNode NodeFromEnd(const FaithfulTerms& order, std::uint32_t i) {
    using Bessel = typename E::Bessel;
    const DoubleDouble j = i <= std::size(Bessel::zeros)
                               ? DoubleDouble{Bessel::zeros[i - 1], Bessel::zerosLo[i - 1]}
                               : SeriesZero<false, Bessel>(i);
    const DoubleDouble c = i <= std::size(Bessel::squares)
                               ? DoubleDouble{Bessel::squares[i - 1], Bessel::squaresLo[i - 1]}
                               : SeriesSquare<false, Bessel>(i);
    return Expansion<false, typename E::Fit>(order, j, c);
}

// A fixed end seen from itself: angle 0, node 1.
KAVLOR_INLINE HalfNode FixedEndNode(double weight) { return {{0.0, 0.0}, 1.0, weight}; }

// Lane l of a batch: x, w, and theta as its double and what that leaves out,
// kept for the mirrored lanes' pi - theta.
KAVLOR_INLINE void StoreLane(const HalfNode& node, int l, double* x, double* w, double* theta,
                             double* thetaLo) {
    x[l] = node.x;
    w[l] = node.weight;
    theta[l] = node.theta.hi;
    thetaLo[l] = node.theta.lo;
}

// Turns lanes [0, count) into the nodes at the end x = -1: pi - theta rounded once, -x.
KAVLOR_INLINE void MirrorLanes(int count, double* x, double* theta, const double* thetaLo) {
    for (int l = 0; l < count; ++l) {
        x[l] = -x[l];
        theta[l] = Mirrored({theta[l], thetaLo[l]});
    }
}

// Elements begin <= i < begin + Lanes of an order above the tables, all of
// whose numbers from their ends are series numbers: element i is zero
// i + 1 - Minus::fixed from x = -1 (mirrored) while i < MinusShare, else zero
// n - i - Plus::fixed from x = +1. No choices inside the loops; when both ends
// are alike one loop serves every lane.
template <bool Fma, class Minus, class Plus>
KAVLOR_INLINE void BatchOfEnds(std::uint32_t n, const FaithfulTerms& order, std::int64_t begin, double* x,
                               double* w, double* theta) {
    double thetaLo[Lanes];
    if constexpr (std::is_same_v<Minus, Plus>) {
        double number[Lanes];
        const int split = LaneNumbers(n, {Minus::fixed, Plus::fixed}, begin, number);
#pragma omp simd
        for (int l = 0; l < Lanes; ++l)
            StoreLane(SeriesNode<Fma, Plus>(order, number[l]), l, x, w, theta, thetaLo);
        MirrorLanes(split, x, theta, thetaLo);
    } else {
        const std::int64_t share = MinusShare(n, {Minus::fixed, Plus::fixed});
        const int split = static_cast<int>(std::clamp<std::int64_t>(share - begin, 0, Lanes));
        const double first = static_cast<double>(begin);
        // Numbers below 2^32 are exact as doubles.
        const double minusOffset = Minus::fixed ? 0.0 : 1.0;
        const double plusLast = n - (Plus::fixed ? 1.0 : 0.0);
#pragma omp simd
        for (int l = 0; l < split; ++l)
            StoreLane(SeriesNode<Fma, Minus>(order, (first + l) + minusOffset), l, x, w, theta, thetaLo);
#pragma omp simd
        for (int l = split; l < Lanes; ++l)
            StoreLane(SeriesNode<Fma, Plus>(order, plusLast - (first + l)), l, x, w, theta, thetaLo);
        MirrorLanes(split, x, theta, thetaLo);
    }
}

} // namespace
} // namespace faithful

// The faithful evaluation's part of the rule layout (rule_layout.hpp): the
// same for every family.
struct FaithfulEvaluation {
    using Terms = FaithfulTerms;
    using Pair = FaithfulPair;
    using Half = faithful::HalfNode;

    static Pair NaNPair() {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN};
    }

    static Pair AsPair(const Sided<Half>& node) {
        if (node.mirrored)
            return {faithful::Mirrored(node.node.theta), node.node.weight, -node.node.x};
        return {node.node.theta.hi, node.node.weight, node.node.x};
    }
    static void Store(const Sided<Half>& node, double& x, double& w, double& theta) {
        const Pair pair = AsPair(node);
        x = pair.x, w = pair.weight, theta = pair.theta;
    }
    static void StoreTabulated(std::uint32_t, std::uint32_t, const Sided<Half>& node, double& x, double& w,
                               double& theta) {
        Store(node, x, w, theta);
    }

    // The angle of the node as it is, in double-double, for the barycentric weights.
    static dd::DoubleDouble AngleOf(const Sided<Half>& node) {
        return node.mirrored ? faithful::MirroredAngle(node.node.theta) : node.node.theta;
    }

    // The middle of an odd order of a symmetric rule lies on its axis: x = 0 exactly.
    static void Centre(Sided<Half>& node) {
        node.node.theta = {HalfPi, 0.0};
        node.node.x = 0.0;
    }
    static void CentreElement(double& x, double& theta) {
        x = 0.0;
        theta = HalfPi;
    }

    // The node `from` serves: its fixed end, or a zero from the data of that
    // end as described (the other one when the rule is swapped).
    template <class F>
    static Sided<Half> Expanded(const F& family, const Terms& order, std::uint32_t n, EndAndNumber from) {
        if constexpr (F::MinusEnd::fixed || F::PlusEnd::fixed)
            if (from.number == 0)
                return {faithful::FixedEndNode(family.EndWeight(n)), from.minus};
        if (from.minus != static_cast<bool>(family.swapped))
            return {faithful::NodeFromEnd<typename F::MinusEnd>(order, from.number), from.minus};
        return {faithful::NodeFromEnd<typename F::PlusEnd>(order, from.number), from.minus};
    }
};

namespace {

// The batch body of every faithful family (simd_kernels.cpp): its ends as the
// rule has them.
template <bool Fma, class F>
KAVLOR_INLINE void BatchBody(FaithfulEvaluation, const F& family, std::uint32_t n, const FaithfulTerms& order,
                             std::int64_t begin, double* x, double* w, double* theta) {
    using Minus = typename F::MinusEnd;
    using Plus = typename F::PlusEnd;
    if (family.swapped)
        faithful::BatchOfEnds<Fma, Plus, Minus>(n, order, begin, x, w, theta);
    else
        faithful::BatchOfEnds<Fma, Minus, Plus>(n, order, begin, x, w, theta);
}

} // namespace
} // namespace kavlor::detail
