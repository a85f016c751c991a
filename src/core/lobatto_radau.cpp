// Gauss-Lobatto and Gauss-Radau rules by the faithful evaluation: node, angle
// and weight each within a little over half an ulp, the fixed ends exact, the
// same bits on every machine. Orders up to 100 are read from correctly rounded
// tables; above, each free node comes from the expansion of its nearer end
// (lobatto_radau_expansion.hpp). Their rule layout and loops are
// rule_layout.hpp's, as for Gauss-Legendre.
//
// Node numbering (the machinery's): k = 1..n by increasing angle, element i of
// a whole rule or slice being node n - i. A Lobatto rule is symmetric, node
// n + 1 - k mirroring node k, and its middle node of an odd order is x = 0. A
// Radau rule is not: with x = -1 fixed, node k < n lies near x = +1 while
// 2k <= n and is zero k from that end, otherwise zero n - k from x = -1 (zero
// 0 being the fixed node n itself). Its mirror image with x = +1 fixed has at
// node k the mirror of node n + 1 - k of the rule with x = -1 fixed.
#include <kavlor/kavlor.hpp>

#include "barycentric.hpp"
#include "lobatto_radau_expansion.hpp"
#include "rule_layout.hpp"
#include "simd.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kavlor::detail {
namespace {

using lobatto_radau::OrderOneNode;
using lobatto_radau::OrderZeroNode;

// A node computed from one end: `far` when that end is x = -1, so that its
// angle is pi - theta and its node -x.
struct SidedNode {
    faithful::HalfNode node;
    bool far;
};

constexpr FaithfulPair NaNPair() {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    return {NaN, NaN, NaN};
}

FaithfulPair AsPairOf(const SidedNode& half) {
    if (half.far)
        return {faithful::Mirrored(half.node.theta), half.node.weight, -half.node.x};
    return {half.node.theta.hi, half.node.weight, half.node.x};
}

// The fixed end seen from itself: angle 0, node 1; `far` makes it x = -1, pi.
SidedNode FixedEnd(double weight, bool far) { return {{{0.0, 0.0}, 1.0, weight}, far}; }

// What the policies share; Family supplies TermsOfOrder, TabulatedPair,
// ExpandedHalf, Centre, CentreElement and Batch.
template <class Family> struct FixedEndsPolicy {
    using Terms = FaithfulTerms;
    using Pair = FaithfulPair;
    using Half = SidedNode;
    // Batch needs the zeros from both ends at FirstSeriesNumber or later; a
    // zero's number from its end is at least the machinery's node number less one.
    static constexpr std::uint32_t FirstSeriesNode = lobatto_radau::FirstSeriesNumber + 1;

    static Pair NaNPair() { return detail::NaNPair(); }
    static AngleAndWeight AngleOfHalf(const Half& half, bool) {
        if (half.far)
            return {dd::Add(faithful::PiHiLo, faithful::Negated(half.node.theta)), half.node.weight};
        return {half.node.theta, half.node.weight};
    }
    static Pair AsPair(const Half& half, bool) { return AsPairOf(half); }
    static void StoreTabulated(std::uint32_t n, std::uint32_t k, double& x, double& w, double& theta) {
        const Pair pair = Family::TabulatedPair(n, k);
        x = pair.x, w = pair.weight, theta = pair.theta;
    }
    static void StoreExpanded(const Half& half, bool, double& x, double& w, double& theta) {
        const Pair pair = AsPairOf(half);
        x = pair.x, w = pair.weight, theta = pair.theta;
    }
};

struct Lobatto : FixedEndsPolicy<Lobatto> {
    static Terms TermsOfOrder(std::uint32_t n) { return lobatto_radau::TermsOfRho(n - 0.5); }
    static double EndWeight(std::uint32_t n) { return lobatto_radau::EndWeight(n, n - 1.0); }

