// Generalised Gauss-Laguerre nodes of large order n in O(1) each: the
// expansions of tools/laguerre_expansion.py, whose docstring derives them, with
// the terms of laguerre_tables.inc (tools/gen_laguerre_tables.py). Internal to
// the core; included by gauss_laguerre.hpp.
//
// With nu = 4n + 2 alpha + 2, L = x+ = (nu + sqrt(nu^2 - 4 (alpha^2 - 1))) / 2
// the turning point, eps = L^-2, x = L t, t = sin^2(phi/2), tau = tan(phi/2):
//
//   bulk    L (phi + sin phi)/4 + sum_m Phi_m(tau) L^(1-2m) = beta = (k + alpha/2 - 1/4) pi,
//           scaled weight w e^x x^-alpha = 2 pi tau / U,  U = 1 + sum_m u_m(tau) eps^m;
//   Bessel  L Z(t) = j_{alpha,k},  Z = Z0 + sum_m eps^m Z_m, Z0 = (phi + sin phi)/4,
//           scaled weight pi S_J(j) / Z'(t), S_J(j) = 2 / (pi j J_{alpha+1}(j)^2);
//   Airy    L Xi(t) = xi_k' = (2/3)|a_k'|^(3/2), k' = n + 1 - k, psi = pi - phi,
//           Xi0 = (psi - sin psi)/4, scaled weight pi S_A(a_k') / |Xi'(t)|;
//
// ln w = ln(scaled weight) + alpha ln x - x and w = e^(ln w) rounded once. The
// Phi_m and u_m are Laurent polynomials in tau whose coefficients are
// polynomials in alpha^2 (tabulated exactly), evaluated at the rule's alpha
// once per rule. The Z_m and Xi_m follow from the Phi_m and the Bessel or Airy
// phase's inverse series order by order at each node, as the prototype's
// _solve_phase does: their terms cancel near the ends (Z_m ~ tau while its
// terms are of size tau^(1-2m)), so they are summed in double-double.
//
// Which expansion: the Bessel-type one for k <= K_J(alpha) = 9 + 3|alpha|/4
// (1 at alpha = +-1/2, whose McMahon series ends; the smallest zeros, where the
// bulk's error is that of McMahon's series for j_{alpha,k}), the Airy-type one
// for k' <= K_A = 12 (the largest), the bulk between; where the two ends
// overlap (small n) the Bessel-type one below t = 1/4 of the leading-order
// place. At n = 10^6 and 2^32 - 1, alpha = 0, the bulk agrees with the
// Bessel-type expansion to 3e-18 from k = 7 and with the Airy-type one to
// 2e-18 from k' = 7 (tests of the C++ against itself and the prototype).
//
// The bulk is solved by Newton's method in double and one step in
// double-double: the corrections from m = 2 in double, the first-order ones
// (up to 3 % of beta and 5 % of U near the bulk's start at large alpha) in
// double-double where they exceed 1e-4. The ends by Newton's method in double
// and in double-double on the full series, stopped where their terms fall
// below 1e-27 or their rounding errors take over. No libm: sines and cosines
// are sincos.hpp's or this file's double ones, logarithms dd_elementary.hpp's.
#pragma once

#include "bessel.hpp"
#include "bessel_zeros.hpp"
#include "dd_elementary.hpp"
#include "double_double.hpp"
#include "numerics.hpp"
#include "sincos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kavlor::detail {

namespace laguerre {
#include "laguerre_tables.inc"
} // namespace laguerre

