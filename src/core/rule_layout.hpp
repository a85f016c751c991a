// The layout of a rule, written once for every family and evaluation: node
// numbering, the choice of the end that serves a node, mirroring, the middle
// node, range checks, blocks of Lanes elements, and the loops over a slice or a
// whole rule. Internal to the core.
//
// Nodes of an n-point rule are numbered k = 1..n by increasing angle, and
// element i of a whole rule or slice is node n - i, so that x increases with
// i. Orders up to the family's largestTabulated are read from its tables;
// above them each node comes from an expansion around one end of [-1, 1]:
// element i is served by the end x = -1 or x = +1 it is nearer to, counted
// from that end (EndOfElement), and a node served by x = -1 is mirrored: angle
// pi - theta, node -x.
//
// A family is a descriptor object F (families with parameters carry them as
// members, so the same object goes to the single pair, the slice and the whole
// rule). Its data:
//
//   using Evaluation = ...;   FaithfulEvaluation (faithful_expansion.hpp) or ClassicEvaluation
//                             (classic_expansion.hpp): its Terms (what the expansion needs of
//                             the order alone), Pair, Half, the NaN pair, storing, mirroring,
//                             centring, the expanded node from an end, the batch body
//   using MinusEnd, PlusEnd;  the ends x = -1 and x = +1 as described: whether each is a
//                             node itself (`fixed`), its Bessel data and fitted corrections
//   swapped                   the rule is the mirror image of the one described (a bool,
//                             static when the family has no such parameter)
//   smallestOrder, largestTabulated, symmetric (a middle node of an odd order lies at x = 0)
//
// and the functions that are its own:
//
//   Terms TermsOfOrder(std::uint32_t n) const;
//   Sided<Half> TabulatedNode(std::uint32_t n, std::uint32_t k) const;  as described, n <= largestTabulated
//   double EndWeight(std::uint32_t n) const;                            the weight of a fixed end
//
// The expanded node and the SIMD batch come from the ends' data through the
// family's Evaluation; simd_kernels.cpp compiles the batch of every family in
// families.hpp once per instruction set.
#pragma once

#include <kavlor/kavlor.hpp>

#include "memory.hpp"
#include "numerics.hpp"
#include "parallel.hpp"
#include "simd.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kavlor::detail {

// Nodes are evaluated this many at a time: four AVX-512 registers, so that
// independent chains of the expansion overlap instead of waiting on latency.
constexpr int Lanes = 32;

// A node as an expansion or a table gives it, seen from one end: `mirrored`
// when that end is x = -1, so that its angle is pi - theta and its node -x.
template <class Half> struct Sided {
    Half node;
    bool mirrored;
};

// Whether the ends x = -1 and x = +1 of a rule are nodes themselves.
struct FixedEnds {
    bool minus;
    bool plus;
};

// One end of a family as its expansion sees it: the Bessel data of its order
// (bessel.hpp), the fitted polynomials of the corrections (P1..P4 of the
// angle, Q1..Q4 of the weight, in alpha^2, highest power first), and whether
// the end is itself a node.
template <class BesselData, class FitData, bool Fixed> struct End {
    using Bessel = BesselData;
    using Fit = FitData;
    static constexpr bool fixed = Fixed;
    // Zeros from this number on come from the Bessel series, whose tables end before it.
    static constexpr std::uint32_t firstSeriesNumber =
        std::max(std::size(Bessel::zeros), std::size(Bessel::squares)) + 1;
};

// The barycentric weights' common scale (barycentric.hpp): lambda^2 is the
// weight times (1 - x) and (1 + x) where the flags say.
struct BarycentricScale {
    bool oneMinusX;
    bool onePlusX;
};

// The end that serves a node, and the node's number counted from there: zero
// for the fixed end itself, else the number of its Bessel zero.
struct EndAndNumber {
    bool minus;
    std::uint32_t number;
};

template <class F> using TermsOf = typename F::Evaluation::Terms;
template <class F> using NodeOfFamily = Sided<typename F::Evaluation::Half>;

