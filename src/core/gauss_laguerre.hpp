// The generalised Gauss-Laguerre family of the faithful evaluation (weight
// x^alpha e^-x on [0, inf), alpha > -1 at run time): its descriptor
// (rule_layout.hpp), a family that fills its own elements. Internal to the core.
#pragma once

#include <kavlor/kavlor.hpp>

#include <cstdint>

namespace kavlor::detail {

struct GaussLaguerre {
    static constexpr bool fillsOwnElements = true;
    static constexpr std::uint32_t smallestOrder = 1;
    // Each node is found by Newton's method on the three-term recurrence, a
    // few passes of n steps, so orders are limited to where that is quick.
    static constexpr std::uint32_t largestOrder = 10000;

    double alpha;
    WeightForm weights;

    // Whether alpha > -1 (and finite), the rule's domain.
    static bool ValidAlpha(double alpha);
    // Node k = 1..n by increasing x; NaNs outside the rule.
    WeightedNode Node(std::uint32_t n, std::uint32_t k) const;
    void FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x, double* w) const;
};

// The weight of the chosen form.
inline double WeightOfForm(const WeightedNode& node, WeightForm form) {
    switch (form) {
    case WeightForm::Scaled:
        return node.scaled_weight;
    case WeightForm::Log:
        return node.log_weight;
    default:
        return node.weight;
    }
}

} // namespace kavlor::detail