namespace laguerre_detail {
namespace {

using dd::DoubleDouble;
constexpr bool Fma = false;

// The expansions' order M: terms up to L^-2M relative.
constexpr int Order = 12;
// Phi_m has 4m - 1 odd powers tau^(1-2m)..tau^(6m-3), u_m 4m + 1 even powers tau^-2m..tau^6m.
constexpr int PhaseLowest = 1 - 2 * Order, PhaseHighest = 6 * Order - 3; // -23, 69
constexpr int SlopeLowest = -2 * Order, SlopeHighest = 6 * Order;        // -24, 72
constexpr int PhasePowers = (PhaseHighest - PhaseLowest) / 2 + 1;        // 47
constexpr int SlopePowers = (SlopeHighest - SlopeLowest) / 2 + 1;        // 49

// --- arithmetic written once for double and double-double -----------------------------------

KAVLOR_INLINE double Plus(double a, double b) { return a + b; }
KAVLOR_INLINE DoubleDouble Plus(DoubleDouble a, DoubleDouble b) { return dd::Add(a, b); }
KAVLOR_INLINE double Times(double a, double b) { return a * b; }
KAVLOR_INLINE DoubleDouble Times(DoubleDouble a, DoubleDouble b) { return dd::Multiply<Fma>(a, b); }
KAVLOR_INLINE double Over(double a, double b) { return a / b; }
KAVLOR_INLINE DoubleDouble Over(DoubleDouble a, DoubleDouble b) { return dd::Quotient<Fma>(a, b); }
KAVLOR_INLINE double Minus(double a) { return -a; }
KAVLOR_INLINE DoubleDouble Minus(DoubleDouble a) { return dd::Negative(a); }
template <class T> KAVLOR_INLINE T Constant(double a);
template <> KAVLOR_INLINE double Constant<double>(double a) { return a; }
template <> KAVLOR_INLINE DoubleDouble Constant<DoubleDouble>(double a) { return {a, 0.0}; }
KAVLOR_INLINE double Narrow(double a, double) { return a; }
KAVLOR_INLINE DoubleDouble Narrow(DoubleDouble a, DoubleDouble) { return a; }
KAVLOR_INLINE double Narrow(DoubleDouble a, double) { return a.hi; }
KAVLOR_INLINE double High(double a) { return a; }
KAVLOR_INLINE double High(DoubleDouble a) { return a.hi; }

template <class T> using Series = std::array<T, Order + 1>;

// A double-double series as T's.
template <class T> Series<T> SeriesAs(const Series<DoubleDouble>& s) {
    Series<T> out;
    for (int i = 0; i <= Order; ++i)
        out[i] = Narrow(s[i], T{});
    return out;
}

// f^s for a series f with f_0 != 0 (J. C. P. Miller's recurrence), terms 0..m.
template <class T> void SeriesPower(const Series<T>& f, int s, int m, Series<T>& g) {
    T first = Constant<T>(1.0);
    const T base = s < 0 ? Over(Constant<T>(1.0), f[0]) : f[0];
    for (int i = 0; i < (s < 0 ? -s : s); ++i)
        first = Times(first, base);
    g[0] = first;
    const T inverseFirst = Over(Constant<T>(1.0), f[0]);
    for (int k = 1; k <= m; ++k) {
        T sum = Constant<T>(0.0);
        for (int j = 1; j <= k; ++j)
            sum = Plus(sum, Times(Constant<T>(static_cast<double>((s + 1) * j - k)), Times(f[j], g[k - j])));
        g[k] = Times(Over(sum, Constant<T>(static_cast<double>(k))), inverseFirst);
    }
}

// X = X_0 + sum eps^m X_m with X + sum_i b_i eps^i X^(1-2i) = leading + sum eps^m corrections_m,
// order by order (the eps^m coefficient of eps^i X^(1-2i) needs X_0..X_{m-i} only), up to order m
// at most. Each X_m is the small difference of terms that grow with m (near the edge, its
// corrections_m eps^m are up to 10^30 times eps^m X_m at small orders), so the rounding errors
// of X_m grow with m faster than eps^m falls: the series stops at the first term below
// 1e-22 of X_0, or before the first that is larger than the one before it (where the
// rounding errors have taken over). Returns the last order kept.
template <class T>
int SolvePhase(T leading, const Series<T>& corrections, const Series<T>& b, int m, double eps, Series<T>& X) {
    double scale = 1.0, previous = std::fabs(High(leading));
    const double last = 1e-27 * previous;
    // powers[i][r]: the eps^r coefficient of X^(1-2i), filled as X grows.
    T powers[Order + 1][Order + 1];
    X[0] = leading;
    const T inverseLeading = Over(Constant<T>(1.0), leading);
    for (int order = 1; order <= m; ++order) {
        T total = Constant<T>(0.0);
        for (int i = 1; i <= order; ++i) {
            const int s = 1 - 2 * i, r = order - i;
            if (r == 0) {
                T p = inverseLeading;
                for (int q = 1; q < 2 * i - 1; ++q)
                    p = Times(p, inverseLeading);
                powers[i][0] = p;
            } else {
                T sum = Constant<T>(0.0);
                for (int q = 1; q <= r; ++q)
                    sum = Plus(sum, Times(Constant<T>(static_cast<double>((s + 1) * q - r)),
                                          Times(X[q], powers[i][r - q])));
                powers[i][r] = Times(Over(sum, Constant<T>(static_cast<double>(r))), inverseLeading);
            }
            total = Plus(total, Times(b[i], powers[i][r]));
        }
        X[order] = Plus(corrections[order], Minus(total));
        scale *= eps;
        const double size = std::fabs(High(X[order])) * scale;
        if (size > previous)
            return order - 1;
        if (size < last)
            return order;
        previous = size;
    }
    return m;
}

// dX/dt summed: X' = sigma0 U S(L X), sigma0 = 1 / (2 tau), with the modulus
// S = sum_i gamma_i eps^i X^-2i as a series in eps at the series X.
template <class T>
T PhaseSlope(const Series<T>& U, const Series<T>& X, const Series<T>& gamma, T eps, T tau, int m) {
    Series<T> inverseSquare, power, modulus;
    SeriesPower(X, -2, m, inverseSquare);
    for (int k = 0; k <= m; ++k) {
        modulus[k] = Constant<T>(0.0);
        power[k] = Constant<T>(k == 0 ? 1.0 : 0.0);
    }
    for (int i = 0; i <= m; ++i) {
        if (i > 0) { // power = X^-2i
            Series<T> next;
            for (int k = 0; k <= m - i; ++k) {
                T sum = Constant<T>(0.0);
                for (int q = 0; q <= k; ++q)
                    sum = Plus(sum, Times(power[q], inverseSquare[k - q]));
                next[k] = sum;
            }
            power = next;
        }
        for (int k = 0; k + i <= m; ++k)
            modulus[k + i] = Plus(modulus[k + i], Times(gamma[i], power[k]));
    }
    T sum = Constant<T>(0.0);
    for (int k = m; k >= 0; --k) {
        T product = Constant<T>(0.0);
        for (int q = 0; q <= k; ++q)
            product = Plus(product, Times(U[q], modulus[k - q]));
        sum = Plus(Times(sum, eps), product);
    }
    return Over(sum, Times(Constant<T>(2.0), tau));
}

// a^(1/3) for a > 0 (normal), to about an ulp: a = f 2^(3q + r) from the bits,
// a rough start and Newton's steps. Only starts of Newton's methods; no libm.
KAVLOR_INLINE double CubeRoot(double a) {
    int exponent = 0;
    const double f = std::frexp(a, &exponent); // a = f 2^exponent, f in [1/2, 1), exact
    const int q = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
    const double g = std::ldexp(f, exponent - 3 * q); // in [1/2, 4)
    double y = 0.6 + 0.4 * g;                         // within 30 % of g^(1/3)
    for (int i = 0; i < 6; ++i)
        y -= (y * y * y - g) / (3.0 * y * y);
    return std::ldexp(y, q);
}

// --- sine and cosine in double --------------------------------------------------------------

struct SinCosDouble {
    double sin;
    double cos;
};

// sin a and cos a for 0 <= a < pi/2 + pi/256 in double, to a few ulps: the
// reduction and tables of sincos.hpp, high parts only. For Newton's first
// steps, whose last one is corrected in double-double.
KAVLOR_INLINE SinCosDouble SinCosOf(double a) {
    using namespace faithful;
    const double steps = NearestStep(a);
    const int N = static_cast<int>(steps);
    const double r = (a - steps * PiOver128Parts[0]) - steps * PiOver128Parts[1];
    const double z = r * r;
    const double sinR = r + r * (Horner(SinTaylor, z) * z);
    const double cosR = 1.0 + Horner(CosTaylor, z) * z;
    return {SinHi[N] * cosR + CosHi[N] * sinR, CosHi[N] * cosR - SinHi[N] * sinR};
}

// phi in (0, pi) with phi + sin phi = y, 0 < y < pi, by Newton's method in
// double (the left side is concave: after the first step the iterates rise to
// the root), to about an ulp.
KAVLOR_INLINE double KeplerPhase(double y) {
    double phi;
    if (y < 2.5) {
        phi = y * (0.5 + y * y / 96.0); // phi = y/2 + y^3/96 + ..
    } else {
        // psi = pi - phi with psi - sin psi = pi - y: psi^3/6 ~ pi - y; below the root in phi.
        const double d = Pi - y;
        phi = Pi - CubeRoot(6.0 * d);
    }
    for (int i = 0; i < 30; ++i) {
        const SinCosDouble h = SinCosOf(0.5 * phi);
        const double value = phi + 2.0 * h.sin * h.cos - y;
        const double step = value / (2.0 * h.cos * h.cos);
        phi -= step;
        if (std::fabs(step) <= 1e-8 * phi) // the error left, about step^2, is below 1e-16
            break;
    }
    return phi;
}

// psi in (0, pi) with psi - sin psi = d, small psi kept relative: psi^3/6 (1 - psi^2/20 + ..).
KAVLOR_INLINE double KeplerEdge(double d) {
    double psi = CubeRoot(6.0 * d);
    for (int i = 0; i < 30; ++i) {
        double difference, slope; // psi - sin psi and 1 - cos psi
        if (psi < 0.5) {
            const double z = psi * psi;
            // Taylor: psi^3 (1/6 - z/120 + z^2/5040 - z^3/362880 + z^4/39916800 - ..)
            difference =
                psi * z *
                (1.0 / 6 - z * (1.0 / 120 - z * (1.0 / 5040 - z * (1.0 / 362880 - z * (1.0 / 39916800 -
                                                                                       z / 6227020800.0)))));
            slope =
                z * (0.5 - z * (1.0 / 24 -
                                z * (1.0 / 720 - z * (1.0 / 40320 - z * (1.0 / 3628800 - z / 479001600.0)))));
        } else {
            const SinCosDouble h = SinCosOf(0.5 * psi);
            difference = psi - 2.0 * h.sin * h.cos;
            slope = 2.0 * h.sin * h.sin;
        }
        const double step = (difference - d) / slope;
        psi -= step;
        if (std::fabs(step) <= 1e-15 * psi)
            break;
    }
    return psi;
}

} // namespace
} // namespace laguerre_detail