namespace {

// True when node k lies past the middle of the rule (2k - 1 > n), in 64 bits so
// that orders up to 2^32 - 1 cannot wrap.
KAVLOR_INLINE bool PastMiddle(std::uint32_t n, std::uint32_t k) {
    return 2 * static_cast<std::uint64_t>(k) - 1 > n;
}
// True for the middle node of an odd order, which lies on the axis of symmetry.
KAVLOR_INLINE bool IsMiddle(std::uint32_t n, std::uint32_t k) {
    return 2 * static_cast<std::uint64_t>(k) - 1 == n;
}

// The ends of the rule as it is, the described ones swapped for its mirror image.
template <class F> KAVLOR_INLINE FixedEnds EndsOf(const F& family) {
    if (family.swapped)
        return {F::PlusEnd::fixed, F::MinusEnd::fixed};
    return {F::MinusEnd::fixed, F::PlusEnd::fixed};
}

// How many elements, from element 0, the end x = -1 serves. Element i is zero
// i + 1 - ends.minus from x = -1 and zero n - i - ends.plus from x = +1, and
// goes to the end where its number is smaller; a tie (the middle node of a
// symmetric rule, or the node halfway of a Gauss-Radau rule) goes to an end
// that is not a node if there is one, else to x = +1.
KAVLOR_INLINE std::int64_t MinusShare(std::uint32_t n, FixedEnds ends) {
    // Zero from x = -1 is smaller while 2i < d, and no larger while 2i <= d.
    const std::int64_t d = std::int64_t{n} - 1 + ends.minus - ends.plus;
    if (d < 0)
        return 0;
    return ends.plus && !ends.minus ? d / 2 + 1 : (d + 1) / 2;
}

KAVLOR_INLINE EndAndNumber EndOfElement(std::uint32_t n, FixedEnds ends, std::int64_t i) {
    if (i < MinusShare(n, ends))
        return {true, static_cast<std::uint32_t>(i + 1 - ends.minus)};
    return {false, static_cast<std::uint32_t>(n - i - ends.plus)};
}

// The numbers from their ends of the elements begin <= i < begin + Lanes of a
// rule whose ends are alike, into number; returns how many lanes, from lane 0,
// the end x = -1 serves (to be mirrored). Numbers below 2^32 are exact as
// doubles, and the loops hold no choices, so that the batch loops after them
// vectorise.
KAVLOR_INLINE int LaneNumbers(std::uint32_t n, FixedEnds ends, std::int64_t begin, double* number) {
    const int split = static_cast<int>(std::clamp<std::int64_t>(MinusShare(n, ends) - begin, 0, Lanes));
    const double first = static_cast<double>(begin);
    const double plusLast = n - (ends.plus ? 1.0 : 0.0);
    const double minusOffset = ends.minus ? 0.0 : 1.0;
    for (int l = 0; l < Lanes; ++l)
        number[l] = plusLast - (first + l);
    for (int l = 0; l < split; ++l)
        number[l] = (first + l) + minusOffset;
    return split;
}

// The number of the first zero from either end that the SIMD batch may serve:
// the Bessel data of both ends are tabulated below it, their series serve it.
template <class F> constexpr std::uint32_t FirstSeriesNumber() {
    return std::max(F::MinusEnd::firstSeriesNumber, F::PlusEnd::firstSeriesNumber);
}

// Where node k of a symmetric rule lies in tables of its half theta <= pi/2:
// node k itself, or the node n + 1 - k whose mirror it is.
KAVLOR_INLINE std::uint32_t NearHalfNode(std::uint32_t n, std::uint32_t k) {
    return PastMiddle(n, k) ? n + 1 - k : k;
}

// Node k of a tabulated order of the rule as it is: a swapped rule reads node
// n + 1 - k of the rule described and mirrors it.
template <class F>
KAVLOR_INLINE NodeOfFamily<F> TabulatedNodeOf(const F& family, std::uint32_t n, std::uint32_t k) {
    if (!family.swapped)
        return family.TabulatedNode(n, k);
    auto node = family.TabulatedNode(n, n + 1 - k);
    node.mirrored = !node.mirrored;
    return node;
}

// Node k of an order above the tables, from the end that serves it; the middle
// node of an odd order of a symmetric rule centred on its axis.
template <class F>
NodeOfFamily<F> ExpandedNodeOf(const F& family, const TermsOf<F>& terms, std::uint32_t n, std::uint32_t k) {
    using Evaluation = typename F::Evaluation;
    auto node = Evaluation::Expanded(family, terms, n, EndOfElement(n, EndsOf(family), n - k));
    if (F::symmetric && IsMiddle(n, k))
        Evaluation::Centre(node);
    return node;
}

template <class F> NodeOfFamily<F> NodeOf(const F& family, std::uint32_t n, std::uint32_t k) {
    if (n <= family.largestTabulated)
        return TabulatedNodeOf(family, n, k);
    return ExpandedNodeOf(family, family.TermsOfOrder(n), n, k);
}

// Whether node k of the n-point rule exists.
template <class F> KAVLOR_INLINE bool InRule(const F& family, std::uint32_t n, std::uint32_t k) {
    return n >= family.smallestOrder && k >= 1 && k <= n;
}

// Pair k of the n-point rule: NaNs outside the rule.
template <class F> auto PairOf(const F& family, std::uint32_t n, std::uint32_t k) {
    using Evaluation = typename F::Evaluation;
    if (!InRule(family, n, k))
        return Evaluation::NaNPair();
    return Evaluation::AsPair(NodeOf(family, n, k));
}

// Throws std::out_of_range, naming the function, unless the family has order n
// and begin <= end <= n.
template <class F>
void CheckRange(const F& family, const char* name, std::uint32_t n, std::uint64_t begin, std::uint64_t end) {
    if (n < family.smallestOrder || begin > end || end > n) {
        const std::string order =
            family.smallestOrder > 0 ? "n >= " + std::to_string(family.smallestOrder) + " and " : "";
        throw std::out_of_range(std::string(name) + ": needs " + order + "begin <= end <= n");
    }
}

// Elements begin <= i < begin + count (count <= Lanes) of the rule of order n
// into x[i - begin], w[i - begin] and theta[i - begin].
template <class F>
void FillBlock(const F& family, std::uint32_t n, const TermsOf<F>& terms, std::int64_t begin, int count,
               double* x, double* w, double* theta) {
    using Evaluation = typename F::Evaluation;
    if (n <= family.largestTabulated) {
        for (int l = 0; l < count; ++l) {
            const auto k = static_cast<std::uint32_t>(n - (begin + l));
            Evaluation::StoreTabulated(n, k, TabulatedNodeOf(family, n, k), x[l], w[l], theta[l]);
        }
        return;
    }
    // Numbers from the ends rise to where the ends meet and fall after it, so
    // the smallest of a block is at one of its ends.
    const FixedEnds ends = EndsOf(family);
    const std::int64_t last = begin + count - 1;
    if (count == Lanes && std::min(EndOfElement(n, ends, begin).number, EndOfElement(n, ends, last).number) >=
                              FirstSeriesNumber<F>()) {
        Dispatch([&](auto version) { BatchOf<decltype(version)>(family, n, terms, begin, x, w, theta); });
        const std::int64_t middle = n / 2;
        if (F::symmetric && n % 2 == 1 && begin <= middle && middle <= last)
            Evaluation::CentreElement(x[middle - begin], theta[middle - begin]);
        return;
    }
    for (int l = 0; l < count; ++l) {
        const auto k = static_cast<std::uint32_t>(n - (begin + l));
        Evaluation::Store(ExpandedNodeOf(family, terms, n, k), x[l], w[l], theta[l]);
    }
}

// The weight of the form a slice of such a family writes.
KAVLOR_INLINE double WeightOfForm(const WeightedNode& node, WeightForm form) {
    if (form == WeightForm::Plain)
        return node.weight;
    return form == WeightForm::Scaled ? node.scaled_weight : node.log_weight;
}

// Whether a family's evaluation fills its blocks itself (fillsOwnElements): a
// family with no angle and no Bessel end, as Gauss-Hermite, whose descriptor
// has FillBlock(n, terms, begin, count, x, w) writing elements begin <= i <
// begin + count into x[i - begin] and w[i - begin]. Others use FillBlock above.
template <class E, class = void> struct FillsOwnElements : std::false_type {};
template <class E>
struct FillsOwnElements<E, std::void_t<decltype(E::fillsOwnElements)>>
    : std::bool_constant<E::fillsOwnElements> {};

// Whether a family that fills its own elements is also symmetric about 0 as
// its elements stand (mirroredHalf): element i < n/2 is element n - 1 - i with
// x negated and the same weight, bit for bit, so that a slice computes only
// elements at or above the middle and writes each below it as a mirror image
// (FillMirroredSlice).
template <class E, class = void> struct MirrorsHalf : std::false_type {};
template <class E>
struct MirrorsHalf<E, std::void_t<decltype(E::mirroredHalf)>> : std::bool_constant<E::mirroredHalf> {};

// Elements first <= i < last of the rule of order n into x[i - first],
// w[i - first] and theta[i - first]; x and theta may be null, to be left
// unwritten. terms is family.TermsOfOrder(n), made once per slice or rule and
// read by every thread (for some families, as Gauss-Laguerre's, it costs as
// much as thousands of nodes).
template <class F>
void FillElements(const F& family, std::uint32_t n, const TermsOf<F>& terms, std::int64_t first,
                  std::int64_t last, double* x, double* w, double* theta) {
    double scratchX[Lanes], scratchTheta[Lanes];
    for (std::int64_t begin = first; begin < last; begin += Lanes) {
        const int count = static_cast<int>(std::min<std::int64_t>(Lanes, last - begin));
        const std::int64_t offset = begin - first;
        double* const xs = x != nullptr ? x + offset : scratchX;
        if constexpr (FillsOwnElements<typename F::Evaluation>::value)
            family.FillBlock(n, terms, begin, count, xs, w + offset);
        else
            FillBlock(family, n, terms, begin, count, xs, w + offset,
                      theta != nullptr ? theta + offset : scratchTheta);
    }
}

// Elements begin <= i < end of a family with mirroredHalf, as FillSlice. The
// elements it computes are those of the slice at or above the middle, half =
// n/2, and the sources n - 1 - i of those below it: one range, as the two
// touch whenever the slice crosses the middle. Each thread computes its blocks
// a piece at a time, into the slice where the piece lies in it (else into
// scratch), and writes the mirror images while the piece is in its cache.
template <class F>
void FillMirroredSlice(Runner runner, const F& family, std::uint32_t n, std::int64_t begin, std::int64_t end,
                       double* x, double* w) {
    const std::int64_t half = n / 2;
    std::int64_t first = begin, last = end; // the range computed
    if (end <= half) {
        first = n - end;
        last = n - begin;
    } else if (begin < half) {
        first = half;
        last = std::max(end, n - begin);
    }
    const std::int64_t mirrorEnd = std::min(end, half); // elements begin <= i < mirrorEnd are mirrored
    constexpr std::int64_t Piece = 64 * Lanes;
    const TermsOf<F> terms = family.TermsOfOrder(n);
    ForEachRange(runner, (last - first + Lanes - 1) / Lanes, last - first < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     double scratchX[Piece], scratchW[Piece];
                     const std::int64_t rangeEnd = std::min(first + lastBlock * Lanes, last);
                     for (std::int64_t p = first + firstBlock * Lanes; p < rangeEnd; p += Piece) {
                         const std::int64_t q = std::min(p + Piece, rangeEnd);
                         const bool inSlice = p >= begin && q <= end;
                         double* const xs = inSlice && x != nullptr ? x + (p - begin) : scratchX;
                         double* const ws = inSlice ? w + (p - begin) : scratchW;
                         FillElements(family, n, terms, p, q, xs, ws, nullptr);
                         if (!inSlice)
                             for (std::int64_t i = std::max(p, begin); i < std::min(q, end); ++i) {
                                 if (x != nullptr)
                                     x[i - begin] = xs[i - p];
                                 w[i - begin] = ws[i - p];
                             }
                         // Element j = n - 1 - i below the middle, for the i of this piece.
                         const std::int64_t jFirst = std::max(begin, n - q),
                                            jLast = std::min(mirrorEnd, n - p);
                         for (std::int64_t j = jFirst; j < jLast; ++j) {
                             const std::int64_t i = n - 1 - j;
                             if (x != nullptr)
                                 x[j - begin] = -xs[i - p];
                             w[j - begin] = ws[i - p];
                         }
                     }
                 });
}

