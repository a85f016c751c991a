// The generalised Gauss-Laguerre rules by the faithful evaluation: x, w, the
// scaled weight w e^x x^-alpha and ln w each within a little over half an ulp,
// the same bits on every machine. The public functions over the descriptor of
// gauss_laguerre.hpp and the shared loops of rule_layout.hpp.
#include <kavlor/kavlor.hpp>

#include "gauss_laguerre.hpp"
#include "rule_layout.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace kavlor {

namespace {

// The family, after checking alpha and the largest order at that alpha (the
// other range checks are the layout's).
detail::GaussLaguerre CheckedFamily(const char* name, std::uint32_t n, double alpha, WeightForm weights) {
    if (!detail::GaussLaguerre::ValidAlpha(alpha))
        throw std::invalid_argument(std::string(name) + ": needs a finite alpha > -1");
    if (n > GaussLaguerreLargestOrder(alpha))
        throw std::out_of_range(std::string(name) + ": needs n <= " +
                                std::to_string(GaussLaguerreLargestOrder(alpha)) + " where alpha > 200");
    return detail::GaussLaguerre{alpha, weights};
}

} // namespace

std::uint32_t GaussLaguerreLargestOrder(double alpha) {
    return alpha > detail::LaguerreLargestExpandedAlpha ? detail::LaguerreLargestRecurrenceOrder
                                                        : std::numeric_limits<std::uint32_t>::max();
}

WeightedNode GaussLaguerreNode(std::uint32_t n, std::uint32_t k, double alpha) {
    const detail::GaussLaguerre family{alpha};
    if (!detail::GaussLaguerre::ValidAlpha(alpha) || !detail::InRule(family, n, k) ||
        n > GaussLaguerreLargestOrder(alpha)) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN, NaN};
    }
    // The terms of the last order and alpha asked for on this thread, kept: computing them costs
    // some 50 us, a node about 1 us, and callers often ask for many nodes of one rule.
    thread_local std::uint32_t lastOrder = 0;
    thread_local std::uint64_t lastAlphaBits = 0;
    thread_local std::shared_ptr<const detail::LaguerreTerms> last;
    std::uint64_t alphaBits = 0;
    std::memcpy(&alphaBits, &alpha, sizeof alphaBits);
    if (last == nullptr || n != lastOrder || alphaBits != lastAlphaBits) {
        last = std::make_shared<const detail::LaguerreTerms>(family.TermsOfOrder(n));
        lastOrder = n;
        lastAlphaBits = alphaBits;
    }
    return detail::GaussLaguerre::Node(*last, k);
}

void gauss_laguerre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double alpha, WeightForm weights) {
    detail::CheckedSlice(CheckedFamily("gauss_laguerre_slice", n, alpha, weights), "gauss_laguerre_slice", n,
                         begin, end, x, w, nullptr);
}

Rule gauss_laguerre(std::uint32_t n, double alpha, WeightForm weights) {
    return detail::CheckedWholeRule(CheckedFamily("gauss_laguerre", n, alpha, weights), "gauss_laguerre", n);
}

} // namespace kavlor