// The Bessel data of zero k of J_alpha: j_{alpha,k} and S_J(j) = 2 / (pi j J_{alpha+1}(j)^2).
struct LaguerreBesselZero {
    dd::DoubleDouble j;
    dd::DoubleDouble speed;
};

// j_{alpha,k} and S_J for the smallest zeros: tabulated for alpha = 0 (bessel.hpp), exact for
// alpha = +-1/2, otherwise from bessel_zeros.hpp, O(alpha + k) double-double work a zero.
inline LaguerreBesselZero LaguerreBesselZeroOf(double alpha, std::uint32_t k) {
    using laguerre_detail::Fma;
    if (alpha == 0.5 || alpha == -0.5) {
        // J_{1/2} ~ sin x / sqrt x, J_{-1/2} ~ cos x / sqrt x: j = k pi and (k - 1/2) pi, S_J = 1.
        const double multiple = alpha > 0.0 ? static_cast<double>(k) : static_cast<double>(k) - 0.5;
        return {dd::Multiply<Fma>(dd::PiHiLo, multiple), {1.0, 0.0}};
    }
    if (alpha == 0.0 && k <= std::size(BesselZeros0)) {
        const dd::DoubleDouble j = {BesselZeros0[k - 1], BesselZerosLo0[k - 1]};
        const dd::DoubleDouble square = {BesselSquares0[k - 1], BesselSquaresLo0[k - 1]};
        // 2 / (pi j J_1(j)^2)
        const dd::DoubleDouble denominator = dd::Multiply<Fma>(dd::Multiply<Fma>(dd::PiHiLo, j), square);
        return {j, dd::Quotient<Fma>({2.0, 0.0}, denominator)};
    }
    const BesselZero zero = BesselZeroOf(alpha, k);
    return {zero.j, zero.besselSpeed};
}

// What the expansions need of the order and alpha, computed once per rule.
struct LaguerreExpansionTerms {
    using DoubleDouble = dd::DoubleDouble;
    static constexpr int Order = laguerre_detail::Order;

    std::uint32_t n = 0;
    double alpha = 0.0;
    DoubleDouble L;     // the turning point x+
    DoubleDouble eps;   // L^-2
    DoubleDouble shift; // alpha/2 - 1/4
    DoubleDouble angle; // (alpha^2 - 1)/4, Phi_1's term in phi
    // Phi_m(tau) and u_m(tau) at alpha, power by power: for the ends in double-double.
    std::array<DoubleDouble, 4 * Order*(Order + 1) / 2 - Order> phase;
    std::array<DoubleDouble, 4 * Order*(Order + 1) / 2 + Order> slope;
    DoubleDouble inverseL; // 1 / L
    // The bulk's sum_m Phi_m L^(1-2m) and sum_m u_m eps^m from m = 2 as one Laurent polynomial each,
    // by power (m = 1, the largest, apart).
    std::array<double, laguerre_detail::PhasePowers> bulkPhase;
    std::array<double, laguerre_detail::SlopePowers> bulkSlope;
    double bulkAngle;     // (alpha^2 - 1) / (4 L)
    double absOneMinusA2; // |1 - alpha^2|
    // Where each term of the two is needed: C_p tau^p matters only where
    // ln tau lies beyond bulkPhaseFrom[p] (above for p > 0, below for p < 0),
    // that is where |C_p tau^p| > 1e-22; made monotone (each bound the
    // loosest of its own and those of the powers further out), so that the
    // terms needed are one run of powers about p = 0, found by bisection.
    std::array<double, laguerre_detail::PhasePowers> bulkPhaseFrom;
    std::array<double, laguerre_detail::SlopePowers> bulkSlopeFrom;
    // The Bessel and Airy moduli's series and their phases' inverse coefficients b_1..b_M.
    laguerre_detail::Series<DoubleDouble> gammaJ, bJ, gammaA, bA;
    int endOrder;     // the ends' series are cut after eps^endOrder
    std::uint32_t kJ; // the Bessel-type expansion for k <= kJ
    std::uint32_t kA; // the Airy-type one for n + 1 - k <= kA
};

