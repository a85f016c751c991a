// The generalised Gauss-Laguerre family of the faithful evaluation (weight
// x^alpha e^-x on [0, inf), alpha > -1 at run time): its descriptor
// (rule_layout.hpp), a family that fills its own blocks. Internal to the core.
//
// From the order N0(alpha) on (LaguerreSmallestExpandedOrder), every node
// comes in O(1) from the expansions of laguerre_expansion.hpp: the bulk, the
// Bessel-type one for the smallest zeros (which needs j_{alpha,k}, computed
// once per rule for k <= K_J(alpha)) and the Airy-type one for the largest.
// Below N0 each node comes from Newton's method on the three-term recurrence
// in double-double (recurrence_nodes.hpp), a few passes of n steps a node.
// N0 grows with alpha (see LaguerreSmallestExpandedOrder): for large alpha the
// slower recurrence serves orders up to about alpha. Every order up to
// 2^32 - 1 is served.
#pragma once

#include <kavlor/kavlor.hpp>

#include "dd_elementary.hpp"
#include "laguerre_expansion.hpp"
#include "recurrence_nodes.hpp"
#include "rule_layout.hpp"

#include <cstdint>
#include <limits>
#include <memory>

namespace kavlor::detail {

// N0(alpha): the smallest order served by the expansions, 20 + 2|alpha|,
// measured against the 40-digit references (every node of every order up to
// 300, within 0.53 ulp after rounding from: alpha = 0: 15, 1/2: 7, -1/2: 8,
// 5/2: 13, 50: 94, 199/2: between 151 and 200), with a margin. Below N0 the
// recurrence serves: O(n) a node, so O(alpha^2) a whole rule there for large
// alpha.
//
// The expansions are measured up to alpha = LaguerreLargestExpandedAlpha;
// above it they are not known to hold to half an ulp (and, near the largest
// nodes of alpha of some hundreds, Newton's method on the bulk's phase leaves
// its interval), so every node comes from the recurrence and the orders are
// those it serves in seconds, up to LaguerreLargestRecurrenceOrder.
constexpr double LaguerreLargestExpandedAlpha = 200.0;
constexpr std::uint32_t LaguerreLargestRecurrenceOrder = 10000;

inline std::uint32_t LaguerreSmallestExpandedOrder(double alpha) {
    if (alpha > LaguerreLargestExpandedAlpha)
        return std::numeric_limits<std::uint32_t>::max();
    const double a = alpha < 0.0 ? -alpha : alpha;
    return static_cast<std::uint32_t>(20.0 + 2.0 * a);
}

// What a rule needs of its order and alpha: the recurrence's normaliser below
// N0, the expansions' terms (shared, immutable) from it, made once per slice or
// rule. The Bessel zeros j_{alpha,k} of the K_J smallest nodes are not among
// them: each node of the Bessel-type region computes its own zero (O(alpha + k)
// in double-double, bessel_zeros.hpp), once per rule.
struct LaguerreTerms {
    recurrence::LaguerreRecurrenceRule<false> recurrence;
    std::shared_ptr<const LaguerreExpansionTerms> expansion;

    LaguerreTerms(std::uint32_t n, double alpha)
        : recurrence(n < LaguerreSmallestExpandedOrder(alpha) ? n : 1, alpha),
          expansion(n < LaguerreSmallestExpandedOrder(alpha) ? nullptr
                                                             : std::make_shared<const LaguerreExpansionTerms>(
                                                                   MakeLaguerreExpansionTerms(n, alpha))) {}
};

struct LaguerreEvaluation {
    using Terms = LaguerreTerms;
    static constexpr bool fillsOwnElements = true;
};

struct GaussLaguerre {
    using Evaluation = LaguerreEvaluation;
    static constexpr std::uint32_t smallestOrder = 1;

    double alpha;
    WeightForm weights = WeightForm::Plain;

    // Whether alpha > -1 (and finite), the rule's domain.
    static bool ValidAlpha(double alpha) {
        return alpha > -1.0 && alpha < std::numeric_limits<double>::infinity();
    }

    LaguerreTerms TermsOfOrder(std::uint32_t n) const { return LaguerreTerms(n, alpha); }

    // Node k of the n-point rule, 1 <= k <= n, by increasing x. Of the
    // weights, w costs an exponential (and a logarithm unless alpha = 0) and
    // ln w one or two logarithms: each is computed only when asked for (else
    // NaN) on the expansions' path.
    static WeightedNode Node(const LaguerreTerms& terms, std::uint32_t k, bool plain = true,
                             bool log = true) {
        if (terms.expansion == nullptr) {
            const recurrence::RecurrenceNode node = terms.recurrence.Node(k);
            return {node.x.hi, node.weight, node.scaledWeight, node.logWeight};
        }
        constexpr bool Fma = false;
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        const double alpha = terms.expansion->alpha;
        const LaguerreExpandedNode e = LaguerreExpandedNodeOf(*terms.expansion, k);
        WeightedNode node = {e.x.hi, NaN, e.scaled.hi, NaN};
        // ln w = ln(scaled) + alpha ln x - x, first in double (its guesses good to a few ulps):
        // where it lies below -750, w rounds to 0 (below half the smallest subnormal), and the
        // plain form needs no logarithm or exponential in double-double.
        const double guess = dd::LogGuess(e.scaled.hi) + alpha * dd::LogGuess(e.x.hi) - e.x.hi;
        const bool underflows = guess < -750.0;
        if (plain && underflows && !log) {
            node.weight = 0.0;
            return node;
        }
        dd::DoubleDouble power = dd::Negative(e.x); // ln x^alpha e^-x
        if (alpha != 0.0)
            power = dd::Add(dd::Multiply<Fma>(dd::Log<Fma>(e.x), alpha), power);
        if (log)
            node.log_weight = dd::Add(dd::Log<Fma>(e.scaled), power).hi;
        if (plain) {
            // w = scaled x^alpha e^-x rounded once
            if (underflows) {
                node.weight = 0.0;
            } else {
                const dd::ScaledDoubleDouble exponential = dd::Exp<Fma>(power);
                node.weight = dd::RoundToDouble(
                    {dd::Multiply<Fma>(e.scaled, exponential.mantissa), exponential.exponent});
            }
        }
        return node;
    }

    // Elements begin <= i < begin + count (node i + 1) into x[i - begin] and,
    // of the family's weight form, w[i - begin].
    void FillBlock(std::uint32_t, const LaguerreTerms& terms, std::int64_t begin, int count, double* x,
                   double* w) const {
        const bool plain = weights == WeightForm::Plain, log = weights == WeightForm::Log;
        for (int l = 0; l < count; ++l) {
            const WeightedNode node = Node(terms, static_cast<std::uint32_t>(begin + l + 1), plain, log);
            x[l] = node.x;
            w[l] = WeightOfForm(node, weights);
        }
    }
};

} // namespace kavlor::detail
