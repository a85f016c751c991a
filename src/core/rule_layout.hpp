// The layout of a rule, written once for every evaluation: node numbering,
// mirroring, the middle node, the tabulated orders, blocks of Lanes elements,
// and the loops over a slice or a whole rule. Internal to the core.
//
// Nodes of an n-point rule are numbered k = 1..n by increasing angle, and
// element i of a whole rule or slice is node n - i, so that x increases with
// i. A rule is symmetric about x = 0: node n + 1 - k mirrors node k, with the
// angle pi - theta, the node -x and the same weight. Orders up to
// LargestTabulated are read from tables; above them an expansion computes the
// nodes k <= (n + 1) / 2 and the rest are mirrored.
//
// An evaluation plugs in as a policy P, a struct of static functions:
//
//   using Terms = ...;  what the expansion needs of the order alone
//   using Pair = ...;   one node as the single-pair function returns it
//   using Half = ...;   one node k <= (n + 1) / 2 of the expansion, before mirroring
//   static Pair NaNPair();                                  outside the domain
//   static Terms TermsOfOrder(uint32_t n);
//   static Pair TabulatedPair(uint32_t n, uint32_t k);      n <= LargestTabulated
//   static constexpr uint32_t FirstSeriesNode;              Batch serves blocks whose nodes are all past it
//   static Half ExpandedHalf(uint32_t n, const Terms&, uint32_t k, bool mirrored);
//   static void Centre(Half&);            the middle node of an odd order above the tables
//   static Pair AsPair(const Half&, bool mirrored);
//   static void StoreTabulated(uint32_t n, uint32_t k, double& x, double& w, double& theta);
//   static void StoreExpanded(const Half&, bool mirrored, double& x, double& w, double& theta);
//   static void Batch(uint32_t n, const Terms&, int64_t begin, double* x, double* w, double* theta);
//   static void CentreElement(double& x, double& theta);   the same, as Batch stores it
//
// ExpandedHalf gets node k <= (n + 1) / 2 and whether the node wanted is its
// mirror n + 1 - k: a symmetric rule ignores it; a rule that is not symmetric
// (Gauss-Radau) computes the node wanted, from whichever end it is described,
// and its AsPair and StoreExpanded then ignore `mirrored` in turn, the Half
// knowing its own side. So one set of loops serves both kinds.
//
// Batch computes the Lanes elements from `begin` of an order above the tables
// whose nodes all lie past the tabulated Bessel data (k >= P::FirstSeriesNode),
// mirrored lanes included, in SIMD lanes (simd.hpp dispatches it per
// instruction set); it must give the bits of ExpandedHalf and StoreExpanded.
// A new rule family (Gauss-Lobatto, Gauss-Radau) writes such a policy, its
// tables and its kernels, and gets the single pair, the slices and the whole
// rule from the templates below; classic.cpp and faithful.cpp show the shape.
#pragma once

#include <kavlor/kavlor.hpp>

#include "memory.hpp"
#include "parallel.hpp"
#include "tables.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace kavlor::detail {

// Nodes are evaluated this many at a time: four AVX-512 registers, so that
// independent chains of the expansion overlap instead of waiting on latency.
constexpr int Lanes = 32;
// Orders up to this one are read from the tables; above it the expansion takes over.
constexpr std::uint32_t LargestTabulated = 100;
// From this node number on the expansion reads neither JZ (20 zeros) nor J1 (one value more).
constexpr std::uint32_t FirstSeriesNode = std::size(J1) + 1;