namespace laguerre_detail {
namespace {

// Bounds from[i] on ln tau, the negative powers at i < middle (needed below
// their bound), the others from middle on (needed above it): each negative
// one raised to the largest of those before it, each positive one lowered to
// the smallest of those after it, so that both runs are nondecreasing.
inline void MonotoneBounds(double* from, int count, int middle) {
    for (int i = 1; i < middle; ++i)
        from[i] = std::max(from[i], from[i - 1]);
    for (int i = count - 2; i >= middle; --i)
        from[i] = std::min(from[i], from[i + 1]);
}

// In a nondecreasing run from[first..last), the first index whose bound exceeds value (last if none).
KAVLOR_INLINE int FirstAbove(const double* from, int first, int last, double value) {
    while (first < last) {
        const int middle = (first + last) / 2;
        if (from[middle] > value)
            last = middle;
        else
            first = middle + 1;
    }
    return first;
}

// b_1..b_M of theta(X) = X + const + sum_i b_i X^(1-2i), from theta' = 1 / sum gamma_i X^-2i.
inline void PhaseInverse(const Series<DoubleDouble>& gamma, Series<DoubleDouble>& b) {
    Series<DoubleDouble> inverse;
    SeriesPower(gamma, -1, Order, inverse);
    b[0] = {0.0, 0.0};
    for (int i = 1; i <= Order; ++i)
        b[i] = dd::Quotient<Fma>(inverse[i], {1.0 - 2.0 * i, 0.0});
}

// sum_j c_j a2^j, the coefficients as hi + lo at [at, at + degree].
inline DoubleDouble PolynomialInA2(const double* hi, const double* lo, int at, int degree, DoubleDouble a2) {
    DoubleDouble sum = {hi[at + degree], lo[at + degree]};
    for (int j = degree - 1; j >= 0; --j)
        sum = dd::Add(dd::Multiply<Fma>(sum, a2), DoubleDouble{hi[at + j], lo[at + j]});
    return sum;
}

} // namespace
} // namespace laguerre_detail

// The smallest order the expansions serve at alpha, and the end regions' sizes.
// Measured (tests/native, tools/laguerre_expansion.py): see gauss_laguerre.hpp.
inline std::uint32_t LaguerreBesselCount(double alpha) {
    if (alpha == 0.5 || alpha == -0.5)
        return 1;
    return static_cast<std::uint32_t>(9.0 + 0.75 * std::fabs(alpha));
}
inline std::uint32_t LaguerreAiryCount(double) { return 12; }

inline LaguerreExpansionTerms MakeLaguerreExpansionTerms(std::uint32_t n, double alpha) {
    using namespace laguerre_detail;
    LaguerreExpansionTerms t;
    t.n = n;
    t.alpha = alpha;
    const DoubleDouble a2 = dd::TwoProduct<Fma>(alpha, alpha);
    // nu = 4n + 2 alpha + 2; L = (nu + sqrt(nu^2 - 4 (a2 - 1))) / 2
    const DoubleDouble nu = dd::Add(dd::TwoSum(4.0 * n + 2.0, 2.0 * alpha), 0.0);
    const DoubleDouble a2MinusOne = dd::Add(a2, -1.0);
    const DoubleDouble radicand =
        dd::Add(dd::Multiply<Fma>(nu, nu), dd::Negative(dd::Multiply<Fma>(a2MinusOne, {4.0, 0.0})));
    const DoubleDouble root = dd::Sqrt<Fma>(radicand);
    t.L = dd::Multiply<Fma>(dd::Add(nu, root), {0.5, 0.0});
    t.eps = dd::Quotient<Fma>({1.0, 0.0}, dd::Multiply<Fma>(t.L, t.L));
    t.inverseL = dd::Quotient<Fma>({1.0, 0.0}, t.L);
    t.shift = dd::TwoSum(0.5 * alpha, -0.25);
    t.angle = dd::Multiply<Fma>(a2MinusOne, {0.25, 0.0});
    t.bulkAngle = t.angle.hi / t.L.hi;
    t.absOneMinusA2 = std::fabs(1.0 - a2.hi);

    // Phi_m and u_m at alpha, and the bulk's sums over m.
    const double inverseL = 1.0 / t.L.hi, eps = t.eps.hi;
    t.bulkPhase.fill(0.0);
    t.bulkSlope.fill(0.0);
    int phaseAt = 0, slopeAt = 0, phaseIndex = 0, slopeIndex = 0;
    double phaseScale = inverseL, slopeScale = 1.0; // L^(1-2m), eps^m: L^-1... start m = 1
    phaseScale = 1.0 / t.L.hi;                      // L^(1-2m) at m = 1 is L^-1
    for (int m = 1; m <= Order; ++m) {
        slopeScale *= eps;
        if (m > 1)
            phaseScale *= eps;
        for (int p = 0; p < 4 * m - 1; ++p) {
            const DoubleDouble c = PolynomialInA2(laguerre::PhaseHi, laguerre::PhaseLo, phaseAt, m, a2);
            phaseAt += m + 1;
            t.phase[phaseIndex++] = c;
            const int power = 1 - 2 * m + 2 * p;
            if (m > 1) // Phi_1 is summed apart, in double-double at the end
                t.bulkPhase[(power - PhaseLowest) / 2] += c.hi * phaseScale;
        }
        for (int p = 0; p < 4 * m + 1; ++p) {
            const DoubleDouble c = PolynomialInA2(laguerre::SlopeHi, laguerre::SlopeLo, slopeAt, m, a2);
            slopeAt += m + 1;
            t.slope[slopeIndex++] = c;
            const int power = -2 * m + 2 * p;
            if (m > 1)
                t.bulkSlope[(power - SlopeLowest) / 2] += c.hi * slopeScale;
        }
    }

    const double logTiny = -50.65; // ln 1e-22
    for (int i = 0; i < PhasePowers; ++i) {
        const int power = PhaseLowest + 2 * i;
        const double c = std::fabs(t.bulkPhase[i]);
        t.bulkPhaseFrom[i] = c == 0.0 ? (power > 0 ? 1e300 : -1e300) : (logTiny - dd::LogGuess(c)) / power;
    }
    for (int i = 0; i < SlopePowers; ++i) {
        const int power = SlopeLowest + 2 * i;
        const double c = std::fabs(t.bulkSlope[i]);
        t.bulkSlopeFrom[i] = power == 0 ? 0.0
                             : c == 0.0 ? (power > 0 ? 1e300 : -1e300)
                                        : (logTiny - dd::LogGuess(c)) / power;
    }

    MonotoneBounds(t.bulkPhaseFrom.data(), PhasePowers, -PhaseLowest / 2 + 1);
    MonotoneBounds(t.bulkSlopeFrom.data(), SlopePowers, -SlopeLowest / 2);

    // The Bessel modulus: gamma_i = gamma_{i-1} (2i - 1)/(2i) (4 a2 - (2i - 1)^2) / 4; the Airy one
    // tabulated.
    t.gammaJ[0] = {1.0, 0.0};
    for (int i = 1; i <= Order; ++i) {
        const double odd = 2.0 * i - 1.0;
        const DoubleDouble factor = dd::Add(dd::Multiply<Fma>(a2, {4.0, 0.0}), -odd * odd);
        const DoubleDouble ratio = dd::Quotient<Fma>({odd, 0.0}, {8.0 * i, 0.0});
        t.gammaJ[i] = dd::Multiply<Fma>(dd::Multiply<Fma>(t.gammaJ[i - 1], factor), ratio);
        t.gammaA[i] = {laguerre::AiryModulusHi[i], laguerre::AiryModulusLo[i]};
    }
    t.gammaA[0] = {1.0, 0.0};
    PhaseInverse(t.gammaJ, t.bJ);
    PhaseInverse(t.gammaA, t.bA);

    // The ends' series: the relative size of their m-th terms falls like r^m, r = 8 (1 + a2) L^(-4/3)
    // (the Airy side's, the larger); cut where r^(m+1) < 1e-24.
    const double r = 8.0 * (1.0 + a2.hi) / (t.L.hi * CubeRoot(t.L.hi));
    int order = 1;
    double size = r * r;
    while (order < Order && size > 1e-24) {
        ++order;
        size *= r;
    }
    t.endOrder = order;

    t.kJ = std::min(LaguerreBesselCount(alpha), n);
    t.kA = std::min(LaguerreAiryCount(alpha), n);
    return t;
}