// Elements begin <= i < end of the rule of order n, as FillElements, in
// parallel: whole blocks of Lanes elements at a time, so that only the last
// block of the range can be short.
template <class F>
void FillSlice(Runner runner, const F& family, std::uint32_t n, std::uint64_t begin, std::uint64_t end,
               double* x, double* w, double* theta) {
    if constexpr (MirrorsHalf<typename F::Evaluation>::value) {
        FillMirroredSlice(runner, family, n, static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end),
                          x, w);
        return;
    }
    const auto count = static_cast<std::int64_t>(end - begin);
    const auto start = static_cast<std::int64_t>(begin);
    const TermsOf<F> terms = family.TermsOfOrder(n);
    ForEachRange(runner, (count + Lanes - 1) / Lanes, count < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t first = firstBlock * Lanes;
                     const std::int64_t last = std::min(lastBlock * Lanes, count);
                     FillElements(family, n, terms, start + first, start + last,
                                  x != nullptr ? x + first : nullptr, w + first,
                                  theta != nullptr ? theta + first : nullptr);
                 });
}

// The slice as the public functions give it: range checked first.
template <class F>
void CheckedSlice(const F& family, const char* name, std::uint32_t n, std::uint64_t begin, std::uint64_t end,
                  double* x, double* w, double* theta) {
    CheckRange(family, name, n, begin, end);
    FillSlice(Runner::Pool, family, n, begin, end, x, w, theta);
}

