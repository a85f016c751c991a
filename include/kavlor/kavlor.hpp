// Kavlor: Gauss–Legendre, Gauss–Lobatto, Gauss–Radau, Gauss–Hermite and
// Gauss–Laguerre quadrature rules.
//
// Nodes of an n-point rule on [-1, 1] are numbered k = 1..n by increasing angle
// theta, so node 1 has x = cos(theta) nearest +1. Node n + 1 - k mirrors node k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavlor {

// One node of a rule: its angle and its weight; the node itself is x() = cos(theta).
struct QuadPair {
    double theta;
    double weight;

    // Assigns neither field. Being defaulted, `QuadPair()` still value-initialises
    // to zeros, which the Python type relies on.
    QuadPair() = default;
    QuadPair(double theta, double weight) : theta(theta), weight(weight) {}

    double x() const;
};

namespace detail {
// The rule's vectors' memory, defined in the library for double only.
template <class T> struct BufferAllocator {
    using value_type = T;
    BufferAllocator() = default;
    template <class U> BufferAllocator(const BufferAllocator<U>&) noexcept {}
    T* allocate(std::size_t count);
    void deallocate(T* p, std::size_t count) noexcept;
    // The memory arrives zero-filled: value-initialised elements need no store.
    template <class U> void construct(U*) noexcept { static_assert(std::is_floating_point_v<U>); }
    template <class U> bool operator==(const BufferAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const BufferAllocator<U>&) const noexcept { return false; }
};
extern template struct BufferAllocator<double>;
} // namespace detail

// A vector of doubles whose pages are first touched by the threads that fill them.
using Buffer = std::vector<double, detail::BufferAllocator<double>>;

// A whole rule of any family: nodes x in increasing order, then their
// weights; n elements each.
using Rule = std::pair<Buffer, Buffer>;
// The name the Gauss-Legendre rules first had, kept for callers that use it.
using LegendreRule = Rule;

// Pair k of the n-point rule in O(1). Valid for n >= 1 and 1 <= k <= n, every
// order up to 2^32 - 1 included; outside that domain both fields are quiet NaNs.
QuadPair GLPair(std::uint32_t n, std::uint32_t k);

// The whole n-point rule, element i being node n - i, computed in parallel.
// Element i is bit for bit GLPair(n, n - i).x() and its weight.
Rule roots_legendre(std::uint32_t n);

// Elements begin <= i < end of the whole n-point rule, bit for bit as
// roots_legendre gives them, written to x[i - begin] unless x is null,
// w[i - begin], and the node angles to theta[i - begin] unless theta is null.
// One parallel loop; every order up to 2^32 - 1. Throws std::out_of_range,
// writing nothing, unless begin <= end <= n.
void roots_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta);

// One node of a rule from the faithful evaluation: angle, weight and the node
// x itself, each within a little over half an ulp of the exact value (x
// relatively, also near the middle of large rules). The bits are this library's
// own, the same on every machine and with no call to libm: x is not cos(theta).
struct FaithfulPair {
    double theta;
    double weight;
    double x;
};

// Pair k of the n-point rule by the faithful evaluation, in O(1). Valid for
// n >= 1 and 1 <= k <= n; outside that domain all three fields are quiet NaNs.
// Mirrored nodes have exactly -x and the same weight, the middle node of an
// odd order x = 0 and theta = pi/2 (the double 1.5707963267948966).
FaithfulPair GLPairFaithful(std::uint32_t n, std::uint32_t k);

// The whole n-point rule by the faithful evaluation, x in increasing order:
// element i is GLPairFaithful(n, n - i).x and its weight. Computed in parallel.
Rule gauss_legendre(std::uint32_t n);

// Elements begin <= i < end of the n-point rule by the faithful evaluation,
// element i being node n - i (the order of roots_legendre_slice), bit for bit
// GLPairFaithful(n, n - i): x[i - begin] unless x is null, w[i - begin] and,
// unless theta is null, theta[i - begin]. One parallel loop; the bits do not
// depend on the number of threads. Throws std::out_of_range, writing nothing,
// unless begin <= end <= n.
void gauss_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta);

