// The significant elements of the Gauss-Hermite and Gauss-Laguerre rules,
// from a bounded number of single nodes (significant_range.hpp), and the
// public functions over the library's nodes.
#include "significant_range.hpp"

#include <kavlor/kavlor.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kavlor {
namespace detail {
namespace {

constexpr double Pi = 3.141592653589793;
// ln 2^-1075: an exact weight below half the smallest subnormal rounds to 0.
constexpr double LogOfHalfTheSmallestSubnormal = -745.1332191019412;

// The value of ln w at the edge of the run: that of the threshold, or for the
// threshold 0 that below which a weight rounds to 0.
double TargetLog(double minWeight) {
    return minWeight > 0 ? std::log(minWeight) : LogOfHalfTheSmallestSubnormal;
}

// The nodes looked at, each computed once: the searches come back to the
// elements they have just seen (the peak search asks for pairs).
class Nodes {
  public:
    explicit Nodes(const ElementNode& node) : node_(node) {}

    WeightedNode operator()(std::int64_t i) {
        for (const Seen& seen : seen_)
            if (seen.valid && seen.element == i)
                return seen.node;
        Seen& slot = seen_[next_++ % seen_.size()];
        slot = {true, i, node_(static_cast<std::uint64_t>(i))};
        return slot.node;
    }

    bool Kept(std::int64_t i, double minWeight) { return (*this)(i).weight > minWeight; }

  private:
    struct Seen {
        bool valid = false;
        std::int64_t element = 0;
        WeightedNode node{};
    };
    const ElementNode& node_;
    std::array<Seen, 8> seen_{};
    std::size_t next_ = 0;
};

// The first element b of [lo, hi] at which `holds` is true, for a predicate that
// is false before b and true from b on, and taken as true at hi without asking:
// steps from the estimate `guess`, doubling until they bracket b, then bisection.
// About 2 log2(|b - guess|) + 2 questions.
template <class Predicate>
std::int64_t FirstTrue(std::int64_t lo, std::int64_t hi, std::int64_t guess, const Predicate& holds) {
    guess = std::clamp(guess, lo, hi);
    std::int64_t falseAt = lo - 1, trueAt = hi;
    if (guess == hi || holds(guess)) {
        trueAt = guess;
        for (std::int64_t step = 1;; step *= 2) {
            const std::int64_t probe = trueAt - step;
            if (probe < lo)
                break;
            if (!holds(probe)) {
                falseAt = probe;
                break;
            }
            trueAt = probe;
        }
    } else {
        falseAt = guess;
        for (std::int64_t step = 1;; step *= 2) {
            const std::int64_t probe = falseAt + step;
            if (probe >= hi)
                break;
            if (holds(probe)) {
                trueAt = probe;
                break;
            }
            falseAt = probe;
        }
    }
    while (trueAt - falseAt > 1) {
        const std::int64_t middle = falseAt + (trueAt - falseAt) / 2;
        (holds(middle) ? trueAt : falseAt) = middle;
    }
    return trueAt;
}

// Gauss-Hermite: the nodes fill (-R, R) with the semicircle density
// sqrt(R^2 - x^2) 2n / (pi R^2), R^2 = 2n (4n for the probabilists', whose
// nodes are sqrt(2) times the physicists'), and ln w = -c x^2 + ln S with the
// scaled weight S of the node, c = 1 (1/2), S varying slowly beside e^(-c x^2).
struct HermiteModel {
    double order;
    double radius;
    double c;

    // The number of nodes below x: n (1/2 + (asin s + s sqrt(1 - s^2)) / pi), s = x / R.
    double Count(double x) const {
        const double s = std::clamp(x / radius, -1.0, 1.0);
        return order * (0.5 + (std::asin(s) + s * std::sqrt(1 - s * s)) / Pi);
    }

    // Where ln w falls to L for x >= 0, with the scaled weight of the node `at`.
    double Target(double logWeight, const WeightedNode& at, bool) const {
        const double squared = (std::log(at.scaled_weight) - logWeight) / c;
        return squared > 0 ? std::sqrt(squared) : 0.0;
    }
};

// Generalised Gauss-Laguerre: the nodes fill (0, nu), nu = 4n + 2 alpha + 2,
// with density sqrt((nu - x) / x) / (2 pi), whose first nodes are the Bessel
// zeros' x ~ j^2 / nu. The scaled weight is about the spacing, 2 pi sqrt(x /
// (nu - x)), so ln w = a ln x - x + K with a = alpha + 1/2 and K nearly constant
// where x is small beside nu: w peaks near x = a.
struct LaguerreModel {
    double a;
    double nu;

    // The number of nodes below x: (nu asin(sqrt(x / nu)) + sqrt(x (nu - x))) / (2 pi).
    double Count(double x) const {
        if (!(x > 0))
            return 0.0;
        if (x >= nu)
            return nu / 4;
        return (nu * std::asin(std::sqrt(x / nu)) + std::sqrt(x * (nu - x))) / (2 * Pi);
    }

