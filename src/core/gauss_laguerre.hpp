// The generalised Gauss-Laguerre family of the faithful evaluation (weight
// x^alpha e^-x on [0, inf), alpha > -1 at run time): its descriptor
// (rule_layout.hpp), a family that fills its own blocks. Internal to the core.
//
// Every node comes from Newton's method on the three-term recurrence in
// double-double (recurrence_nodes.hpp), a few passes of n steps a node, so
// orders are limited to largestOrder until the expansions for large orders
// take over.
#pragma once

#include <kavlor/kavlor.hpp>

#include "recurrence_nodes.hpp"
#include "rule_layout.hpp"

#include <cstdint>
#include <limits>

namespace kavlor::detail {

// What a rule needs of its order and alpha: the recurrence's normaliser.
using LaguerreTerms = recurrence::LaguerreRecurrenceRule<false>;

struct LaguerreEvaluation {
    using Terms = LaguerreTerms;
    static constexpr bool fillsOwnElements = true;
};

struct GaussLaguerre {
    using Evaluation = LaguerreEvaluation;
    static constexpr std::uint32_t smallestOrder = 1;
    static constexpr std::uint32_t largestOrder = 10000;

    double alpha;
    WeightForm weights = WeightForm::Plain;

    // Whether alpha > -1 (and finite), the rule's domain.
    static bool ValidAlpha(double alpha) {
        return alpha > -1.0 && alpha < std::numeric_limits<double>::infinity();
    }

    LaguerreTerms TermsOfOrder(std::uint32_t n) const { return LaguerreTerms(n, alpha); }

    // Node k of the n-point rule, 1 <= k <= n, by increasing x.
    static WeightedNode Node(const LaguerreTerms& terms, std::uint32_t k) {
        const recurrence::RecurrenceNode node = terms.Node(k);
        return {node.x.hi, node.weight, node.scaledWeight, node.logWeight};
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
