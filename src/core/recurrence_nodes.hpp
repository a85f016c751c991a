// Node k of the n-point generalised Gauss-Laguerre rule (weight x^alpha e^-x
// on [0, inf), alpha > -1 at run time) and of the Gauss-Hermite rule (weight
// e^-x^2 on R), by Newton's method on the three-term recurrence: O(n) per
// node, for orders small against alpha or small enough for a few passes of
// the recurrence (up to about 10^4). Internal to the core. Nodes are numbered
// k = 1..n by increasing x.
//
// Laguerre. The monic polynomials pi_j = (-1)^j j! L_j^(alpha) follow
//   pi_{j+1} = (x - (2j + 1 + alpha)) pi_j - j (j + alpha) pi_{j-1},
// pi_0 = 1, pi_{-1} = 0, with integral pi_j^2 W = h_j = j! Gamma(j + alpha + 1).
// Their values are carried as mantissas and one common power of two: when
// they pass 2^600 the recurrence scales them by 2^-600. The orthonormal
// p_j sqrt(W) differ from them by the factor sqrt(W / h_j), applied in
// logarithms, so nothing overflows or underflows at any order or node.
// From x L_n' = n L_n - (n + alpha) L_{n-1} and Laguerre's equation
// x y'' + (alpha + 1 - x) y' + n y = 0 come the derivatives
//   x pi_n' = n pi_n + n (n + alpha) pi_{n-1},  x pi_n'' = (x - alpha - 1) pi_n' - n pi_n,
// and by Christoffel and Darboux, at a zero x of pi_n,
//   w = x h_{n-1} / (n (n + alpha) pi_{n-1}(x)^2),
// so ln w = ln x + ln h_{n-1} - ln(n (n + alpha)) - 2 ln |pi_{n-1}(x)|, with
// ln h_{n-1} = 2 ln Gamma(n) + [ln Gamma(n + alpha) - ln Gamma(n)]. The scaled
// weight is w e^x x^-alpha.
//
// The k-th zero: the signs of pi_0(x), ..., pi_n(x) change as often as pi_n
// has zeros above x (a Sturm sequence), so each pass of the recurrence also
// says on which side of the k-th zero x lies. Newton's method in double,
// started from the WKB estimate below, keeps a bracket of the zero from these
// counts and bisects whenever a step would leave it or start from beyond a
// neighbouring zero, and checks the counts on both sides of the zero it
// ends at: it finds the k-th zero, whatever the start.
// One pass in double-double from there makes a step of second order (error
// the cube of the double's, far below 1e-30) and gives pi_{n-1} at the new
// point from its Taylor series, its derivatives from the same two relations.
//
// Hermite. H_2m(x) and H_2m+1(x) / x are polynomials in y = x^2, the monic
// Laguerre ones of alpha = -1/2 and +1/2 up to constant factors: the nodes of
// order n = 2m (+1) are 0 (odd n) and +-sqrt(y) over the zeros y of
// L_m^(-+1/2); their weights are w^L / 2 (even n) and w^L / (2y) (odd n),
// both with the scaled weight w e^x^2 = (w e^y y^-alpha)^L / (2x). The middle
// node of an odd order has w = pi Gamma(m + 1) / (2 Gamma(m + 3/2)).
#pragma once

#include <cmath>
#include <cstdint>

#include "dd_elementary.hpp"

