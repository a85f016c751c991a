// The C interface: arguments checked before anything is written, and every
// exception turned into an error code, since none may unwind into C.
#include <kavlor/kavlor.h>
#include <kavlor/kavlor.hpp>

#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace {

template <class Body> int Guarded(const Body& body) noexcept {
    try {
        body();
        return KAVLOR_OK;
    } catch (const std::bad_alloc&) {
        return KAVLOR_ENOMEM;
    } catch (const std::out_of_range&) {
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
            const auto first = reinterpret_cast<std::uintptr_t>(*a);
            const auto second = reinterpret_cast<std::uintptr_t>(*b);
            if (*a != nullptr && *b != nullptr && count > 0 && first < second + bytes &&
                second < first + bytes)
                return true;
        }
    return false;
}

using SliceFunction = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);

// Elements begin..end of either evaluation's rule, after the checks they share.
int CheckedSlice(SliceFunction slice, uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                 double* theta, uint32_t smallest = 0) noexcept {
    if (n < smallest || begin > end || end > n)
        return KAVLOR_EDOMAIN;
    if (begin < end && (x == nullptr || w == nullptr))
        return KAVLOR_ENULL;
    if (AnyOverlap({x, w, theta}, end - begin))
        return KAVLOR_EOVERLAP;
    return Guarded([&] { slice(n, begin, end, x, w, theta); });
}

// A faithful node of any family, after the checks they share.
template <class Node>
int CheckedNode(uint32_t n, uint32_t k, uint32_t smallest, double* theta, double* weight, double* x,
                const Node& node) noexcept {
    if (n < smallest || k == 0 || k > n)
        return KAVLOR_EDOMAIN;
    if (theta == nullptr || weight == nullptr || x == nullptr)
        return KAVLOR_ENULL;
    if (AnyOverlap({theta, weight, x}, 1))
        return KAVLOR_EOVERLAP;
    return Guarded([&] {
        const kavlor::FaithfulPair pair = node();
        *theta = pair.theta;
        *weight = pair.weight;
        *x = pair.x;
    });
}

// The slice of a Gauss-Radau rule with the given end fixed, as a SliceFunction.
template <kavlor::RadauEnd FixedAt>
void RadauSlice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w, double* theta) {
    kavlor::gauss_radau_slice(n, FixedAt, begin, end, x, w, theta);
}

} // namespace

extern "C" {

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

int kavlor_roots_legendre(uint32_t n, double* x, double* w) {
    return kavlor_roots_legendre_slice(n, 0, n, x, w, nullptr);
}

int kavlor_roots_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta) {
    return CheckedSlice(kavlor::roots_legendre_slice, n, begin, end, x, w, theta);
}

int kavlor_glpair_faithful(uint32_t n, uint32_t k, double* theta, double* weight, double* x) {
    return CheckedNode(n, k, 1, theta, weight, x, [&] { return kavlor::GLPairFaithful(n, k); });
}

int kavlor_gauss_legendre(uint32_t n, double* x, double* w) {
    return kavlor_gauss_legendre_slice(n, 0, n, x, w, nullptr);
}

int kavlor_gauss_legendre_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                                double* theta) {
    return CheckedSlice(kavlor::gauss_legendre_slice, n, begin, end, x, w, theta);
}

int kavlor_gauss_lobatto_node(uint32_t n, uint32_t k, double* theta, double* weight, double* x) {
    return CheckedNode(n, k, 2, theta, weight, x, [&] { return kavlor::GaussLobattoNode(n, k); });
}

int kavlor_gauss_lobatto(uint32_t n, double* x, double* w) {
    return kavlor_gauss_lobatto_slice(n, 0, n, x, w, nullptr);
}

int kavlor_gauss_lobatto_slice(uint32_t n, uint64_t begin, uint64_t end, double* x, double* w,
                               double* theta) {
    return CheckedSlice(kavlor::gauss_lobatto_slice, n, begin, end, x, w, theta, 2);
}

int kavlor_gauss_radau_node(uint32_t n, uint32_t k, int fixed_end, double* theta, double* weight, double* x) {
    if (fixed_end != KAVLOR_RADAU_MINUS && fixed_end != KAVLOR_RADAU_PLUS)
        return KAVLOR_EDOMAIN;
    const auto fixed = fixed_end == KAVLOR_RADAU_PLUS ? kavlor::RadauEnd::Plus : kavlor::RadauEnd::Minus;
    return CheckedNode(n, k, 1, theta, weight, x, [&] { return kavlor::GaussRadauNode(n, k, fixed); });
}

int kavlor_gauss_radau(uint32_t n, int fixed_end, double* x, double* w) {
    return kavlor_gauss_radau_slice(n, fixed_end, 0, n, x, w, nullptr);
}

int kavlor_gauss_radau_slice(uint32_t n, int fixed_end, uint64_t begin, uint64_t end, double* x, double* w,
                             double* theta) {
    if (fixed_end != KAVLOR_RADAU_MINUS && fixed_end != KAVLOR_RADAU_PLUS)
        return KAVLOR_EDOMAIN;
    return CheckedSlice(fixed_end == KAVLOR_RADAU_PLUS ? RadauSlice<kavlor::RadauEnd::Plus>
                                                       : RadauSlice<kavlor::RadauEnd::Minus>,
                        n, begin, end, x, w, theta, 1);
}

int kavlor_roots_legendre_brute(int32_t n, double* x, double* w) {
    if (n < 0)
        return KAVLOR_EDOMAIN;
    if (n > 0 && (x == nullptr || w == nullptr))
        return KAVLOR_ENULL;
    if (AnyOverlap({x, w}, static_cast<std::uint64_t>(n)))
        return KAVLOR_EOVERLAP;
    return Guarded([&] { kavlor::roots_legendre_brute(n, x, w); });
}

} // extern "C"