namespace {

// Node number of element i of an order above the tables: below the middle
// (2(n - i) - 1 > n, that is i < n / 2) node i + 1, to be mirrored; from the
// middle on node n - i itself.
KAVLOR_INLINE std::int64_t NodeOfElement(std::uint32_t n, std::int64_t i) {
    return i < n / 2 ? i + 1 : n - i;
}
KAVLOR_INLINE bool MirroredElement(std::uint32_t n, std::int64_t i) { return i < n / 2; }

// True when node k lies past the middle of the rule (2k - 1 > n), in 64 bits so
// that orders up to 2^32 - 1 cannot wrap.
KAVLOR_INLINE bool PastMiddle(std::uint32_t n, std::uint32_t k) {
    return 2 * static_cast<std::uint64_t>(k) - 1 > n;
}
// True for the middle node of an odd order, which lies on the axis of symmetry.
KAVLOR_INLINE bool IsMiddle(std::uint32_t n, std::uint32_t k) {
    return 2 * static_cast<std::uint64_t>(k) - 1 == n;
}

// Node numbers of the elements begin <= i < begin + Lanes of an order above the
// tables, into k, as NodeOfElement gives them. Returns how many lanes lie below
// the middle (mirrored). Node and element numbers below 2^32 are exact as
// doubles, and the loops hold no choices, so that the batch loops after them
// vectorise.
KAVLOR_INLINE int BatchNodeNumbers(std::uint32_t n, std::int64_t begin, double* k) {
    const int below = static_cast<int>(std::clamp<std::int64_t>(n / 2 - begin, 0, Lanes));
    const double first = static_cast<double>(begin);
    for (int l = 0; l < Lanes; ++l)
        k[l] = n - (first + l);
    for (int l = 0; l < below; ++l)
        k[l] = (first + l) + 1.0;
    return below;
}

// Where node k of a tabulated order n lies in its tables. The tables hold the
// half-rule theta <= pi/2 of each order, m = n / 2 entries from the angle
// nearest pi/2 down to the smallest, without the middle node of an odd order
// (IsMiddle: it has the angle HalfPi, and its weight is tabulated apart).
struct TabulatedEntry {
    std::uint32_t table; // m - 1: the order's tables in the tables of tables
    std::uint32_t entry;
    bool mirrored; // node k is the mirror of the node in the entry
};

// For every node but the middle of an odd order (decided first, so that order
// 1 never reads a per-order table).
KAVLOR_INLINE TabulatedEntry LookUpTabulated(std::uint32_t n, std::uint32_t k) {
    const std::uint32_t m = n / 2;
    if (k <= m)
        return {m - 1, m - k, false};
    return {m - 1, k - m - 1 - n % 2, true};
}

// Node k of the n-point rule by the expansion, n above the tables: past the
// middle (mirrored) the expansion of node n + 1 - k, whose mirror it is, and the
// middle node of an odd order centred.
template <class P> typename P::Half ExpandedHalfOf(std::uint32_t n, std::uint32_t k, bool mirrored) {
    typename P::Half half = P::ExpandedHalf(n, P::TermsOfOrder(n), mirrored ? n - k + 1 : k, mirrored);
    if (IsMiddle(n, k))
        P::Centre(half);
    return half;
}

// Pair k of the n-point rule: NaNs outside 1 <= k <= n, the mirror of node
// n + 1 - k past the middle.
template <class P> typename P::Pair PairOf(std::uint32_t n, std::uint32_t k) {
    if (n == 0 || k == 0 || k > n)
        return P::NaNPair();
    if (n <= LargestTabulated)
        return P::TabulatedPair(n, k);
    const bool mirrored = PastMiddle(n, k);
    return P::AsPair(ExpandedHalfOf<P>(n, k, mirrored), mirrored);
}

// Elements begin <= i < begin + count (count <= Lanes) of the rule of order n
// into x[i - begin], w[i - begin] and theta[i - begin].
template <class P>
void FillBlock(std::uint32_t n, const typename P::Terms& terms, std::int64_t begin, int count, double* x,
               double* w, double* theta) {
    const std::int64_t last = begin + count - 1;
    // Node numbers rise to the middle and fall after it, so the smallest of a
    // block is at one of its ends.
    if (n > LargestTabulated && count == Lanes &&
        std::min(NodeOfElement(n, begin), NodeOfElement(n, last)) >= P::FirstSeriesNode) {
        P::Batch(n, terms, begin, x, w, theta);
        const std::int64_t middle = n / 2;
        if (n % 2 == 1 && begin <= middle && middle <= last)
            P::CentreElement(x[middle - begin], theta[middle - begin]);
        return;
    }
    for (int l = 0; l < count; ++l) {
        const std::int64_t i = begin + l;
        if (n <= LargestTabulated) {
            P::StoreTabulated(n, static_cast<std::uint32_t>(n - i), x[l], w[l], theta[l]);
            continue;
        }
        const auto k = static_cast<std::uint32_t>(NodeOfElement(n, i));
        const bool mirrored = MirroredElement(n, i);
        typename P::Half half = P::ExpandedHalf(n, terms, k, mirrored);
        if (IsMiddle(n, k))
            P::Centre(half);
        P::StoreExpanded(half, mirrored, x[l], w[l], theta[l]);
    }
}

// Elements first <= i < last of the rule of order n into x[i - first],
// w[i - first] and theta[i - first]; x and theta may be null, to be left
// unwritten.
template <class P>
void FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x, double* w,
                  double* theta) {
    const typename P::Terms terms = P::TermsOfOrder(n);
    double scratchX[Lanes], scratchTheta[Lanes];
    for (std::int64_t begin = first; begin < last; begin += Lanes) {
        const int count = static_cast<int>(std::min<std::int64_t>(Lanes, last - begin));
        const std::int64_t offset = begin - first;
        FillBlock<P>(n, terms, begin, count, x != nullptr ? x + offset : scratchX, w + offset,
                     theta != nullptr ? theta + offset : scratchTheta);
    }
}