    // Where ln w = a ln x - x + K, K fitted at the node `at`, equals L on the
    // side of the peak asked for: bisection in y = ln x of a y - e^y + K, which
    // rises to its peak y = ln a (none for a <= 0) and falls beyond.
    double Target(double logWeight, const WeightedNode& at, bool right) const {
        const double k = at.log_weight - a * std::log(at.x) + at.x;
        const auto above = [&](double y) { return a * y - std::exp(y) + k > logWeight; };
        const double peak = a > 0 ? std::log(a) : -745.0;
        double inside = peak, outside = right ? 709.0 : -745.0;
        if (!above(inside))
            return right || a > 0 ? std::exp(peak) : 0.0;
        if (above(outside))
            return std::exp(outside);
        for (int i = 0; i < 100; ++i) {
            const double middle = (inside + outside) / 2;
            (above(middle) ? inside : outside) = middle;
        }
        return std::exp(inside);
    }
};

// The edge of the run on one side of the peak element: on the right the first
// element dropped in [peak + 1, n], on the left the first element kept in [0,
// peak]. Estimated from the model at the peak, refined twice from the nodes at
// the estimates (by differences of the model's counts, which cancel its error
// where it is smooth), then found by FirstTrue from the last estimate.
template <class Model>
std::int64_t Edge(Nodes& nodes, const Model& model, double minWeight, std::int64_t peak, std::int64_t n,
                  bool right) {
    const double logWeight = TargetLog(minWeight);
    const std::int64_t lo = right ? peak + 1 : 0, hi = right ? n : peak;
    if (lo >= hi)
        return hi;
    WeightedNode at = nodes(peak);
    double estimate = model.Count(model.Target(logWeight, at, right));
    for (int refinement = 0; refinement < 2 && std::isfinite(estimate); ++refinement) {
        const auto element = std::clamp(static_cast<std::int64_t>(std::llround(estimate)), lo, hi - 1);
        at = nodes(element);
        estimate = static_cast<double>(element) + 0.5 +
                   (model.Count(model.Target(logWeight, at, right)) - model.Count(at.x));
    }
    const std::int64_t guess =
        std::isfinite(estimate) ? static_cast<std::int64_t>(std::llround(
                                      std::clamp(estimate, static_cast<double>(lo), static_cast<double>(hi))))
                                : lo + (hi - lo) / 2;
    if (right)
        return FirstTrue(lo, hi, guess, [&](std::int64_t i) { return !nodes.Kept(i, minWeight); });
    return FirstTrue(lo, hi, guess, [&](std::int64_t i) { return nodes.Kept(i, minWeight); });
}

} // namespace

ElementRange HermiteSignificantRange(std::uint32_t n, bool probabilists, double minWeight,
                                     const ElementNode& node) {
    Nodes nodes(node);
    const auto order = static_cast<std::int64_t>(n);
    // The middle node of an odd order, or the first of the two equal middle
    // weights of an even one: the weights fall from it, and mirror exactly.
    const std::int64_t peak = order / 2;
    if (!nodes.Kept(peak, minWeight))
        return {0, 0};
    const double squaredRadius = (probabilists ? 4.0 : 2.0) * static_cast<double>(n);
    const HermiteModel model{static_cast<double>(n), std::sqrt(squaredRadius), probabilists ? 0.5 : 1.0};
    const std::int64_t end = Edge(nodes, model, minWeight, peak, order, true);
    return {static_cast<std::uint64_t>(order - end), static_cast<std::uint64_t>(end)};
}

ElementRange LaguerreSignificantRange(std::uint32_t n, double alpha, double minWeight,
                                      const ElementNode& node) {
    Nodes nodes(node);
    const auto order = static_cast<std::int64_t>(n);
    const LaguerreModel model{alpha + 0.5, 4.0 * n + 2 * alpha + 2};
    // The peak: the first element from which ln w no longer rises, found from
    // the element nearest x = alpha + 1/2 (ln w is unimodal, and does not
    // overflow where w does).
    const auto guess = static_cast<std::int64_t>(std::llround(model.Count(std::max(model.a, 0.0)) - 0.5));
    const std::int64_t peak = FirstTrue(
        0, order - 1, guess, [&](std::int64_t i) { return nodes(i + 1).log_weight <= nodes(i).log_weight; });
    if (!nodes.Kept(peak, minWeight))
        return {0, 0};
    const std::int64_t begin = Edge(nodes, model, minWeight, peak, order, false);
    const std::int64_t end = Edge(nodes, model, minWeight, peak, order, true);
    return {static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(end)};
}

} // namespace detail

namespace {

void CheckThreshold(const char* name, double minWeight) {
    if (!(std::isfinite(minWeight) && minWeight >= 0))
        throw std::invalid_argument(std::string(name) + ": needs a finite min_weight >= 0");
}

} // namespace

ElementRange gauss_hermite_range(std::uint32_t n, bool probabilists, double min_weight) {
    CheckThreshold("gauss_hermite_range", min_weight);
    if (n < 1)
        throw std::out_of_range("gauss_hermite_range: needs n >= 1");
    return detail::HermiteSignificantRange(n, probabilists, min_weight, [n, probabilists](std::uint64_t i) {
        return GaussHermiteNode(n, static_cast<std::uint32_t>(i + 1), probabilists);
    });
}

ElementRange gauss_laguerre_range(std::uint32_t n, double alpha, double min_weight) {
    CheckThreshold("gauss_laguerre_range", min_weight);
    if (!(std::isfinite(alpha) && alpha > -1))
        throw std::invalid_argument("gauss_laguerre_range: needs a finite alpha > -1");
    if (n < 1)
        throw std::out_of_range("gauss_laguerre_range: needs n >= 1");
    return detail::LaguerreSignificantRange(n, alpha, min_weight, [n, alpha](std::uint64_t i) {
        const WeightedNode node = GaussLaguerreNode(n, static_cast<std::uint32_t>(i + 1), alpha);
        // NaN: an order beyond those the rule is computed for.
        if (std::isnan(node.x))
            throw std::out_of_range("gauss_laguerre_range: no rule of this order");
        return node;
    });
}

} // namespace kavlor
