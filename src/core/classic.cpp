// The classic evaluation of the Gauss-Legendre rules: double arithmetic, the
// platform's sin and cos, and x = cos(theta). The family is
// classic_expansion.hpp's descriptor; its layout and loops are rule_layout.hpp's.
#include "classic.hpp"

#include "classic_expansion.hpp"
#include "rule_layout.hpp"
#include "tables.hpp"

#include <cmath>
#include <cstdint>

namespace kavlor::detail {

// Inlined: only this file reads the tables, and a single pair of a small order is
// a lookup whose cost is mostly that of a call.
KAVLOR_INLINE Sided<QuadPair> ClassicLegendre::TabulatedNode(std::uint32_t n, std::uint32_t k) const {
    if (IsMiddle(n, k)) {
        const double c = Cl[n];
        return {{HalfPi, 2.0 / (c * c)}, false};
    }
    const TabulatedEntry at = LookUpTabulated(n, k);
    const bool odd = n % 2 == 1;
    const double* T = (odd ? OddThetaZeros : EvenThetaZeros)[at.table];
    const double* W = (odd ? OddWeights : EvenWeights)[at.table];
    return {{T[at.entry], W[at.entry]}, at.mirrored};
}

Rule roots_legendre(Runner runner, std::uint32_t n) { return WholeRule(runner, ClassicLegendre{}, n, true); }

} // namespace kavlor::detail

namespace kavlor {

double QuadPair::x() const { return std::cos(theta); }

QuadPair GLPair(std::uint32_t n, std::uint32_t k) { return detail::PairOf(detail::ClassicLegendre{}, n, k); }

Rule roots_legendre(std::uint32_t n) { return detail::roots_legendre(detail::Runner::Pool, n); }

void roots_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    detail::CheckedSlice(detail::ClassicLegendre{}, "roots_legendre_slice", n, begin, end, x, w, theta);
}

} // namespace kavlor