// Elements begin <= i < end of the rule of order n, as FillElements, in
// parallel: whole blocks of Lanes elements at a time, so that only the last
// block of the range can be short.
template <class P>
void FillSlice(Runner runner, std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
               double* theta) {
    const auto count = static_cast<std::int64_t>(end - begin);
    const auto start = static_cast<std::int64_t>(begin);
    ForEachRange(runner, (count + Lanes - 1) / Lanes, count < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t first = firstBlock * Lanes;
                     const std::int64_t last = std::min(lastBlock * Lanes, count);
                     FillElements<P>(n, start + first, start + last, x != nullptr ? x + first : nullptr,
                                     w + first, theta != nullptr ? theta + first : nullptr);
                 });
}

// The whole rule of order n in two new vectors, x and w. Staged, each thread
// fills its share of two working vectors and copies it into the result, a
// piece at a time while the piece is still in its cache: the classic whole
// rule's way, whose peak of four vectors its callers know.
template <class P> LegendreRule WholeRule(Runner runner, std::uint32_t n, bool staged) {
    require_memory((staged ? 4 : 2) * static_cast<std::uint64_t>(n) * sizeof(double));
    // No vector touches its pages here: each thread first touches the pages of
    // the elements it computes.
    LegendreRule rule{Buffer(n), Buffer(n)};
    if (!staged) {
        FillSlice<P>(runner, n, 0, n, rule.first.data(), rule.second.data(), nullptr);
        return rule;
    }
    Buffer x(n);
    Buffer w(n);
    constexpr std::int64_t Piece = 64 * Lanes;
    ForEachRange(runner, (std::int64_t{n} + Lanes - 1) / Lanes, n < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t last = std::min<std::int64_t>(lastBlock * Lanes, n);
                     for (std::int64_t begin = firstBlock * Lanes; begin < last; begin += Piece) {
                         const std::int64_t end = std::min(begin + Piece, last);
                         FillElements<P>(n, begin, end, x.data() + begin, w.data() + begin, nullptr);
                         std::copy(x.data() + begin, x.data() + end, rule.first.data() + begin);
                         std::copy(w.data() + begin, w.data() + end, rule.second.data() + begin);
                     }
                 });
    return rule;
}

} // namespace
} // namespace kavlor::detail