// A node before its rounding.
struct LaguerreExpandedNode {
    dd::DoubleDouble x;
    dd::DoubleDouble scaled; // w e^x x^-alpha
};

namespace laguerre_detail {
namespace {

// Phi_1..Phi_m at tau (T = double or double-double), with Phi_1's angle term
// at angle; negated (the Airy side's right-hand side) when negate.
template <class T>
void PhaseTerms(const LaguerreExpansionTerms& terms, T tau, T angle, int m, bool negate, Series<T>& out) {
    const T square = Times(tau, tau);
    const T inverseSquare = Over(Constant<T>(1.0), square);
    int index = 0;
    out[0] = Constant<T>(0.0);
    for (int order = 1; order <= m; ++order) {
        const int count = 4 * order - 1;
        // tau^(1-2m) sum_p c_p tau^(2p): Horner's scheme from the highest power.
        T sum = Narrow(terms.phase[index + count - 1], T{});
        for (int p = count - 2; p >= 0; --p)
            sum = Plus(Times(sum, square), Narrow(terms.phase[index + p], T{}));
        T lowest = tau; // tau^(1-2m)
        for (int q = 0; q < order; ++q)
            lowest = Times(lowest, inverseSquare);
        T value = Times(sum, lowest);
        if (order == 1)
            value = Plus(value, Times(Narrow(terms.angle, T{}), angle));
        out[order] = negate ? Minus(value) : value;
        index += count;
    }
}

// 1, u_1..u_m at tau.
template <class T> void SlopeTerms(const LaguerreExpansionTerms& terms, T tau, int m, Series<T>& out) {
    const T square = Times(tau, tau);
    const T inverseSquare = Over(Constant<T>(1.0), square);
    int index = 0;
    out[0] = Constant<T>(1.0);
    for (int order = 1; order <= m; ++order) {
        const int count = 4 * order + 1;
        T sum = Narrow(terms.slope[index + count - 1], T{});
        for (int p = count - 2; p >= 0; --p)
            sum = Plus(Times(sum, square), Narrow(terms.slope[index + p], T{}));
        T lowest = Constant<T>(1.0);
        for (int q = 0; q < order; ++q)
            lowest = Times(lowest, inverseSquare);
        out[order] = Times(sum, lowest);
        index += count;
    }
}

// psi - sin psi in double-double for 0 < psi < pi, sin psi given. Below
// psi = 1/4 from its Taylor series, psi^3 (1/6 - psi^2/120) in double-double
// and the rest (below 5e-6 of it) in double: sincos.hpp's sine is good to
// about 1e-16 r^3 for a reduced argument r, which the difference would lose
// relative to psi^3 / 6 where psi < pi/128.
template <class T> KAVLOR_INLINE T EdgeDifference(T psi, T sinPsi);
template <> KAVLOR_INLINE double EdgeDifference<double>(double psi, double sinPsi) { return psi - sinPsi; }
template <> KAVLOR_INLINE DoubleDouble EdgeDifference<DoubleDouble>(DoubleDouble psi, DoubleDouble sinPsi) {
    if (psi.hi >= 0.25)
        return dd::Add(psi, dd::Negative(sinPsi));
    constexpr DoubleDouble Sixth = dd::Ratio(1, 6), MinusOne120th = dd::Ratio(-1, 120);
    const DoubleDouble square = dd::Multiply<Fma>(psi, psi);
    const double z = square.hi;
    const double tail =
        z * z * (1.0 / 5040 - z * (1.0 / 362880 - z * (1.0 / 39916800 - z * (1.0 / 6227020800.0))));
    const DoubleDouble series = dd::Add(dd::Add(Sixth, dd::Multiply<Fma>(square, MinusOne120th)), tail);
    return dd::Multiply<Fma>(dd::Multiply<Fma>(square, psi), series);
}

// The residual L X(t) - target and dX/dt of the Bessel-type (edge = false, the
// angle phi) or Airy-type (edge = true, the angle psi = pi - phi) series at
// the angle; sine and cosine of angle/2 given.
template <class T> struct EndValues {
    T residual;
    T slope; // |dX/dt|
    T tau;
};

template <class T>
EndValues<T> EndSeries(const LaguerreExpansionTerms& terms, bool edge, T angle, T sinHalf, T cosHalf,
                       T target) {
    const T tau = edge ? Over(cosHalf, sinHalf) : Over(sinHalf, cosHalf);
    const T sinAngle = Times(Constant<T>(2.0), Times(sinHalf, cosHalf));
    // Z0 = (phi + sin phi)/4, Xi0 = (psi - sin psi)/4
    const T leading =
        Times(Constant<T>(0.25), edge ? EdgeDifference(angle, sinAngle) : Plus(angle, sinAngle));
    Series<T> corrections, X, U;
    PhaseTerms(terms, tau, edge ? Minus(angle) : angle, terms.endOrder, edge, corrections);
    const int m = SolvePhase(leading, corrections, edge ? SeriesAs<T>(terms.bA) : SeriesAs<T>(terms.bJ),
                             terms.endOrder, terms.eps.hi, X);
    SlopeTerms(terms, tau, m, U);
    const T eps = Narrow(terms.eps, T{});
    T sum = Constant<T>(0.0);
    for (int k = m; k >= 1; --k)
        sum = Times(Plus(sum, X[k]), eps);
    const T L = Narrow(terms.L, T{});
    const T residual = Plus(Times(L, Plus(X[0], sum)), Minus(target));
    const T slope =
        PhaseSlope(U, X, edge ? SeriesAs<T>(terms.gammaA) : SeriesAs<T>(terms.gammaJ), eps, tau, m);
    return {residual, slope, tau};
}

// The bulk's corrections at tau in double: sum_m Phi_m(tau) L^(1-2m) without
// Phi_1's angle term, and U - 1 = sum_m u_m(tau) eps^m, each one Laurent
// polynomial whose coefficients hold the powers of L (Horner's scheme in
// 1/tau^2 for the negative powers, in tau^2 for the positive ones).
struct BulkCorrections {
    double phase;
    double slopeMinusOne;
    double slopeChange; // a bound on |dU/dphi|: from u_1's terms, each below eps (1 + a2)(1/tau^2 + tau^6)
};

// ln a for a normal a > 0 within 0.06, from its bits: a = m 2^e, m in [1, 2), ln a ~ (e + m - 1) ln 2
// (the chord of log2 m, off by 0.086 at most). Only where it is compared with bounds, with a margin.
KAVLOR_INLINE double RoughLog(double a) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52) - 1023;
    const std::uint64_t one = std::uint64_t{1023} << 52;
    double m = 0.0;
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | one;
    std::memcpy(&m, &mantissa, sizeof m);
    return 0.6931471805599453 * (exponent + (m - 1.0));
}