namespace kavlor::detail::recurrence {

// A node and its weight, rounded once each, with the unrounded x and
// ln(w / W(x)) for callers that go on computing.
struct RecurrenceNode {
    dd::DoubleDouble x;
    dd::DoubleDouble logScaledWeight; // ln(w / W(x))
    double weight;                    // w, subnormal or 0 only where it rounds so
    double scaledWeight;              // w / W(x)
    double logWeight;                 // ln w
};

namespace {

// --- the first estimate -----------------------------------------------------------------

// (-1)^k / (2k + 1), k = 21..0: atan v = sum (-1)^k v^(2k+1) / (2k + 1).
inline constexpr double AtanSeries[] = {-1.0 / 43, 1.0 / 41, -1.0 / 39, 1.0 / 37, -1.0 / 35, 1.0 / 33,
                                        -1.0 / 31, 1.0 / 29, -1.0 / 27, 1.0 / 25, -1.0 / 23, 1.0 / 21,
                                        -1.0 / 19, 1.0 / 17, -1.0 / 15, 1.0 / 13, -1.0 / 11, 1.0 / 9,
                                        -1.0 / 7,  1.0 / 5,  -1.0 / 3,  1.0 / 1};

// atan t for t >= 0 to a few ulps, for the first estimates only: t > 1 by
// pi/2 - atan(1/t), then t > tan(pi/8) by pi/4 + atan((t - 1)/(t + 1)), and
// the series for |v| <= tan(pi/8) (v^44 / 45 < 1e-18).
KAVLOR_INLINE double AtanGuess(double t) {
    const bool inverted = t > 1.0;
    if (inverted)
        t = 1.0 / t;
    const bool shifted = t > 0.41421356237309503;
    const double v = shifted ? (t - 1.0) / (t + 1.0) : t;
    double angle = v * Horner(AtanSeries, v * v);
    if (shifted)
        angle = angle + 0.7853981633974483;
    return inverted ? 1.5707963267948966 - angle : angle;
}

// The k-th zero of L_n^(alpha) from the WKB phase of u = e^(-x/2) x^((alpha+1)/2) L_n,
// u'' + Q u = 0 with Langer's Q = (nu x - x^2 - A^2) / (4 x^2) = (x - a)(b - x) / (4 x^2),
// nu = 4n + 2 alpha + 2, A = max(alpha, 0), a b = A^2, a + b = nu. On
// x = (a + b t^2) / (1 + t^2), t in [0, inf), with c = nu / 2, r = (b - a) / 2,
//   Phi(t) = integral_a^x sqrt(Q) = c atan t + r t / (1 + t^2) - A atan(b t / A),
//   Phi'(t) = 4 r^2 t^2 / ((1 + t^2)^2 (a + b t^2)),
// and the zeros lie near Phi = (k - 1/4 + (alpha - A)/2) pi: the Airy phase
// 3 pi / 4 of the first zero from each turning point, and for alpha < 0 the
// Bessel phase of J_alpha at x = 0 (where Langer's A = 0, a = 0). Solved by
// Newton's method in t, bracketed. Good to a small fraction of the spacing; the
// bracketed Newton's method on the recurrence does the rest.
KAVLOR_INLINE double LaguerreEstimate(std::uint32_t n, double alpha, std::uint32_t k) {
    const double A = alpha > 0.0 ? alpha : 0.0;
    const double c = 2.0 * n + alpha + 1.0;
    const double r = std::sqrt((c - A) * (c + A));
    const double b = c + r;
    const double a = A * (A / b);
    const double target = (k - 0.25 + 0.5 * (alpha - A)) * 3.141592653589793;
    const auto phase = [&](double t) {
        const double turning = A > 0.0 ? A * AtanGuess(b * t / A) : 0.0;
        return c * AtanGuess(t) + r * t / (1.0 + t * t) - turning;
    };
    double low = 0.0, high = 1.0;
    while (phase(high) < target)
        high = 2.0 * high;
    double t = 0.5 * high;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double value = phase(t) - target;
        if (value < 0.0)
            low = t;
        else
            high = t;
        const double s = 1.0 + t * t;
        const double derivative = 4.0 * r * r / (s * s * ((a > 0.0 ? a / (t * t) : 0.0) + b));
        double next = t - value / derivative;
        if (!(next > low && next < high))
            next = 0.5 * (low + high);
        const bool done = std::fabs(next - t) <= 1e-9 * t; // far below the estimate's own error
        t = next;
        if (done)
            break;
    }
    return (a + b * t * t) / (1.0 + t * t);
}

// --- Newton's method in double ----------------------------------------------------------

// pi_n(x) and pi_{n-1}(x) scaled by a common power of two, and the number of
// zeros of pi_n below x: n less the sign changes of pi_0, ..., pi_n.
struct RecurrenceValues {
    double last;
    double previous;
    std::uint32_t zerosBelow;
};

KAVLOR_INLINE RecurrenceValues LaguerreRecurrence(std::uint32_t n, double alpha, double x) {
    double previous = 0.0, current = 1.0;
    std::uint32_t changes = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const double i = j;
        const double next = (x - (2.0 * i + 1.0 + alpha)) * current - i * (i + alpha) * previous;
        changes += std::signbit(next) != std::signbit(current);
        previous = current;
        current = next;
        if (std::fabs(current) > 0x1p600) {
            current = current * 0x1p-600;
            previous = previous * 0x1p-600;
        }
    }
    return {current, previous, n - changes};
}

