// The C interface: arguments checked before anything is written, and every
// exception turned into an error code, since none may unwind into C.
#include <kavlor/kavlor.h>
#include <kavlor/kavlor.hpp>

#include "gauss_laguerre.hpp"
#include "gauss_legendre.hpp"
#include "lobatto_radau.hpp"

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace {

// Runs `body` and reports its outcome as a code. Bad memory and domain exceptions have codes of
// their own and `catch (...)` takes what is left, so it must stay last. As the function is
// noexcept, an exception that escaped it would end the program. Results already written through
// the caller's pointers are not rolled back, so bodies that return single nodes compute first and
// store last.
template <class Body> int Guarded(const Body& body) noexcept {
    try {
        body();
        return KAVLOR_OK;
    } catch (const std::bad_alloc&) {
        return KAVLOR_ENOMEM;
    } catch (const std::out_of_range&) {
        return KAVLOR_EDOMAIN;
    } catch (const std::invalid_argument&) {
        return KAVLOR_EDOMAIN;
    } catch (...) {
        return KAVLOR_EINTERNAL;
    }
}

// Whether any two of the arrays, `count` doubles each, share a byte: two loops
// would write the same memory, or one output overwrite another's values.
// Null arrays (an optional theta) share nothing.
bool AnyOverlap(std::initializer_list<const double*> arrays, std::uint64_t count) noexcept {
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(count) * sizeof(double);
    for (auto a = arrays.begin(); a != arrays.end(); ++a)
        for (auto b = a + 1; b != arrays.end(); ++b) {
            // Compared as integers because `<` on pointers into different arrays has no specified
            // result in C++. The ranges are half open: with count = 2 (16 bytes), arrays at 1000
            // and 1016 are neighbours and pass, since 1016 < 1000 + 16 fails, while 1000 and 1008
            // overlap.
            const auto first = reinterpret_cast<std::uintptr_t>(*a);
            const auto second = reinterpret_cast<std::uintptr_t>(*b);
            if (*a != nullptr && *b != nullptr && count > 0 && first < second + bytes &&
                second < first + bytes)
                return true;
        }
    return false;
}

// Elements begin..end of a rule of any family and evaluation, after the checks
// they share; `slice` takes (x, w, theta).
template <class Slice>
int CheckedSlice(uint32_t n, uint32_t smallest, uint64_t begin, uint64_t end, double* x, double* w,
                 double* theta, const Slice& slice) noexcept {
    // Elements are counted from 0 and `end` is exclusive, so begin = 1, end = 3 asks for two
    // elements. begin > end must be refused here, before `end - begin` is formed below: the
    // subtraction is unsigned and would wrap to a huge count.
    if (n < smallest || begin > end || end > n)
        return KAVLOR_EDOMAIN;
    // An empty range writes nothing, so null arrays are accepted for it. theta is left out of the
    // test because it is optional for every range.
    if (begin < end && (x == nullptr || w == nullptr))
        return KAVLOR_ENULL;
    // Each array is taken to hold end - begin doubles, not n: a caller filling a slice needs room
    // for that slice only.
    if (AnyOverlap({x, w, theta}, end - begin))
        return KAVLOR_EOVERLAP;
    return Guarded([&] { slice(x, w, theta); });
}

// A faithful node of any family, after the checks they share.
template <class Node>
int CheckedNode(uint32_t n, uint32_t k, uint32_t smallest, double* theta, double* weight, double* x,
                const Node& node) noexcept {
    // Nodes count from 1 to n here, unlike the slices' elements from 0. When several arguments are
    // wrong the domain code wins over the null code, and that over the overlap code.
    if (n < smallest || k == 0 || k > n)
        return KAVLOR_EDOMAIN;
    if (theta == nullptr || weight == nullptr || x == nullptr)
        return KAVLOR_ENULL;
    // Each result is one double, so the three pointers must name three separate objects.
    if (AnyOverlap({theta, weight, x}, 1))
        return KAVLOR_EOVERLAP;
    return Guarded([&] {
        // The pair is complete before the first store, so if `node` throws the caller's three
        // values stay as they were.
        const kavlor::FaithfulPair pair = node();
        *theta = pair.theta;
        *weight = pair.weight;
        *x = pair.x;
    });
}

// Barycentric weights of elements begin..end of a faithful rule of any family,
// after the checks they share; `fill` takes lambda.
template <class Fill>
int CheckedBarycentric(uint32_t n, uint32_t smallest, uint64_t begin, uint64_t end, double* lambda,
                       const Fill& fill) noexcept {
    // Same range rules as CheckedSlice. With a single output array there is nothing it could
    // overlap, so that check has no counterpart here.
    if (n < smallest || begin > end || end > n)
        return KAVLOR_EDOMAIN;
    if (begin < end && lambda == nullptr)
        return KAVLOR_ENULL;
    return Guarded([&] { fill(lambda); });
}

// The fixed end of a Gauss-Radau rule from the C constants; false for any other value.
bool RadauEndOf(int fixed_end, kavlor::RadauEnd& fixed) noexcept {
    // On false `fixed` is left unset, so callers must return before they read it.
    if (fixed_end != KAVLOR_RADAU_MINUS && fixed_end != KAVLOR_RADAU_PLUS)
        return false;
    // Two values are possible after the test above, so whatever is not PLUS is MINUS. A further
    // constant would have to be added in both places.
    fixed = fixed_end == KAVLOR_RADAU_PLUS ? kavlor::RadauEnd::Plus : kavlor::RadauEnd::Minus;
    return true;
}

// The weight form from the C constants; false for any other value.
bool WeightFormOf(int weights, kavlor::WeightForm& form) noexcept {
    // As in RadauEndOf, `form` is written on success only, and the chain below relies on this test
    // when it lets Plain stand for the remaining value.
    if (weights != KAVLOR_WEIGHTS_PLAIN && weights != KAVLOR_WEIGHTS_SCALED && weights != KAVLOR_WEIGHTS_LOG)
        return false;
    form = weights == KAVLOR_WEIGHTS_LOG      ? kavlor::WeightForm::Log
           : weights == KAVLOR_WEIGHTS_SCALED ? kavlor::WeightForm::Scaled
                                              : kavlor::WeightForm::Plain;
    return true;
}

// A node of a rule on an infinite interval, after the checks they share.
template <class Node>
int CheckedWeightedNode(uint32_t n, uint32_t k, kavlor_weighted_node* out, const Node& node) {
    // This also refuses n = 0 without a smallest order: any k from 1 up is then greater than n.
    if (k == 0 || k > n)
        return KAVLOR_EDOMAIN;
    if (out == nullptr)
        return KAVLOR_ENULL;
    return Guarded([&] {
        // The initialiser below is positional, so its order has to follow the order of the fields
        // in the C struct.
        const kavlor::WeightedNode result = node();
        *out = {result.x, result.weight, result.scaled_weight, result.log_weight};
    });
}

// The run of significant elements of a rule on an infinite interval, after
// the checks they share; `range` returns it.
template <class Range> int CheckedRange(uint64_t* begin, uint64_t* end, const Range& range) noexcept {
    // Both pointers are required even if the run turns out empty, since its bounds are still
    // stored.
    if (begin == nullptr || end == nullptr)
        return KAVLOR_ENULL;
    // Equality is enough: two aligned 64-bit integers either coincide or are disjoint.
    if (begin == end)
        return KAVLOR_EOVERLAP;
    return Guarded([&] {
        const kavlor::ElementRange run = range();
        *begin = run.begin;
        *end = run.end;
    });
}

} // namespace