KAVLOR_INLINE BulkCorrections BulkCorrectionsAt(const LaguerreExpansionTerms& terms, double tau) {
    const double w = tau * tau, v = 1.0 / w;
    const double logTau = RoughLog(tau);
    // a term of a negative power is kept where ln tau may lie below its bound, of a positive one above
    const double low = logTau - 0.07, high = logTau + 0.07;
    // The powers whose terms exceed 1e-22 at tau: from the lowest and highest power inwards.
    const double* C = terms.bulkPhase.data();
    const double* from = terms.bulkPhaseFrom.data();
    constexpr int phaseOne = -PhaseLowest / 2 + 1; // the index of tau^1
    // negative powers needed where logTau < bound: from the first bound above it;
    // positive ones where logTau > bound: up to the last bound below it
    const int lowest = std::min(FirstAbove(from, 0, phaseOne, low), phaseOne - 1);
    const int highest = std::max(FirstAbove(from, phaseOne, PhasePowers, high) - 1, phaseOne);
    double negative = C[lowest];
    for (int i = lowest + 1; i < phaseOne; ++i)
        negative = negative * v + C[i];
    double positive = C[highest];
    for (int i = highest - 1; i >= phaseOne; --i)
        positive = positive * w + C[i];
    const double* D = terms.bulkSlope.data();
    const double* slopeFrom = terms.bulkSlopeFrom.data();
    constexpr int slopeZero = -SlopeLowest / 2; // the index of tau^0
    const int bottom = std::min(FirstAbove(slopeFrom, 0, slopeZero, low), slopeZero - 1);
    const int top = std::max(FirstAbove(slopeFrom, slopeZero + 1, SlopePowers, high) - 1, slopeZero + 1);
    double below = D[bottom];
    for (int i = bottom + 1; i < slopeZero; ++i)
        below = below * v + D[i];
    double above = D[top];
    for (int i = top - 1; i > slopeZero; --i)
        above = above * w + D[i];
    // |u_1| eps <= eps [(1 + w)^2 (5 w^2 + 2 w + 3) + 4 |1 - a2| (1 + w)] / (8 w), each term of
    // degree 6 at most in tau, whose derivative in phi is below 6 (1 + w) / (2 tau) times itself
    // (dtau/dphi = (1 + w) / 2); the terms of higher orders are smaller in the bulk.
    const double onePlus = 1.0 + w;
    const double u1 =
        (onePlus * onePlus * ((5.0 * w + 2.0) * w + 3.0) + 4.0 * terms.absOneMinusA2 * onePlus) / (8.0 * w);
    const double change = 2.0 * terms.eps.hi * u1 * 3.0 * onePlus / tau;
    return {negative / tau + positive * tau, (below * v + above * w) + D[slopeZero], change};
}

// The bulk's first-order terms, the largest: Q_1 = Phi_1(tau) / L with its
// angle term (a2 - 1) phi / (4L), and u_1(tau) eps, in T (double in Newton's
// steps, double-double in the last: near the bulk's start at large alpha
// they reach 3 % of beta and 5 % of U, whose rounding in double would cost
// 0.05 ulp).
template <class T> KAVLOR_INLINE T LeadingPhaseAt(const LaguerreExpansionTerms& terms, T tau, T phi) {
    const auto c = [&](int i) { return Narrow(terms.phase[i], T{}); };
    // Phi_1 = c_-1 / tau + c_1 tau + c_3 tau^3 + (a2 - 1) phi / 4
    const T laurent = Plus(Over(c(0), tau), Times(tau, Plus(c(1), Times(c(2), Times(tau, tau)))));
    return Times(Plus(laurent, Times(Narrow(terms.angle, T{}), phi)), Narrow(terms.inverseL, T{}));
}

template <class T> KAVLOR_INLINE T LeadingSlopeAt(const LaguerreExpansionTerms& terms, T tau) {
    const T square = Times(tau, tau);
    const auto u = [&](int i) { return Narrow(terms.slope[i], T{}); };
    // u_1 = s_-2 / tau^2 + s_0 + s_2 tau^2 + s_4 tau^4 + s_6 tau^6
    const T even = Plus(u(1), Times(square, Plus(u(2), Times(square, Plus(u(3), Times(square, u(4)))))));
    return Times(Plus(Over(u(0), square), even), Narrow(terms.eps, T{}));
}

// Where the first-order terms are so small against beta and 1 that their rounding in double
// stays below 1e-20 relative, double does for them.
constexpr double LeadingInDouble = 1e-4;

// dQ_1/dphi in double: (-c_-1 / tau^2 + c_1 + 3 c_3 tau^2) / L (1 + tau^2) / 2 + (a2 - 1) / (4L).
KAVLOR_INLINE double LeadingPhaseSlope(const LaguerreExpansionTerms& terms, double tau) {
    const double square = tau * tau;
    const double derivative =
        -terms.phase[0].hi / square + terms.phase[1].hi + 3.0 * terms.phase[2].hi * square;
    return derivative * terms.inverseL.hi * 0.5 * (1.0 + square) + terms.bulkAngle;
}

