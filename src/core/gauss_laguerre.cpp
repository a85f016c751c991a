// The generalised Gauss-Laguerre rule by the faithful evaluation: x, w, the
// scaled weight w e^x x^-alpha and ln w each within a little over half an ulp,
// the same bits on every machine. Nodes are numbered k = 1..n by increasing x,
// element i of a whole rule or slice being node i + 1.
//
// Every node comes from Newton's method on the three-term recurrence in
// double-double (recurrence_nodes.hpp), O(n) a node: orders up to
// GaussLaguerre::largestOrder.
#include <kavlor/kavlor.hpp>

#include "gauss_laguerre.hpp"
#include "recurrence_nodes.hpp"
#include "rule_layout.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace kavlor::detail {
namespace {

WeightedNode AsWeightedNode(const recurrence::RecurrenceNode& node) {
    return {node.x.hi, node.weight, node.scaledWeight, node.logWeight};
}

void CheckAlpha(const char* name, double alpha) {
    if (!GaussLaguerre::ValidAlpha(alpha))
        throw std::invalid_argument(std::string(name) + ": needs a finite alpha > -1");
}

void CheckOrder(const GaussLaguerre& family, const char* name, std::uint32_t n, std::uint64_t begin,
                std::uint64_t end) {
    CheckRange(family, name, n, begin, end);
    if (n > GaussLaguerre::largestOrder)
        throw std::out_of_range(std::string(name) +
                                ": needs n <= " + std::to_string(GaussLaguerre::largestOrder));
}

} // namespace

bool GaussLaguerre::ValidAlpha(double alpha) { return std::isfinite(alpha) && alpha > -1.0; }

WeightedNode GaussLaguerre::Node(std::uint32_t n, std::uint32_t k) const {
    if (!ValidAlpha(alpha) || !InRule(*this, n, k) || n > largestOrder) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN, NaN};
    }
    return AsWeightedNode(recurrence::LaguerreRecurrenceRule<false>(n, alpha).Node(k));
}

void GaussLaguerre::FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x,
                                 double* w) const {
    const recurrence::LaguerreRecurrenceRule<false> rule(n, alpha);
    for (std::int64_t i = first; i < last; ++i) {
        const WeightedNode node = AsWeightedNode(rule.Node(static_cast<std::uint32_t>(i + 1)));
        if (x != nullptr)
            x[i - first] = node.x;
        w[i - first] = WeightOfForm(node, weights);
    }
}

} // namespace kavlor::detail

namespace kavlor {

WeightedNode GaussLaguerreNode(std::uint32_t n, std::uint32_t k, double alpha) {
    return detail::GaussLaguerre{alpha, WeightForm::Plain}.Node(n, k);
}

void gauss_laguerre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double alpha, WeightForm weights) {
    detail::CheckAlpha("gauss_laguerre_slice", alpha);
    const detail::GaussLaguerre family{alpha, weights};
    detail::CheckOrder(family, "gauss_laguerre_slice", n, begin, end);
    detail::FillSlice(detail::Runner::Pool, family, n, begin, end, x, w, nullptr);
}

Rule gauss_laguerre(std::uint32_t n, double alpha, WeightForm weights) {
    detail::CheckAlpha("gauss_laguerre", alpha);
    const detail::GaussLaguerre family{alpha, weights};
    detail::CheckOrder(family, "gauss_laguerre", n, 0, n);
    return detail::WholeRule(detail::Runner::Pool, family, n, false);
}

} // namespace kavlor