extern "C" {

// Returns string literals, which live as long as the program and must not be freed or changed. The
// result is never null, even for a code it does not know.
const char* kavlor_strerror(int code) {
    switch (code) {
    case KAVLOR_OK:
        return "success";
    case KAVLOR_EDOMAIN:
        return "order, node or range outside the rule";
    case KAVLOR_ENULL:
        return "null pointer for a result";
    case KAVLOR_ENOMEM:
        return "not enough memory";
    case KAVLOR_EOVERLAP:
        return "output arrays share memory";
    case KAVLOR_EINTERNAL:
        return "internal error";
    default:
        return "unknown error code";
    }
}

int kavlor_glpair(uint32_t n, uint32_t k, double* theta, double* weight) {
    // Rejects n = 0 as well, because no k satisfies 1 <= k <= 0.
    if (k == 0 || k > n)
        return KAVLOR_EDOMAIN;
    if (theta == nullptr || weight == nullptr)
        return KAVLOR_ENULL;
    if (AnyOverlap({theta, weight}, 1))
        return KAVLOR_EOVERLAP;
    return Guarded([&] {
        const kavlor::QuadPair pair = kavlor::GLPair(n, k);
        *theta = pair.theta;
        *weight = pair.weight;
    });
}

// The whole rule is the slice 0..n without theta. For n = 0 that range is empty, so the call
// succeeds even with null arrays.
int kavlor_roots_legendre(uint32_t n, double* x, double* w) {
    return kavlor_roots_legendre_slice(n, 0, n, x, w, nullptr);
}

int kavlor_roots_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta) {
    // A smallest order of 0 lets the empty rule through, where the other families' slices pass 1
    // or their own smallestOrder. The lambda's parameters hide the outer names but carry the same
    // pointers.
    return CheckedSlice(n, 0, begin, end, x, w, theta, [&](double* x, double* w, double* theta) {
        kavlor::roots_legendre_slice(n, begin, end, x, w, theta);
    });
}