// The k-th zero of pi_n to about 1e-15 of the spacing of the zeros, or
// the rounding noise of the recurrence in double. Once Newton's step falls
// below 1e-10 of x, the counts at next (1 -+ 2^-26) must be k - 1 and k: 2^-26
// lies far above the noise and far below the relative spacing of the zeros
// (at least about n^(-2/3), at the largest zeros); a start that crept into a
// neighbouring zero fails this and bisection takes over.
KAVLOR_INLINE double LaguerreZeroDouble(std::uint32_t n, double alpha, std::uint32_t k) {
    const double order = n;
    const double product = order * (order + alpha); // n (n + alpha)
    // Gershgorin's bound on the eigenvalues of the Jacobi matrix: every zero
    // lies below max_j (2j + 1 + alpha) + sqrt(j (j + alpha)) + sqrt((j + 1)(j + 1 + alpha)).
    double low = 0.0, high = 4.0 * order + 2.0 * alpha + 2.0;
    const auto narrow = [&](double x, std::uint32_t zerosBelow) {
        if (zerosBelow >= k)
            high = x < high ? x : high;
        else
            low = x > low ? x : low;
    };
    double x = LaguerreEstimate(n, alpha, k);
    if (!(x > low && x < high))
        x = 0.5 * (low + high);
    for (int iteration = 0; iteration < 200; ++iteration) {
        const RecurrenceValues values = LaguerreRecurrence(n, alpha, x);
        narrow(x, values.zerosBelow);
        const double step = x * values.last / (order * values.last + product * values.previous);
        double next = x - step;
        // From between the neighbouring zeros and inside the bracket, Newton's
        // iterates can only approach the k-th zero.
        const bool between = values.zerosBelow + 1 >= k && values.zerosBelow <= k;
        if (between && std::fabs(step) <= 1e-10 * x) {
            const double below = next * (1.0 - 0x1p-26), above = next * (1.0 + 0x1p-26);
            const std::uint32_t countBelow = LaguerreRecurrence(n, alpha, below).zerosBelow;
            const std::uint32_t countAbove = LaguerreRecurrence(n, alpha, above).zerosBelow;
            if (countBelow + 1 == k && countAbove == k)
                return next;
            narrow(below, countBelow);
            narrow(above, countAbove);
            next = 0.5 * (low + high);
        } else if (!between || !(next > low && next < high)) {
            next = 0.5 * (low + high);
        }
        x = next;
    }
    return x;
}

// --- the double-double pass -------------------------------------------------------------

// pi_n, pi_{n-1} and pi_{n-2} at a double x, their common factor 2^-exponent.
struct RecurrenceValuesDD {
    dd::DoubleDouble last;
    dd::DoubleDouble previous;
    dd::DoubleDouble beforePrevious;
    int exponent;
};

// Each coefficient is good to 2^-106 of itself: 2j + 1 + alpha by TwoSum,
// then x less it (so that near the zeros close to 0, where x and 1 + alpha
// are small, nothing of size 1 is rounded on the way), j alpha by TwoProduct
// (j < 2^26, so j^2 is exact).
template <bool Fma>
KAVLOR_INLINE RecurrenceValuesDD LaguerreRecurrenceDD(std::uint32_t n, double alpha, double x) {
    dd::DoubleDouble before = {0.0, 0.0}, previous = {0.0, 0.0}, current = {1.0, 0.0};
    int exponent = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const double i = j;
        const dd::DoubleDouble diagonal = dd::TwoSum(2.0 * i + 1.0, alpha);
        const dd::DoubleDouble c = dd::Add(dd::TwoSum(x, -diagonal.hi), -diagonal.lo);
        const dd::DoubleDouble b = dd::Add(dd::TwoProduct<Fma>(i, alpha), i * i);
        const dd::DoubleDouble next =
            dd::Add(dd::Multiply<Fma>(c, current), dd::Negative(dd::Multiply<Fma>(b, previous)));
        before = previous;
        previous = current;
        current = next;
        if (std::fabs(current.hi) > 0x1p600) {
            current = {current.hi * 0x1p-600, current.lo * 0x1p-600};
            previous = {previous.hi * 0x1p-600, previous.lo * 0x1p-600};
            before = {before.hi * 0x1p-600, before.lo * 0x1p-600};
            exponent = exponent + 600;
        }
    }
    return {current, previous, before, exponent};
}