// The whole rule of order n in two new vectors, x and w. Staged, each thread
// fills its share of two working vectors and copies it into the result, a
// piece at a time while the piece is still in its cache: the classic whole
// rule's way, whose peak of four vectors its callers know.
template <class F> Rule WholeRule(Runner runner, const F& family, std::uint32_t n, bool staged) {
    require_memory((staged ? 4 : 2) * static_cast<std::uint64_t>(n) * sizeof(double));
    // No vector touches its pages here: each thread first touches the pages of
    // the elements it computes.
    Rule rule{Buffer(n), Buffer(n)};
    if (!staged) {
        FillSlice(runner, family, n, 0, n, rule.first.data(), rule.second.data(), nullptr);
        return rule;
    }
    Buffer x(n);
    Buffer w(n);
    constexpr std::int64_t Piece = 64 * Lanes;
    const TermsOf<F> terms = family.TermsOfOrder(n);
    ForEachRange(runner, (std::int64_t{n} + Lanes - 1) / Lanes, n < SerialRuleElements,
                 [&](std::int64_t firstBlock, std::int64_t lastBlock) {
                     const std::int64_t last = std::min<std::int64_t>(lastBlock * Lanes, n);
                     for (std::int64_t begin = firstBlock * Lanes; begin < last; begin += Piece) {
                         const std::int64_t end = std::min(begin + Piece, last);
                         FillElements(family, n, terms, begin, end, x.data() + begin, w.data() + begin,
                                      nullptr);
                         std::copy(x.data() + begin, x.data() + end, rule.first.data() + begin);
                         std::copy(w.data() + begin, w.data() + end, rule.second.data() + begin);
                     }
                 });
    return rule;
}

// The whole rule as the public functions give it: order checked first.
template <class F> Rule CheckedWholeRule(const F& family, const char* name, std::uint32_t n) {
    CheckRange(family, name, n, 0, n);
    return WholeRule(Runner::Pool, family, n, false);
}

} // namespace
} // namespace kavlor::detail
