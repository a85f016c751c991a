// The generalised Gauss-Laguerre rules by the faithful evaluation: x, w, the
// scaled weight w e^x x^-alpha and ln w each within a little over half an ulp,
// the same bits on every machine. The public functions over the descriptor of
// gauss_laguerre.hpp and the shared loops of rule_layout.hpp.
#include <kavlor/kavlor.hpp>

#include "gauss_laguerre.hpp"
#include "rule_layout.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kavlor {

namespace {

// The family, after checking alpha (the order's range checks are the layout's).
detail::GaussLaguerre CheckedFamily(const char* name, double alpha, WeightForm weights) {
    if (!detail::GaussLaguerre::ValidAlpha(alpha))
        throw std::invalid_argument(std::string(name) + ": needs a finite alpha > -1");
    return detail::GaussLaguerre{alpha, weights};
}

} // namespace

WeightedNode GaussLaguerreNode(std::uint32_t n, std::uint32_t k, double alpha) {
    const detail::GaussLaguerre family{alpha};
    if (!detail::GaussLaguerre::ValidAlpha(alpha) || !detail::InRule(family, n, k)) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN, NaN};
    }
    return detail::GaussLaguerre::Node(family.TermsOfNode(n), k);
}

void gauss_laguerre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double alpha, WeightForm weights) {
    detail::CheckedSlice(CheckedFamily("gauss_laguerre_slice", alpha, weights), "gauss_laguerre_slice", n,
                         begin, end, x, w, nullptr);
}

Rule gauss_laguerre(std::uint32_t n, double alpha, WeightForm weights) {
    return detail::CheckedWholeRule(CheckedFamily("gauss_laguerre", alpha, weights), "gauss_laguerre", n);
}

} // namespace kavlor