// Gauss-Lobatto and Gauss-Radau rules by the faithful evaluation: node, angle
// and weight each within a little over half an ulp, the fixed ends exactly
// x = -1 or +1 (angle pi, the double 3.141592653589793, or 0) with correctly
// rounded weights. Numbering as above: node k = 1..n by increasing angle, and
// element i of a whole rule or slice is node n - i, so x increases with i.
//
// Gauss-Lobatto, n >= 2: x = +1 and -1 and the n - 2 zeros of P'_{n-1};
// w = 2 / (n (n - 1) P_{n-1}(x)^2). Exact for degree <= 2n - 3. Symmetric:
// mirrored nodes have exactly -x and the same weight, the middle node of an
// odd order x = 0 and theta = pi/2 (the double 1.5707963267948966).
//
// Gauss-Radau, n >= 1: one end fixed and the n - 1 zeros of
// (P_{n-1}(x) + P_n(x)) / (1 + x) when it is -1 (RadauEnd::Minus), the mirror
// image of that rule when it is +1 (RadauEnd::Plus, exactly -x and the same
// weights). Exact for degree <= 2n - 2.

// Pair k of the n-point Lobatto rule, in O(1) for every order up to 2^32 - 1.
// Valid for n >= 2 and 1 <= k <= n; outside, all three fields are quiet NaNs.
FaithfulPair GaussLobattoNode(std::uint32_t n, std::uint32_t k);

// The whole n-point Lobatto rule, x increasing, computed in parallel: element i
// is GaussLobattoNode(n, n - i). Throws std::out_of_range for n < 2.
Rule gauss_lobatto(std::uint32_t n);

// Elements begin <= i < end of that rule, bit for bit as the whole rule, into
// x[i - begin] unless x is null, w[i - begin] and theta[i - begin] unless theta
// is null. Throws std::out_of_range, writing nothing, for n < 2 or unless
// begin <= end <= n.
void gauss_lobatto_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         double* theta);

// The fixed end of a Gauss-Radau rule.
enum class RadauEnd { Minus, Plus };

// Pair k of the n-point Radau rule with the given end fixed, in O(1) for every
// order up to 2^32 - 1. Valid for n >= 1 and 1 <= k <= n; outside, quiet NaNs.
FaithfulPair GaussRadauNode(std::uint32_t n, std::uint32_t k, RadauEnd fixed = RadauEnd::Minus);

// The whole n-point Radau rule, x increasing, computed in parallel: element i
// is GaussRadauNode(n, n - i, fixed). Throws std::out_of_range for n < 1.
Rule gauss_radau(std::uint32_t n, RadauEnd fixed = RadauEnd::Minus);

// Elements begin <= i < end of that rule, as gauss_lobatto_slice. Throws
// std::out_of_range, writing nothing, for n < 1 or unless begin <= end <= n.
void gauss_radau_slice(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end, double* x,
                       double* w, double* theta);

// Barycentric weights of elements begin <= i < end of the faithful rules into
// lambda[i - begin], for interpolation at the nodes: each proportional to
// 1 / prod_{j != i} (x_i - x_j), with the common scale
//   Gauss-Legendre  (-1)^i sin(theta_i) sqrt(w_i)
//   Gauss-Lobatto   (-1)^i sqrt(w_i)
//   Gauss-Radau     (-1)^i sqrt((1 - x_i) w_i) with -1 fixed, (-1)^i sqrt((1 + x_i) w_i) with +1 fixed,
// so that element 0 is positive; each within 1 ulp of that value. In
// parallel, the same bits on any number of threads. Throws std::out_of_range,
// writing nothing, for an order outside the family's or unless begin <= end <= n.
void gauss_legendre_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda);
void gauss_lobatto_barycentric(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* lambda);
void gauss_radau_barycentric(std::uint32_t n, RadauEnd fixed, std::uint64_t begin, std::uint64_t end,
                             double* lambda);

// Gauss-Hermite and generalised Gauss-Laguerre rules by the faithful
// evaluation, on infinite intervals. Nodes are numbered k = 1..n by
// increasing x, and element i of a whole rule or slice is node i + 1.
//
// Gauss-Hermite (physicists'), n >= 1: weight e^(-x^2) on R, total sqrt(pi);
// the zeros of H_n, w = 2^(n-1) n! sqrt(pi) / (n^2 H_(n-1)(x)^2). Symmetric:
// mirrored nodes have exactly -x and the same weights, the middle node of an
// odd order is x = 0. Probabilists' (weight e^(-x^2/2), total sqrt(2 pi)):
// nodes and weights sqrt(2) times the physicists'.
//
// Generalised Gauss-Laguerre, n >= 1 and alpha > -1: weight x^alpha e^(-x)
// on [0, inf), total Gamma(alpha + 1); the zeros of L_n^(alpha),
// w = Gamma(n + alpha + 1) / (n! x L_n^(alpha)'(x)^2).
//
// Each weight comes three ways: w itself (subnormal or 0 only where the exact
// weight rounds so), the scaled weight w / W(x), for sums of f(x) w / W(x)
// that approximate the integral of f alone, and ln w; neither of the last two
// underflows at any order. x (relatively), the scaled weight and ln w each lie
// within a little over half an ulp of the exact values, and w too where it is
// a normal double. Exact for degree <= 2n - 1.
struct WeightedNode {
    double x;
    double weight;
    double scaled_weight;
    double log_weight;
};