// x = L sin^2(phi/2) and the scaled weight 2 pi tau / U from sin and cos of phi/2.
KAVLOR_INLINE LaguerreExpandedNode BulkResult(const LaguerreExpansionTerms& terms, DoubleDouble sinHalf,
                                              DoubleDouble cosHalf, double slopeRest, bool slopeInDouble) {
    const DoubleDouble x = dd::Multiply<Fma>(terms.L, dd::Multiply<Fma>(sinHalf, sinHalf));
    const DoubleDouble tau = dd::Quotient<Fma>(sinHalf, cosHalf);
    // U = 1 + u_1 eps + the rest at the node, u_1 eps in double-double where it is large
    const DoubleDouble U = slopeInDouble
                               ? dd::TwoSum(1.0, LeadingSlopeAt<double>(terms, tau.hi) + slopeRest)
                               : dd::Add(dd::Add(LeadingSlopeAt<DoubleDouble>(terms, tau), 1.0), slopeRest);
    const DoubleDouble twoPi = {2.0 * dd::PiHiLo.hi, 2.0 * dd::PiHiLo.lo};
    return {x, dd::Quotient<Fma>(dd::Multiply<Fma>(twoPi, tau), U)};
}

// psi - sin psi and 1 - cos psi in double, for 0 < psi < pi, without
// cancellation: Taylor polynomials below psi = 1/2 (their first omitted terms
// below 1e-17 relative), else from sin and cos of psi/2.
struct EdgeKepler {
    double difference; // psi - sin psi
    double slope;      // 1 - cos psi
};

KAVLOR_INLINE EdgeKepler EdgeKeplerOf(double psi) {
    if (psi < 0.5) {
        const double z = psi * psi;
        return {psi * z *
                    (1.0 / 6 -
                     z * (1.0 / 120 -
                          z * (1.0 / 5040 - z * (1.0 / 362880 - z * (1.0 / 39916800 - z / 6227020800.0))))),
                z * (0.5 - z * (1.0 / 24 - z * (1.0 / 720 -
                                                z * (1.0 / 40320 - z * (1.0 / 3628800 - z / 479001600.0)))))};
    }
    const SinCosDouble h = SinCosOf(0.5 * psi);
    return {psi - 2.0 * h.sin * h.cos, 2.0 * h.sin * h.sin};
}

// Whether Newton's method in double may stop after a step: the step is below
// 1e-9 of the angle, so that the next would be below 1e-18 of it (the
// double-double step finishes), and U, left where the step began, moves by
// less than 1e-20 with it.
KAVLOR_INLINE bool Converged(double step, double angle, const BulkCorrections& corrections) {
    const double size = std::fabs(step);
    return size <= 1e-9 * angle && size * corrections.slopeChange <= 1e-20;
}

// Node k in the bulk: Newton's method in double on
//   L (phi + sin phi)/4 + P(tau) + (a2 - 1) phi / (4L) = beta
// from the root of phi + sin phi = 4 beta / L, until its step is an ulp or
// two; then one step in double-double, the corrections P (below 1e-3 of
// beta) from the last double step, and sin and cos of phi/2 moved to first
// order with it. Beyond t = 1/2 (phi > pi/2) the unknown is psi = pi - phi,
//   L (psi - sin psi)/4 = (L pi/4 - beta) + P(tau) + (a2 - 1)(pi - psi) / (4L),
// the right side's first term in double-double: phi + sin phi - 4 beta / L
// would cancel there, and its slope 1 + cos phi is small, so that Newton's
// method in phi would leave phi, and U with it, off by 1e-13.
KAVLOR_INLINE LaguerreExpandedNode BulkNode(const LaguerreExpansionTerms& terms, std::uint32_t k) {
    const DoubleDouble beta = dd::Multiply<Fma>(dd::Add(terms.shift, static_cast<double>(k)), dd::PiHiLo);
    const double L = terms.L.hi;
    const double y = 4.0 * beta.hi / L;
    // Newton's method in double on phi (edge: psi), Q = Q_1 + the rest R of the corrections; R
    // and its slope dR/dphi = L (U - 1) cos^2(phi/2) / 2 - dQ_1/dphi where the last step began,
    // R moved with the step to first order; the rest of U is left where it was.
    const bool edge = y >= 2.5;
    DoubleDouble D = {0.0, 0.0}; // edge: L pi/4 - beta in double-double, the edge's distance in phase
    double angle, d = 0.0;
    if (edge) {
        const DoubleDouble quarterPi = {0.25 * dd::PiHiLo.hi, 0.25 * dd::PiHiLo.lo};
        D = dd::Add(dd::Multiply<Fma>(terms.L, quarterPi), dd::Negative(beta));
        d = 4.0 * D.hi / L;
        angle = KeplerEdge(d);
    } else {
        angle = KeplerPhase(y);
    }
    double rest = 0.0, slopeRest = 0.0, slopeU = 1.0, leadingPhase = 0.0, leadingSlope = 0.0;
    for (int i = 0; i < 8; ++i) {
        const SinCosDouble h = SinCosOf(0.5 * angle);
        const double tau = edge ? h.cos / h.sin : h.sin / h.cos;
        const double phi = edge ? Pi - angle : angle;
        const BulkCorrections corrections = BulkCorrectionsAt(terms, tau);
        leadingPhase = LeadingPhaseAt<double>(terms, tau, phi);
        leadingSlope = LeadingSlopeAt<double>(terms, tau);
        const double Q = leadingPhase + corrections.phase;
        const double slopeMinusOne = leadingSlope + corrections.slopeMinusOne;
        double value, slope; // of the equation in phi + sin phi (edge: psi - sin psi), and its slope
        if (edge) {
            const EdgeKepler e = EdgeKeplerOf(angle);
            value = (e.difference - d) - 4.0 * Q / L;
            slope = e.slope; // 2 sin^2(psi/2) = 2 cos^2(phi/2)
        } else {
            slope = 2.0 * h.cos * h.cos;
            value = (angle + 2.0 * h.sin * h.cos - y) + 4.0 * Q / L;
        }
        const double step = value / (slope * (1.0 + slopeMinusOne));
        angle -= step;
        const double restSlope = 0.25 * L * slopeMinusOne * slope - LeadingPhaseSlope(terms, tau); // dR/dphi
        rest = corrections.phase + (edge ? restSlope * step : -restSlope * step);
        slopeRest = corrections.slopeMinusOne;
        slopeU = 1.0 + slopeMinusOne;
        if (Converged(step, angle, corrections))
            break;
    }
    // One step in double-double: sin and cos of the half angle and Q_1 at the angle, the step,
    // then sin and cos moved with it to first order.
    const faithful::SinCosPair h = faithful::SinCos<Fma>({0.5 * angle, 0.0});
    const DoubleDouble sinAngle = dd::Multiply<Fma>(dd::Multiply<Fma>(h.sin, h.cos), {2.0, 0.0});
    const DoubleDouble tau = edge ? dd::Quotient<Fma>(h.cos, h.sin) : dd::Quotient<Fma>(h.sin, h.cos);
    const DoubleDouble phi = edge ? dd::Add(dd::PiHiLo, -angle) : DoubleDouble{angle, 0.0};
    const bool phaseInDouble = std::fabs(leadingPhase) < LeadingInDouble * beta.hi;
    const bool slopeInDouble = std::fabs(leadingSlope) < LeadingInDouble;
    const DoubleDouble Q = phaseInDouble ? dd::TwoSum(LeadingPhaseAt<double>(terms, tau.hi, phi.hi), rest)
                                         : dd::Add(LeadingPhaseAt<DoubleDouble>(terms, tau, phi), rest);
    if (!edge) {
        const DoubleDouble Z0 = dd::Multiply<Fma>(dd::Add(sinAngle, angle), {0.25, 0.0});
        const DoubleDouble residual = dd::Add(dd::Add(dd::Multiply<Fma>(terms.L, Z0), Q), dd::Negative(beta));
        const double step = residual.hi / (0.5 * L * h.cos.hi * h.cos.hi * slopeU);
        const DoubleDouble sinHalf = dd::Add(h.sin, -0.5 * step * h.cos.hi);
        const DoubleDouble cosHalf = dd::Add(h.cos, 0.5 * step * h.sin.hi);
        return BulkResult(terms, sinHalf, cosHalf, slopeRest, slopeInDouble);
    }
    const DoubleDouble Xi0 =
        dd::Multiply<Fma>(EdgeDifference<DoubleDouble>({angle, 0.0}, sinAngle), {0.25, 0.0});
    const DoubleDouble residual =
        dd::Add(dd::Add(dd::Multiply<Fma>(terms.L, Xi0), dd::Negative(Q)), dd::Negative(D));
    const double step = residual.hi / (0.5 * L * h.sin.hi * h.sin.hi * slopeU);
    // psi - step: sin(psi/2) and cos(psi/2), that is cos(phi/2) and sin(phi/2)
    const DoubleDouble cosHalf = dd::Add(h.sin, -0.5 * step * h.cos.hi);
    const DoubleDouble sinHalf = dd::Add(h.cos, 0.5 * step * h.sin.hi);
    return BulkResult(terms, sinHalf, cosHalf, slopeRest, slopeInDouble);
}

