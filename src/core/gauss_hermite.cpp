// The faithful Gauss-Hermite rules: the public functions over the descriptor
// of gauss_hermite.hpp and the shared loops of rule_layout.hpp.
#include <kavlor/kavlor.hpp>

#include "gauss_hermite.hpp"
#include "rule_layout.hpp"

#include <cstdint>
#include <limits>

namespace kavlor {

namespace {
constexpr detail::GaussHermite HermiteFamily(bool probabilists, WeightForm weights) {
    return detail::GaussHermite{probabilists, weights};
}
} // namespace

// Nodes count from 1 in ascending x: for n = 4, k = 1 is node 4 with x negated and the same
// weights.
WeightedNode GaussHermiteNode(std::uint32_t n, std::uint32_t k, bool probabilists) {
    const detail::GaussHermite family = HermiteFamily(probabilists, WeightForm::Plain);
    if (!detail::InRule(family, n, k)) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN, NaN};
    }
    // The three flags request the plain, scaled and log weights together; Node goes by them and
    // not by the family's form, so the Plain given above has no effect on the result.
    return family.Node(n, family.TermsOfOrder(n), k, true, true, true);
}

void gauss_hermite_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         bool probabilists, WeightForm weights) {
    // The last pointer is null because this family produces only x and w: its FillBlock takes no
    // third array.
    detail::CheckedSlice(HermiteFamily(probabilists, weights), "gauss_hermite_slice", n, begin, end, x, w,
                         nullptr);
}

Rule gauss_hermite(std::uint32_t n, bool probabilists, WeightForm weights) {
    return detail::CheckedWholeRule(HermiteFamily(probabilists, weights), "gauss_hermite", n);
}

} // namespace kavlor