int kavlor_glpair_faithful(uint32_t n, uint32_t k, double* theta, double* weight, double* x) {
    return CheckedNode(n, k, kavlor::detail::GaussLegendre::smallestOrder, theta, weight, x,
                       [&] { return kavlor::GLPairFaithful(n, k); });
}

int kavlor_gauss_legendre(uint32_t n, double* x, double* w) {
    return kavlor_gauss_legendre_slice(n, 0, n, x, w, nullptr);
}

int kavlor_gauss_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta) {
    return CheckedSlice(n, kavlor::detail::GaussLegendre::smallestOrder, begin, end, x, w, theta,
                        [&](double* x, double* w, double* theta) {
                            kavlor::gauss_legendre_slice(n, begin, end, x, w, theta);
                        });
}

int kavlor_gauss_lobatto_node(uint32_t n, uint32_t k, double* theta, double* weight, double* x) {
    return CheckedNode(n, k, kavlor::detail::GaussLobatto::smallestOrder, theta, weight, x,
                       [&] { return kavlor::GaussLobattoNode(n, k); });
}

int kavlor_gauss_lobatto(uint32_t n, double* x, double* w) {
    return kavlor_gauss_lobatto_slice(n, 0, n, x, w, nullptr);
}

int kavlor_gauss_lobatto_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                               double* theta) {
    return CheckedSlice(n, kavlor::detail::GaussLobatto::smallestOrder, begin, end, x, w, theta,
                        [&](double* x, double* w, double* theta) {
                            kavlor::gauss_lobatto_slice(n, begin, end, x, w, theta);
                        });
}

int kavlor_gauss_radau_node(uint32_t n, uint32_t k, int fixed_end, double* theta, double* weight, double* x) {
    kavlor::RadauEnd fixed;
    // Tested ahead of the shared checks, since the lambda below captures `fixed` and must not see
    // it unset.
    if (!RadauEndOf(fixed_end, fixed))
        return KAVLOR_EDOMAIN;
    return CheckedNode(n, k, kavlor::detail::GaussRadau::smallestOrder, theta, weight, x,
                       [&] { return kavlor::GaussRadauNode(n, k, fixed); });
}

int kavlor_gauss_radau(uint32_t n, int fixed_end, double* x, double* w) {
    return kavlor_gauss_radau_slice(n, fixed_end, 0, n, x, w, nullptr);
}

int kavlor_gauss_radau_slice(uint32_t n, int fixed_end, uint64_t begin, uint64_t end, double* x, double* w,
                             double* theta) {
    kavlor::RadauEnd fixed;
    if (!RadauEndOf(fixed_end, fixed))
        return KAVLOR_EDOMAIN;
    return CheckedSlice(n, kavlor::detail::GaussRadau::smallestOrder, begin, end, x, w, theta,
                        [&](double* x, double* w, double* theta) {
                            kavlor::gauss_radau_slice(n, fixed, begin, end, x, w, theta);
                        });
}

int kavlor_gauss_legendre_barycentric(uint32_t n, uint64_t begin, uint64_t end, double* lambda) {
    return CheckedBarycentric(
        n, kavlor::detail::GaussLegendre::smallestOrder, begin, end, lambda,
        [&](double* lambda) { kavlor::gauss_legendre_barycentric(n, begin, end, lambda); });
}

int kavlor_gauss_lobatto_barycentric(uint32_t n, uint64_t begin, uint64_t end, double* lambda) {
    return CheckedBarycentric(
        n, kavlor::detail::GaussLobatto::smallestOrder, begin, end, lambda,
        [&](double* lambda) { kavlor::gauss_lobatto_barycentric(n, begin, end, lambda); });
}

int kavlor_gauss_radau_barycentric(uint32_t n, int fixed_end, uint64_t begin, uint64_t end, double* lambda) {
    kavlor::RadauEnd fixed;
    if (!RadauEndOf(fixed_end, fixed))
        return KAVLOR_EDOMAIN;
    return CheckedBarycentric(
        n, kavlor::detail::GaussRadau::smallestOrder, begin, end, lambda,
        [&](double* lambda) { kavlor::gauss_radau_barycentric(n, fixed, begin, end, lambda); });
}

