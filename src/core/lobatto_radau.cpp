// Gauss-Lobatto and Gauss-Radau rules by the faithful evaluation: node, angle
// and weight each within a little over half an ulp, the fixed ends exact, the
// same bits on every machine. Orders up to 100 are read from correctly rounded
// tables; above, each free node comes from the expansion of its nearer end.
// The families are lobatto_radau.hpp's descriptors; their layout and loops
// are rule_layout.hpp's.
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
#include "lobatto_radau.hpp"
#include "lobatto_radau_tables.hpp"
#include "rule_layout.hpp"

#include <cstdint>

namespace kavlor::detail {

using namespace lobatto_radau;

KAVLOR_INLINE Sided<faithful::HalfNode> GaussLobatto::TabulatedNode(std::uint32_t n, std::uint32_t k) const {
    if (k == 1 || k == n)
        return {faithful::FixedEndNode(EndWeight(n)), k == n};
    if (IsMiddle(n, k))
        return {{{HalfPi, 0.0}, 0.0, LobattoMiddleW[n]}, false};
    // The tables hold nodes 2..n/2 of each order.
    const std::uint32_t e = LobattoFirst[n] + NearHalfNode(n, k) - 2;
    return {{{LobattoTheta[e], LobattoThetaLo[e]}, LobattoX[e], LobattoW[e]}, PastMiddle(n, k)};
}

KAVLOR_INLINE Sided<faithful::HalfNode> GaussRadau::TabulatedNode(std::uint32_t n, std::uint32_t k) const {
    if (k == n)
        return {faithful::FixedEndNode(EndWeight(n)), true};
    // The tables hold the free nodes 1..n-1 of each order.
    const std::uint32_t e = RadauFirst[n] + k - 1;
    return {{{RadauTheta[e], RadauThetaLo[e]}, RadauX[e], RadauW[e]}, false};
}

} // namespace kavlor::detail

namespace kavlor {

using detail::GaussLobatto;
using detail::GaussRadau;

namespace {
constexpr GaussLobatto Lobatto;
} // namespace

FaithfulPair GaussLobattoNode(std::uint32_t n, std::uint32_t k) { return detail::PairOf(Lobatto, n, k); }

FaithfulPair GaussRadauNode(std::uint32_t n, std::uint32_t k, RadauEnd fixed) {
    return detail::PairOf(GaussRadau(fixed), n, k);
}

Rule gauss_lobatto(std::uint32_t n) { return detail::CheckedWholeRule(Lobatto, "gauss_lobatto", n); }

Rule gauss_radau(std::uint32_t n, RadauEnd fixed) {
    return detail::CheckedWholeRule(GaussRadau(fixed), "gauss_radau", n);
}

void gauss_lobatto_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         double* theta) {
    detail::CheckedSlice(Lobatto, "gauss_lobatto_slice", n, begin, end, x, w, theta);
}

void gauss_radau_slice(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end, double* x,
                       double* w, double* theta) {
    detail::CheckedSlice(GaussRadau(fixed), "gauss_radau_slice", n, begin, end, x, w, theta);
}

void gauss_lobatto_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda) {
    detail::CheckedBarycentric(Lobatto, "gauss_lobatto_barycentric", n, begin, end, lambda);
}

void gauss_radau_barycentric(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end,
                             double* lambda) {
    detail::CheckedBarycentric(GaussRadau(fixed), "gauss_radau_barycentric", n, begin, end, lambda);
}

} // namespace kavlor
