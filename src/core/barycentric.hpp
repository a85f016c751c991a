// Barycentric weights of the faithful rules. Internal to the core.
//
// Interpolation at the nodes x_k of a rule by the barycentric formula needs
// lambda_k proportional to 1 / prod_{j != k} (x_k - x_j). For the Gauss-type
// rules they follow from the angle and the weight of each node, up to one
// factor common to the rule (element k counted by increasing x, from 0):
//   Gauss-Legendre  (-1)^k sin(theta_k) sqrt(w_k)
//   Gauss-Lobatto   (-1)^k sqrt(w_k)
//   Gauss-Radau     (-1)^k sqrt((1 - x_k) w_k), x = -1 fixed
//                   (-1)^k sqrt((1 + x_k) w_k), x = +1 fixed.
// Every factor is taken from the half angle theta/2 in [0, pi/2], in
// double-double: sin theta = 2 sin(theta/2) cos(theta/2), 1 - x =
// 2 sin^2(theta/2) and 1 + x = 2 cos^2(theta/2), each with its full relative
// accuracy even where x rounds to -1 or +1. The square lambda^2 is formed in
// double-double from the weight (within half an ulp) and its square root
// rounded once, so lambda lies within 1 ulp (relative) of its exact value:
// half an ulp of w, halved by the square root, and the one rounding.
#pragma once

#include "double_double.hpp"
#include "rule_layout.hpp"
#include "sincos.hpp"

#include <cmath>
#include <cstdint>

namespace kavlor::detail {

// A node's angle, in double-double, and its weight.
struct AngleAndWeight {
    dd::DoubleDouble theta;
    double weight;
};

// Which factor multiplies the weight in lambda^2.
enum class BarycentricFactor { SineSquared, One, OneMinusX, OnePlusX };

namespace {

// sqrt(a) rounded to double: one Newton correction of sqrt(a.hi).
KAVLOR_INLINE double SquareRoot(dd::DoubleDouble a) {
    const double q = std::sqrt(a.hi);
    const dd::DoubleDouble p = dd::TwoProduct<false>(q, q);
    return q + (((a.hi - p.hi) - p.lo) + a.lo) / (2.0 * q);
}

KAVLOR_INLINE double BarycentricWeight(BarycentricFactor factor, AngleAndWeight node, bool negative) {
    using dd::DoubleDouble;
    double value;
    if (factor == BarycentricFactor::One) {
        value = std::sqrt(node.weight);
    } else {
        const faithful::SinCosPair half = faithful::SinCos<false>({0.5 * node.theta.hi, 0.5 * node.theta.lo});
        DoubleDouble square;
        if (factor == BarycentricFactor::SineSquared) {
            const DoubleDouble sine = dd::Multiply<false>(half.sin, half.cos); // sin(theta) / 2
            square = dd::Multiply<false>(dd::Multiply<false>(sine, sine), 4.0 * node.weight);
        } else {
            const DoubleDouble& part = factor == BarycentricFactor::OneMinusX ? half.sin : half.cos;
            square = dd::Multiply<false>(dd::Multiply<false>(part, part), 2.0 * node.weight);
        }
        value = SquareRoot(square);
    }
    return negative ? -value : value;
}

// The angle and weight of node k of the n-point rule in O(1), as PairOf finds
// the pair; the policy turns its tables' entry or its Half into the angle.
template <class P> AngleAndWeight AngleAndWeightOf(std::uint32_t n, std::uint32_t k) {
    if (n <= LargestTabulated)
        return P::TabulatedAngle(n, k);
    const bool mirrored = PastMiddle(n, k);
    return P::AngleOfHalf(ExpandedHalfOf<P>(n, k, mirrored), mirrored);
}

// The barycentric weights of elements begin <= i < end into lambda[i - begin],
// element 0 positive, in parallel; the bits do not depend on the threads.
template <class P>
void FillBarycentric(Runner runner, std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda) {
    const auto count = static_cast<std::int64_t>(end - begin);
    ForEachRange(runner, (count + Lanes - 1) / Lanes, count < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t last = std::min(lastBlock * Lanes, count);
                     for (std::int64_t l = firstBlock * Lanes; l < last; ++l) {
                         const std::uint64_t i = begin + l;
                         const AngleAndWeight node =
                             AngleAndWeightOf<P>(n, static_cast<std::uint32_t>(n - i));
                         lambda[l] = BarycentricWeight(P::Barycentric, node, i % 2 == 1);
                     }
                 });
}

} // namespace
} // namespace kavlor::detail
