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
#include "faithful_expansion.hpp"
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

namespace {

// sqrt(a) rounded to double: one Newton correction of sqrt(a.hi).
KAVLOR_INLINE double SquareRoot(dd::DoubleDouble a) {
    const double q = std::sqrt(a.hi);
    const dd::DoubleDouble p = dd::TwoProduct<false>(q, q);
    return q + (((a.hi - p.hi) - p.lo) + a.lo) / (2.0 * q);
}

KAVLOR_INLINE double BarycentricWeight(BarycentricScale scale, AngleAndWeight node, bool negative) {
    using dd::DoubleDouble;
    double value;
    if (!scale.oneMinusX && !scale.onePlusX) {
        value = std::sqrt(node.weight);
    } else {
        const faithful::SinCosPair half = faithful::SinCos<false>({0.5 * node.theta.hi, 0.5 * node.theta.lo});
        DoubleDouble square;
        if (scale.oneMinusX && scale.onePlusX) {
            const DoubleDouble sine = dd::Multiply<false>(half.sin, half.cos); // sin(theta) / 2
            square = dd::Multiply<false>(dd::Multiply<false>(sine, sine), 4.0 * node.weight);
        } else {
            const DoubleDouble& part = scale.oneMinusX ? half.sin : half.cos;
            square = dd::Multiply<false>(dd::Multiply<false>(part, part), 2.0 * node.weight);
        }
        value = SquareRoot(square);
    }
    return negative ? -value : value;
}

// The scale of the rule as it is: a swapped rule's (1 - x) is the described (1 + x).
template <class F> BarycentricScale ScaleOf(const F& family) {
    if (family.swapped)
        return {F::barycentric.onePlusX, F::barycentric.oneMinusX};
    return F::barycentric;
}

// The barycentric weights of elements begin <= i < end into lambda[i - begin],
// element 0 positive, in parallel; the bits do not depend on the threads.
// Each node in O(1), as the single pair finds it.
template <class F>
void FillBarycentric(Runner runner, const F& family, std::uint32_t n, std::uint64_t begin, std::uint64_t end,
                     double* lambda) {
    const BarycentricScale scale = ScaleOf(family);
    const auto count = static_cast<std::int64_t>(end - begin);
    ForEachRange(runner, (count + Lanes - 1) / Lanes, count < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t last = std::min(lastBlock * Lanes, count);
                     for (std::int64_t l = firstBlock * Lanes; l < last; ++l) {
                         const std::uint64_t i = begin + l;
                         const auto node = NodeOf(family, n, static_cast<std::uint32_t>(n - i));
                         const AngleAndWeight angle = {FaithfulEvaluation::AngleOf(node), node.node.weight};
                         lambda[l] = BarycentricWeight(scale, angle, i % 2 == 1);
                     }
                 });
}

// The barycentric weights as the public functions give them: range checked first.
template <class F>
void CheckedBarycentric(const F& family, const char* name, std::uint32_t n, std::uint64_t begin,
                        std::uint64_t end, double* lambda) {
    CheckRange(family, name, n, begin, end);
    FillBarycentric(Runner::Pool, family, n, begin, end, lambda);
}

} // namespace
} // namespace kavlor::detail