    static Pair TabulatedPair(std::uint32_t n, std::uint32_t k) {
        using namespace lobatto_radau;
        if (n < 2)
            return NaNPair();
        if (k == 1 || k == n)
            return AsPairOf(FixedEnd(EndWeight(n), k == n));
        if (IsMiddle(n, k))
            return {HalfPi, LobattoMiddleW[n], 0.0};
        const std::uint32_t e = LobattoFirst[n] + (PastMiddle(n, k) ? n + 1 - k : k) - 2;
        if (PastMiddle(n, k))
            return {faithful::Mirrored({LobattoTheta[e], LobattoThetaLo[e]}), LobattoW[e], -LobattoX[e]};
        return {LobattoTheta[e], LobattoW[e], LobattoX[e]};
    }

    static constexpr BarycentricFactor Barycentric = BarycentricFactor::One;
    // Only the weight counts for the barycentric weights of Lobatto.
    static AngleAndWeight TabulatedAngle(std::uint32_t n, std::uint32_t k) {
        return {{0.0, 0.0}, TabulatedPair(n, k).weight};
    }

    // Node k <= (n + 1) / 2 is zero k - 1 of P^(1,1)_{n-2} from x = +1; its
    // mirror the same zero from x = -1.
    static Half ExpandedHalf(std::uint32_t n, const Terms& order, std::uint32_t k, bool mirrored) {
        if (k == 1)
            return FixedEnd(EndWeight(n), mirrored);
        return {OrderOneNode<lobatto_radau::LobattoFit>(order, k - 1), mirrored};
    }

    // The middle of an odd order lies on the axis of symmetry: x = 0 exactly.
    static void Centre(Half& half) {
        half.node.theta = {HalfPi, 0.0};
        half.node.x = 0.0;
    }
    static void CentreElement(double& x, double& theta) {
        x = 0.0;
        theta = HalfPi;
    }

    static void Batch(std::uint32_t n, const Terms& order, std::int64_t begin, double* x, double* w,
                      double* theta) {
        ChosenKernels().lobattoBatch(n, order, begin, x, w, theta);
    }
};

// Gauss-Radau with x = -1 fixed, or with x = +1 fixed (its mirror image).
template <bool PlusFixed> struct Radau : FixedEndsPolicy<Radau<PlusFixed>> {
    using Base = FixedEndsPolicy<Radau<PlusFixed>>;
    using typename Base::Half;
    using typename Base::Pair;
    using typename Base::Terms;

    static Terms TermsOfOrder(std::uint32_t n) { return lobatto_radau::TermsOfRho(n); }
    static double EndWeight(std::uint32_t n) { return lobatto_radau::EndWeight(n, n); }

    static Pair TabulatedPair(std::uint32_t n, std::uint32_t k) {
        using namespace lobatto_radau;
        // Node q of the rule with x = -1 fixed.
        const std::uint32_t q = PlusFixed ? n + 1 - k : k;
        if (q == n)
            return AsPairOf(FixedEnd(EndWeight(n), !PlusFixed));
        const std::uint32_t e = RadauFirst[n] + q - 1;
        if (PlusFixed)
            return {faithful::Mirrored({RadauTheta[e], RadauThetaLo[e]}), RadauW[e], -RadauX[e]};
        return {RadauTheta[e], RadauW[e], RadauX[e]};
    }

    static constexpr BarycentricFactor Barycentric =
        PlusFixed ? BarycentricFactor::OnePlusX : BarycentricFactor::OneMinusX;
    static AngleAndWeight TabulatedAngle(std::uint32_t n, std::uint32_t k) {
        using namespace lobatto_radau;
        const std::uint32_t q = PlusFixed ? n + 1 - k : k;
        if (q == n)
            return {PlusFixed ? dd::DoubleDouble{0.0, 0.0} : faithful::PiHiLo, EndWeight(n)};
        const std::uint32_t e = RadauFirst[n] + q - 1;
        const dd::DoubleDouble theta = {RadauTheta[e], RadauThetaLo[e]};
        return {PlusFixed ? dd::Add(faithful::PiHiLo, faithful::Negated(theta)) : theta, RadauW[e]};
    }

    static Half ExpandedHalf(std::uint32_t n, const Terms& order, std::uint32_t k, bool mirrored) {
        using namespace lobatto_radau;
        const std::uint32_t node = mirrored ? n + 1 - k : k;
        const std::uint32_t q = PlusFixed ? n + 1 - node : node;
        // Node q is zero q from x = +1 up to the middle, else zero n - q from x = -1.
        const bool fromMinus = 2 * static_cast<std::uint64_t>(q) > n;
        const bool far = fromMinus != PlusFixed;
        if (q == n)
            return FixedEnd(EndWeight(n), far);
        if (fromMinus)
            return {OrderOneNode<RadauMinusFit>(order, n - q), far};
        return {OrderZeroNode<RadauPlusFit>(order, q), far};
    }

    // No node of a Radau rule lies on an axis of symmetry.
    static void Centre(Half&) {}
    static void CentreElement(double&, double&) {}

    static void Batch(std::uint32_t n, const Terms& order, std::int64_t begin, double* x, double* w,
                      double* theta) {
        ChosenKernels().radauBatch(n, PlusFixed, order, begin, x, w, theta);
    }
};

template <class P>
void CheckedFill(const char* name, std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x,
                 double* w, double* theta) {
    if (begin > end || end > n)
        throw std::out_of_range(std::string(name) + ": needs begin <= end <= n");
    FillSlice<P>(Runner::Pool, n, begin, end, x, w, theta);
}

} // namespace
} // namespace kavlor::detail