// Which of a node's weights a slice or whole rule writes.
enum class WeightForm { Plain, Scaled, Log };

// Node k of the n-point rule, k = 1..n by increasing x. Outside that domain
// (and for alpha <= -1 or not finite) all four fields are quiet NaNs.
WeightedNode GaussHermiteNode(std::uint32_t n, std::uint32_t k, bool probabilists = false);
WeightedNode GaussLaguerreNode(std::uint32_t n, std::uint32_t k, double alpha = 0.0);

// The largest Gauss-Laguerre order at alpha: 4294967295 up to alpha = 200,
// where every order is served in O(1) a node from n = 20 + 2|alpha|; above,
// every node comes from Newton's method on the recurrence, O(n) a node, and
// orders up to 10000. Larger orders give NaN nodes and throw from the slices
// and whole rules as other out-of-range orders do.
std::uint32_t GaussLaguerreLargestOrder(double alpha);

// Elements begin <= i < end of the n-point rule, element i being node i + 1:
// x[i - begin] unless x is null, and the weight of the given form to
// w[i - begin]; bit for bit the single node's. One parallel loop; the bits do
// not depend on the number of threads. Throws std::out_of_range, writing
// nothing, for n < 1 or unless begin <= end <= n, and std::invalid_argument
// for alpha <= -1 or not finite.
void gauss_hermite_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                         bool probabilists = false, WeightForm weights = WeightForm::Plain);
void gauss_laguerre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double alpha = 0.0, WeightForm weights = WeightForm::Plain);

// The whole n-point rule, x increasing, computed in parallel; errors as the slices'.
Rule gauss_hermite(std::uint32_t n, bool probabilists = false, WeightForm weights = WeightForm::Plain);
Rule gauss_laguerre(std::uint32_t n, double alpha = 0.0, WeightForm weights = WeightForm::Plain);

// The elements i, begin <= i < end, of a whole rule (numbered as above)
// whose plain weight is above min_weight: with min_weight = 0 the weights
// that do not underflow to 0. The weights rise to one peak and fall, so these
// are one run; {0, 0} when no weight is above min_weight. Found from a bounded
// number of single nodes (about 2 log2 of the estimate's error plus a few: a
// few dozen), however large n is, and decided by the plain weights themselves:
// element i is in the run exactly when the rule's w[i] > min_weight. Throws
// std::invalid_argument for min_weight < 0 or not finite, or alpha <= -1 or
// not finite, and std::out_of_range for n < 1 or an order the rule is not
// computed for.
struct ElementRange {
    std::uint64_t begin;
    std::uint64_t end;
};
ElementRange gauss_hermite_range(std::uint32_t n, bool probabilists = false, double min_weight = 0.0);
ElementRange gauss_laguerre_range(std::uint32_t n, double alpha = 0.0, double min_weight = 0.0);

// Reference rule by Newton iteration on the three-term recurrence, O(n^2).
// Writes x[0..n-1] and w[0..n-1]; exactly antisymmetric, the middle node of an
// odd order exactly 0. Nothing for n <= 0.
void roots_legendre_brute(std::int32_t n, double* x, double* w);

// The roots begin <= i < end of the lower half (i < (n + 1) / 2) of that rule,
// written with their mirrors to x[i], x[n - 1 - i], w[i] and w[n - 1 - i] of
// arrays of n elements: the same bits as the whole Newton rule, however the
// roots are split into calls. Given keep_going, the calling thread asks it every
// few milliseconds of work whether to go on; once it answers false, every thread
// stops at its next check and the call returns false with roots left unwritten.
bool roots_legendre_brute_range(std::int32_t n, std::int64_t begin, std::int64_t end, double* x, double* w,
                                bool (*keep_going)(void* context) = nullptr, void* context = nullptr);

} // namespace kavlor