// A zero of the Laguerre family before rounding: x, ln w and ln(w e^x x^-alpha).
struct LaguerreZero {
    dd::DoubleDouble x;
    dd::DoubleDouble logWeight;
    dd::DoubleDouble logScaledWeight;
};

// ln h_{n-1} - ln(n (n + alpha)): ln w = this + ln x - 2 ln |pi_{n-1}(x)|.
template <bool Fma> KAVLOR_INLINE dd::DoubleDouble LaguerreLogNormaliser(std::uint32_t n, double alpha) {
    const double order = n;
    const dd::DoubleDouble product = dd::Add(dd::TwoProduct<Fma>(order, alpha), order * order);
    const dd::DoubleDouble logGamma = dd::LogGamma<Fma>(order);
    const dd::DoubleDouble logH = dd::Add(dd::Add(logGamma, logGamma), dd::LogGammaRatio<Fma>(order, alpha));
    return dd::Add(logH, dd::Negative(dd::Log<Fma>(product)));
}

template <bool Fma>
KAVLOR_INLINE LaguerreZero LaguerreZeroOf(std::uint32_t n, double alpha, std::uint32_t k,
                                          dd::DoubleDouble logNormaliser) {
    if (n == 1) {
        // x = 1 + alpha, w = Gamma(1 + alpha): ln w is 0 exactly at alpha = 0.
        const dd::DoubleDouble root = dd::TwoSum(1.0, alpha);
        const dd::DoubleDouble logWeight = dd::LogGammaRatio<Fma>(1.0, alpha);
        const dd::DoubleDouble logScaled =
            dd::Add(dd::Add(logWeight, root), dd::Negative(dd::Multiply<Fma>(dd::Log<Fma>(root), alpha)));
        return {root, logWeight, logScaled};
    }
    const double x = LaguerreZeroDouble(n, alpha, k);
    const RecurrenceValuesDD values = LaguerreRecurrenceDD<Fma>(n, alpha, x);
    const double order = n, lower = order - 1.0;

    // pi_n and its derivatives at x; the step u + (f'' / 2f') u^2, u = f / f'.
    const dd::DoubleDouble f = values.last;
    const dd::DoubleDouble nTimesNPlusAlpha = dd::Add(dd::TwoProduct<Fma>(order, alpha), order * order);
    const dd::DoubleDouble fPrime = dd::Quotient<Fma>(
        dd::Add(dd::Multiply<Fma>(f, order), dd::Multiply<Fma>(values.previous, nTimesNPlusAlpha)), {x, 0.0});
    const double fSecond = -((alpha + 1.0 - x) * fPrime.hi + order * f.hi) / x;
    const dd::DoubleDouble u = dd::Quotient<Fma>(f, fPrime);
    const double secondOrder = fSecond / (2.0 * fPrime.hi) * u.hi * u.hi;
    const dd::DoubleDouble step = dd::Add(u, secondOrder);
    const dd::DoubleDouble root = dd::Add(dd::TwoSum(x, -step.hi), -step.lo);

    // pi_{n-1} at the root from its value and derivatives at x. The step
    // changes it by up to 1e-11 of itself, so the first-order term is made in
    // double-double (its two terms may nearly cancel, too); the second-order
    // term is the last needed.
    const dd::DoubleDouble g = values.previous;
    const dd::DoubleDouble lowerTimesLowerPlusAlpha =
        dd::Add(dd::TwoProduct<Fma>(lower, alpha), lower * lower);
    const dd::DoubleDouble gPrime =
        dd::Quotient<Fma>(dd::Add(dd::Multiply<Fma>(g, lower),
                                  dd::Multiply<Fma>(values.beforePrevious, lowerTimesLowerPlusAlpha)),
                          {x, 0.0});
    const double gSecond = -((alpha + 1.0 - x) * gPrime.hi + lower * g.hi) / x;
    const dd::DoubleDouble delta = dd::Negative(step);
    const dd::DoubleDouble firstOrder = dd::Multiply<Fma>(gPrime, delta);
    const dd::DoubleDouble gAtRoot = dd::Add(dd::Add(g, firstOrder), 0.5 * gSecond * delta.hi * delta.hi);

    const dd::DoubleDouble logX = dd::Log<Fma>(root);
    const dd::DoubleDouble logG = dd::Log<Fma>(gAtRoot.hi < 0 ? dd::Negative(gAtRoot) : gAtRoot);
    // ln |pi_{n-1}| = ln |g| + exponent ln 2, ln 2 from its three parts.
    const double e = values.exponent;
    const dd::DoubleDouble logScale = dd::Add(dd::Multiply<Fma>(dd::LogTwo, e), e * dd::LogTwoParts[2]);
    const dd::DoubleDouble logPi = dd::Add(logG, logScale);
    const dd::DoubleDouble logWeight =
        dd::Add(dd::Add(logNormaliser, logX), dd::Negative(dd::Add(logPi, logPi)));
    const dd::DoubleDouble logScaledWeight =
        dd::Add(dd::Add(logWeight, root), dd::Negative(dd::Multiply<Fma>(logX, alpha)));
    return {root, logWeight, logScaledWeight};
}