namespace kavlor {

using detail::Lobatto;
using detail::Radau;

FaithfulPair GaussLobattoNode(std::uint32_t n, std::uint32_t k) {
    return n < 2 ? detail::NaNPair() : detail::PairOf<Lobatto>(n, k);
}

FaithfulPair GaussRadauNode(std::uint32_t n, std::uint32_t k, RadauEnd fixed) {
    return fixed == RadauEnd::Minus ? detail::PairOf<Radau<false>>(n, k) : detail::PairOf<Radau<true>>(n, k);
}

LegendreRule gauss_lobatto(std::uint32_t n) {
    if (n < 2)
        throw std::out_of_range("gauss_lobatto: needs n >= 2");
    return detail::WholeRule<Lobatto>(detail::Runner::Pool, n, false);
}

LegendreRule gauss_radau(std::uint32_t n, RadauEnd fixed) {
    if (n < 1)
        throw std::out_of_range("gauss_radau: needs n >= 1");
    return fixed == RadauEnd::Minus ? detail::WholeRule<Radau<false>>(detail::Runner::Pool, n, false)
                                    : detail::WholeRule<Radau<true>>(detail::Runner::Pool, n, false);
}

void gauss_lobatto_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         double* theta) {
    if (n < 2)
        throw std::out_of_range("gauss_lobatto_slice: needs n >= 2");
    detail::CheckedFill<Lobatto>("gauss_lobatto_slice", n, begin, end, x, w, theta);
}

void gauss_radau_slice(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end, double* x,
                       double* w, double* theta) {
    if (n < 1)
        throw std::out_of_range("gauss_radau_slice: needs n >= 1");
    if (fixed == RadauEnd::Minus)
        detail::CheckedFill<Radau<false>>("gauss_radau_slice", n, begin, end, x, w, theta);
    else
        detail::CheckedFill<Radau<true>>("gauss_radau_slice", n, begin, end, x, w, theta);
}

void gauss_lobatto_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda) {
    if (n < 2 || begin > end || end > n)
        throw std::out_of_range("gauss_lobatto_barycentric: needs n >= 2 and begin <= end <= n");
    detail::FillBarycentric<Lobatto>(detail::Runner::Pool, n, begin, end, lambda);
}

void gauss_radau_barycentric(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end,
                             double* lambda) {
    if (n < 1 || begin > end || end > n)
        throw std::out_of_range("gauss_radau_barycentric: needs n >= 1 and begin <= end <= n");
    if (fixed == RadauEnd::Minus)
        detail::FillBarycentric<Radau<false>>(detail::Runner::Pool, n, begin, end, lambda);
    else
        detail::FillBarycentric<Radau<true>>(detail::Runner::Pool, n, begin, end, lambda);
}

} // namespace kavlor