int kavlor_roots_legendre_brute(int32_t n, double* x, double* w) {
    // The order is signed here, so negatives have to go before the cast to uint64_t below, which
    // would turn -1 into 2^64 - 1.
    if (n < 0)
        return KAVLOR_EDOMAIN;
    if (n > 0 && (x == nullptr || w == nullptr))
        return KAVLOR_ENULL;
    if (AnyOverlap({x, w}, static_cast<std::uint64_t>(n)))
        return KAVLOR_EOVERLAP;
    return Guarded([&] { kavlor::roots_legendre_brute(n, x, w); });
}

int kavlor_gauss_hermite_node(uint32_t n, uint32_t k, int probabilists, kavlor_weighted_node* node) {
    // Any nonzero `probabilists` counts as true, not just 1.
    return CheckedWeightedNode(n, k, node, [&] { return kavlor::GaussHermiteNode(n, k, probabilists != 0); });
}

int kavlor_gauss_hermite(uint32_t n, int probabilists, int weights, double* x, double* w) {
    return kavlor_gauss_hermite_slice(n, 0, n, probabilists, weights, x, w);
}

int kavlor_gauss_hermite_slice(uint32_t n, uint64_t begin, uint64_t end, int probabilists, int weights,
                               double* x, double* w) {
    kavlor::WeightForm form;
    if (!WeightFormOf(weights, form))
        return KAVLOR_EDOMAIN;
    // These rules have no theta: null is passed for it, which the overlap check ignores, and the
    // lambda leaves its third parameter unnamed. The smallest order of 1 makes n = 0 a domain
    // error.
    return CheckedSlice(n, 1, begin, end, x, w, nullptr, [&](double* x, double* w, double*) {
        kavlor::gauss_hermite_slice(n, begin, end, x, w, probabilists != 0, form);
    });
}

uint32_t kavlor_gauss_laguerre_largest_order(double alpha) {
    // Alpha is validated first, so the limit is computed for valid values only. The 0 returned
    // otherwise agrees with the node function, which accepts no order for such an alpha.
    return kavlor::detail::GaussLaguerre::ValidAlpha(alpha) ? kavlor::GaussLaguerreLargestOrder(alpha) : 0;
}

int kavlor_gauss_laguerre_node(uint32_t n, uint32_t k, double alpha, kavlor_weighted_node* node) {
    // `||` stops at an invalid alpha, so GaussLaguerreLargestOrder is not called with one. The
    // lower limits on n and k are left to CheckedWeightedNode.
    if (!kavlor::detail::GaussLaguerre::ValidAlpha(alpha) || n > kavlor::GaussLaguerreLargestOrder(alpha))
        return KAVLOR_EDOMAIN;
    return CheckedWeightedNode(n, k, node, [&] { return kavlor::GaussLaguerreNode(n, k, alpha); });
}

int kavlor_gauss_laguerre(uint32_t n, double alpha, int weights, double* x, double* w) {
    return kavlor_gauss_laguerre_slice(n, 0, n, alpha, weights, x, w);
}

int kavlor_gauss_laguerre_slice(uint32_t n, uint64_t begin, uint64_t end, double alpha, int weights,
                                double* x, double* w) {
    kavlor::WeightForm form;
    // A bad weight form or alpha is reported before the range and the pointers are looked at.
    if (!WeightFormOf(weights, form) || !kavlor::detail::GaussLaguerre::ValidAlpha(alpha))
        return KAVLOR_EDOMAIN;
    return CheckedSlice(n, 1, begin, end, x, w, nullptr, [&](double* x, double* w, double*) {
        kavlor::gauss_laguerre_slice(n, begin, end, x, w, alpha, form);
    });
}

int kavlor_gauss_hermite_range(uint32_t n, int probabilists, double min_weight, uint64_t* begin,
                               uint64_t* end) {
    // Just the two pointers are checked up front. The order and min_weight go to the core as
    // given, and an exception raised over them comes back as a code with begin and end untouched.
    return CheckedRange(begin, end,
                        [&] { return kavlor::gauss_hermite_range(n, probabilists != 0, min_weight); });
}

int kavlor_gauss_laguerre_range(uint32_t n, double alpha, double min_weight, uint64_t* begin, uint64_t* end) {
    return CheckedRange(begin, end, [&] { return kavlor::gauss_laguerre_range(n, alpha, min_weight); });
}

} // extern "C"
