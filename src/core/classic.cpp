// The classic evaluation: double arithmetic, the platform's sin and cos, and
// x = cos(theta). Its rule layout and loops are rule_layout.hpp's.
#include "classic.hpp"

#include "classic_expansion.hpp"
#include "rule_layout.hpp"
#include "simd.hpp"
#include "tables.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kavlor::detail {
namespace {

// cos(HalfPi), correctly rounded: the x of the middle node of a tabulated odd
// order, stored rather than asked of the platform's cos.
constexpr double CosHalfPi = 6.123233995736766e-17;

struct Classic {
    using Terms = ClassicTerms;
    using Pair = QuadPair;
    static constexpr std::uint32_t FirstSeriesNode = detail::FirstSeriesNode;
    using Half = QuadPair;

    static Pair NaNPair() {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN};
    }

    static Terms TermsOfOrder(std::uint32_t n) { return classic::TermsOfOrder(n); }

    static Pair TabulatedPair(std::uint32_t n, std::uint32_t k) {
        if (IsMiddle(n, k)) {
            const double c = Cl[n];
            return {HalfPi, 2.0 / (c * c)};
        }
        const TabulatedEntry at = LookUpTabulated(n, k);
        const bool odd = n % 2 == 1;
        const double* T = (odd ? OddThetaZeros : EvenThetaZeros)[at.table];
        const double* W = (odd ? OddWeights : EvenWeights)[at.table];
        return {at.mirrored ? Pi - T[at.entry] : T[at.entry], W[at.entry]};
    }

    // Node k <= (n + 1) / 2 of an order above the tables.
    static Half ExpandedHalf(std::uint32_t, const Terms& order, std::uint32_t k, bool) {
        // JZ holds the first 20 zeros, J1 one value more.
        const double j = k <= std::size(JZ) ? JZ[k - 1] : classic::SeriesBesselZero(k);
        const double c = k <= std::size(J1) ? J1[k - 1] : classic::SeriesJ1Squared(k);
        const double alpha = j * order.v;
        Half half;
        classic::Expansion(order, j, c, alpha, std::sin(alpha), half.theta, half.weight);
        return half;
    }

    // The classic middle node of an expansion keeps the angle it computes.
    static void Centre(Half&) {}
    static void CentreElement(double&, double&) {}

    static Pair AsPair(const Half& half, bool mirrored) {
        return {mirrored ? Pi - half.theta : half.theta, half.weight};
    }

    static void StoreTabulated(std::uint32_t n, std::uint32_t k, double& x, double& w, double& theta) {
        const Pair pair = TabulatedPair(n, k);
        x = IsMiddle(n, k) ? CosHalfPi : std::cos(pair.theta);
        w = pair.weight;
        theta = pair.theta;
    }

    static void StoreExpanded(const Half& half, bool mirrored, double& x, double& w, double& theta) {
        theta = mirrored ? Pi - half.theta : half.theta;
        x = std::cos(theta);
        w = half.weight;
    }

    static void Batch(std::uint32_t n, const Terms& order, std::int64_t begin, double* x, double* w,
                      double* theta) {
        ChosenKernels().classicBatch(n, order, begin, x, w, theta);
    }
};

} // namespace

LegendreRule roots_legendre(Runner runner, std::uint32_t n) { return WholeRule<Classic>(runner, n, true); }

} // namespace kavlor::detail

namespace kavlor {

double QuadPair::x() const { return std::cos(theta); }

QuadPair GLPair(std::uint32_t n, std::uint32_t k) { return detail::PairOf<detail::Classic>(n, k); }

LegendreRule roots_legendre(std::uint32_t n) { return detail::roots_legendre(detail::Runner::Pool, n); }

void roots_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    if (begin > end || end > n)
        throw std::out_of_range("roots_legendre_slice: needs begin <= end <= n");
    detail::FillSlice<detail::Classic>(detail::Runner::Pool, n, begin, end, x, w, theta);
}

} // namespace kavlor