// Node k by the Bessel-type expansion (edge = false: L Z(t) = j_{alpha,k}) or
// the Airy-type one (edge = true: L Xi(t) = xi_k', k' = n + 1 - k), the angle
// phi or psi = pi - phi: Newton's method in double on the full series, then
// in double-double until its step is below 1e-22 of the angle.
inline LaguerreExpandedNode EndNode(const LaguerreExpansionTerms& terms, std::uint32_t k, bool edge,
                                    const LaguerreBesselZero& zero) {
    DoubleDouble target = zero.j, speed = zero.speed;
    if (edge) {
        const std::uint32_t i = terms.n - k; // k' - 1
        target = {laguerre::AiryXiHi[i], laguerre::AiryXiLo[i]};
        speed = {laguerre::AirySpeedHi[i], laguerre::AirySpeedLo[i]};
    }
    const double L = terms.L.hi;
    const double y = 4.0 * target.hi / L;
    double angle = edge ? KeplerEdge(y) : KeplerPhase(y);
    for (int i = 0; i < 12; ++i) {
        const SinCosDouble h = SinCosOf(0.5 * angle);
        const EndValues<double> e = EndSeries<double>(terms, edge, angle, h.sin, h.cos, target.hi);
        const double step = e.residual / (L * e.slope * e.tau / (1.0 + e.tau * e.tau));
        angle -= step;
        if (std::fabs(step) <= 1e-14 * angle)
            break;
    }
    DoubleDouble angleDD = {angle, 0.0};
    DoubleDouble slope = {0.0, 0.0};
    faithful::SinCosPair h{};
    for (int i = 0; i < 6; ++i) {
        h = faithful::SinCos<Fma>(dd::Multiply<Fma>(angleDD, {0.5, 0.0}));
        const EndValues<DoubleDouble> e = EndSeries<DoubleDouble>(terms, edge, angleDD, h.sin, h.cos, target);
        slope = e.slope;
        const double step = e.residual.hi / (L * e.slope.hi * e.tau.hi / (1.0 + e.tau.hi * e.tau.hi));
        angleDD = dd::Add(angleDD, -step);
        // sin and cos of the half angle moved with the step to first order
        h.sin = dd::Add(h.sin, -0.5 * step * h.cos.hi);
        h.cos = dd::Add(h.cos, 0.5 * step * h.sin.hi);
        if (std::fabs(step) <= 1e-22 * angle)
            break;
    }
    // x = L sin^2(phi/2) = L cos^2(psi/2); the scaled weight pi S / |X'(t)|
    const DoubleDouble half = edge ? h.cos : h.sin;
    const DoubleDouble x = dd::Multiply<Fma>(terms.L, dd::Multiply<Fma>(half, half));
    return {x, dd::Quotient<Fma>(dd::Multiply<Fma>(dd::PiHiLo, speed), slope)};
}

} // namespace
} // namespace laguerre_detail

// phi + sin phi at t = 1/4 (phi = pi/3): where the two ends' expansions meet
// when both could serve a node (small orders).
constexpr double LaguerreEndsMeet = 1.9132229549810367;

// Node k, 1 <= k <= n, before its rounding.
inline LaguerreExpandedNode LaguerreExpandedNodeOf(const LaguerreExpansionTerms& terms, std::uint32_t k) {
    const std::uint32_t fromTop = terms.n + 1 - k;
    const bool bessel = k <= terms.kJ, airy = fromTop <= terms.kA;
    if (!bessel && !airy)
        return laguerre_detail::BulkNode(terms, k);
    LaguerreBesselZero zero = {};
    if (bessel)
        zero = LaguerreBesselZeroOf(terms.alpha, k);
    const bool edge = airy && !(bessel && 4.0 * zero.j.hi / terms.L.hi < LaguerreEndsMeet);
    return laguerre_detail::EndNode(terms, k, edge, zero);
}

} // namespace kavlor::detail
