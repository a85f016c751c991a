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

// N0(alpha): the smallest order served by the expansions, measured (every
// node of every order from it within 0.05 ulp before rounding, with margin).
inline std::uint32_t LaguerreSmallestExpandedOrder(double alpha) {
    if (!LaguerreBesselDataAvailable(alpha))
        return std::numeric_limits<std::uint32_t>::max();
    const double a = alpha < 0.0 ? -alpha : alpha;
    return static_cast<std::uint32_t>(40.0 + 1.5 * a);
}

// What a rule needs of its order and alpha: the recurrence's normaliser below
// N0, the expansions' terms (shared, immutable) from it.
struct LaguerreTerms {
    recurrence::LaguerreRecurrenceRule<false> recurrence;
    std::shared_ptr<const LaguerreExpansionTerms> expansion;

    LaguerreTerms(std::uint32_t n, double alpha, bool withZeros = true)
        : recurrence(n < LaguerreSmallestExpandedOrder(alpha) ? n : 1, alpha),
          expansion(n < LaguerreSmallestExpandedOrder(alpha)
                        ? nullptr
                        : std::make_shared<const LaguerreExpansionTerms>(
                              MakeLaguerreExpansionTerms(n, alpha, withZeros))) {}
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
    // The same for one node: the Bessel zero it may need is computed alone.
    LaguerreTerms TermsOfNode(std::uint32_t n) const { return LaguerreTerms(n, alpha, false); }

    // Node k of the n-point rule, 1 <= k <= n, by increasing x.
    static WeightedNode Node(const LaguerreTerms& terms, std::uint32_t k) {
        if (terms.expansion == nullptr) {
            const recurrence::RecurrenceNode node = terms.recurrence.Node(k);
            return {node.x.hi, node.weight, node.scaledWeight, node.logWeight};
        }
        constexpr bool Fma = false;
        const LaguerreExpandedNode e = LaguerreExpandedNodeOf(*terms.expansion, k);
        // ln w = ln(scaled) + alpha ln x - x; w = e^(ln w) rounded once.
        const dd::DoubleDouble logX = dd::Log<Fma>(e.x);
        const dd::DoubleDouble logWeight = dd::Add(
            dd::Add(dd::Log<Fma>(e.scaled), dd::Multiply<Fma>(logX, terms.expansion->alpha)), dd::Negative(e.x));
        return {e.x.hi, dd::ExpToDouble<Fma>(logWeight), e.scaled.hi, logWeight.hi};
    }

    // Elements begin <= i < begin + count (node i + 1) into x[i - begin] and,
    // of the family's weight form, w[i - begin].
    void FillBlock(std::uint32_t, const LaguerreTerms& terms, std::int64_t begin, int count, double* x,
                   double* w) const {
        for (int l = 0; l < count; ++l) {
            const WeightedNode node = Node(terms, static_cast<std::uint32_t>(begin + l + 1));
            x[l] = node.x;
            w[l] = WeightOfForm(node, weights);
        }
    }
};

} // namespace kavlor::detail
