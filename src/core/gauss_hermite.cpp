// Placeholder until the expansion lands: every node by the recurrence.
#include <kavlor/kavlor.hpp>

#include "gauss_laguerre.hpp"
#include "recurrence_nodes.hpp"
#include "rule_layout.hpp"

#include <cmath>
#include <limits>

namespace kavlor::detail {
namespace {
struct GaussHermiteStub {
    static constexpr bool fillsOwnElements = true;
    static constexpr std::uint32_t smallestOrder = 1;
    bool probabilists;
    WeightForm weights;
    WeightedNode Node(std::uint32_t n, std::uint32_t k) const {
        const auto node = recurrence::HermiteRecurrenceRule<false>(n).Node(k);
        WeightedNode out{node.x.hi, node.weight, node.scaledWeight, node.logWeight};
        if (probabilists) {
            const double s = std::sqrt(2.0);
            out = {out.x * s, out.weight * s, out.scaled_weight * s, out.log_weight + 0.5 * std::log(2.0)};
        }
        return out;
    }
    void FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x, double* w) const {
        for (std::int64_t i = first; i < last; ++i) {
            const WeightedNode node = Node(n, static_cast<std::uint32_t>(i + 1));
            if (x != nullptr)
                x[i - first] = node.x;
            w[i - first] = WeightOfForm(node, weights);
        }
    }
};
} // namespace
} // namespace kavlor::detail

namespace kavlor {
WeightedNode GaussHermiteNode(std::uint32_t n, std::uint32_t k, bool probabilists) {
    if (n < 1 || k < 1 || k > n) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN, NaN};
    }
    return detail::GaussHermiteStub{probabilists, WeightForm::Plain}.Node(n, k);
}
void gauss_hermite_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         bool probabilists, WeightForm weights) {
    const detail::GaussHermiteStub family{probabilists, weights};
    detail::CheckRange(family, "gauss_hermite_slice", n, begin, end);
    detail::FillSlice(detail::Runner::Pool, family, n, begin, end, x, w, nullptr);
}
Rule gauss_hermite(std::uint32_t n, bool probabilists, WeightForm weights) {
    const detail::GaussHermiteStub family{probabilists, weights};
    detail::CheckRange(family, "gauss_hermite", n, 0, n);
    return detail::WholeRule(detail::Runner::Pool, family, n, false);
}
} // namespace kavlor