template <bool Fma>
KAVLOR_INLINE RecurrenceNode Rounded(dd::DoubleDouble x, dd::DoubleDouble logWeight,
                                     dd::DoubleDouble logScaledWeight) {
    return {x, logScaledWeight, dd::ExpToDouble<Fma>(logWeight), dd::ExpToDouble<Fma>(logScaledWeight),
            logWeight.hi};
}

} // namespace

// The n-point generalised Gauss-Laguerre rule, 1 <= n < 2^26 (in practice
// up to some 10^4: each node costs a few passes of n steps), alpha > -1.
template <bool Fma> struct LaguerreRecurrenceRule {
    std::uint32_t n;
    double alpha;
    dd::DoubleDouble logNormaliser;

    LaguerreRecurrenceRule(std::uint32_t order, double a)
        : n(order), alpha(a), logNormaliser(LaguerreLogNormaliser<Fma>(order, a)) {}

    // The k-th node by increasing x, 1 <= k <= n.
    RecurrenceNode Node(std::uint32_t k) const {
        const LaguerreZero zero = LaguerreZeroOf<Fma>(n, alpha, k, logNormaliser);
        return Rounded<Fma>(zero.x, zero.logWeight, zero.logScaledWeight);
    }
};

// The n-point Gauss-Hermite rule (weight e^-x^2), 1 <= n < 2^27, from the
// Laguerre rule of m = floor(n / 2) points and alpha = -1/2 (even n) or +1/2 (odd n).
template <bool Fma> struct HermiteRecurrenceRule {
    std::uint32_t n;
    LaguerreRecurrenceRule<Fma> half;

    explicit HermiteRecurrenceRule(std::uint32_t order)
        : n(order), half(order / 2 > 0 ? order / 2 : 1, order % 2 == 0 ? -0.5 : 0.5) {}

    // The k-th node by increasing x, 1 <= k <= n: -x_k = x_{n+1-k}.
    RecurrenceNode Node(std::uint32_t k) const {
        const std::uint32_t m = n / 2;
        if (n % 2 == 1 && k == m + 1) {
            // pi Gamma(m + 1) / (2 Gamma(m + 3/2)), at x = 0 where w = w e^x^2.
            const dd::DoubleDouble halfPi = {0.5 * dd::PiHiLo.hi, 0.5 * dd::PiHiLo.lo};
            const dd::DoubleDouble logWeight =
                dd::Add(dd::Log<Fma>(halfPi), dd::Negative(dd::LogGammaRatio<Fma>(m + 1.0, 0.5)));
            return Rounded<Fma>({0.0, 0.0}, logWeight, logWeight);
        }
        const bool upper = k > n - m; // the m nodes above 0
        const std::uint32_t i = upper ? k - (n - m) : m + 1 - k;
        const LaguerreZero zero = LaguerreZeroOf<Fma>(m, half.alpha, i, half.logNormaliser);
        const dd::DoubleDouble x = dd::Sqrt<Fma>(zero.x);
        // ln(w e^x^2) = ln(w e^y y^-alpha)^L - ln 2 - ln x, and ln w = that - y.
        const dd::DoubleDouble logScaled =
            dd::Add(zero.logScaledWeight, dd::Negative(dd::Add(dd::Log<Fma>(x), dd::LogTwo)));
        const dd::DoubleDouble logWeight = dd::Add(logScaled, dd::Negative(zero.x));
        return Rounded<Fma>(upper ? x : dd::Negative(x), logWeight, logScaled);
    }
};

} // namespace kavlor::detail::recurrence
