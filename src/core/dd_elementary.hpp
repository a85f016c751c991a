// exp, log, log1p, expm1, sqrt and ln Gamma in double-double, for real
// arguments: exp, log and sqrt good to about 1e-31 relative wherever the
// result is not near 0, ln Gamma to about 1e-30 (absolute where it is small,
// between its zeros 1 and 2). Internal to the core.
//
// Only the basic operations, each rounded once in a fixed order, and exact
// two-products (an fma only there, see double_double.hpp): the bits are this
// code's own on every machine. Of the platform's library only std::sqrt
// (correctly rounded by IEEE 754) and std::frexp and std::ldexp where they
// are exact are used; the double-precision first guesses of log are this
// file's own polynomials, so that their bits are fixed too.
//
// Values that may leave the range of a double (e^-40000, the weights of large
// rules) are carried as a double-double mantissa and a power of two,
// ScaledDoubleDouble, and rounded once to a double, subnormal or 0 included.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "double_double.hpp"

namespace kavlor::detail::dd {

// p / q in double-double for exact doubles p and q, at compile time: the
// remainder p - hi q of a correctly rounded quotient is a double, found
// exactly from Dekker's two-product (no fma in constant expressions).
constexpr DoubleDouble Ratio(double p, double q) {
    const double hi = p / q;
    const double c = 134217729.0 * hi, hiHigh = c - (c - hi), hiLow = hi - hiHigh;
    const double d = 134217729.0 * q, qHigh = d - (d - q), qLow = q - qHigh;
    const double product = hi * q;
    const double error = ((hiHigh * qHigh - product) + hiHigh * qLow + hiLow * qHigh) + hiLow * qLow;
    return {hi, ((p - product) - error) / q};
}

// ln 2 = LogTwoParts[0] + [1] + [2] to about 2^-160:
//   mpmath, mp.dps = 60: the doubles nearest log(2), then the rest, twice.
inline constexpr double LogTwoParts[] = {0.6931471805599453, 2.3190468138462996e-17, 5.707708438416212e-34};
inline constexpr DoubleDouble LogTwo = {LogTwoParts[0], LogTwoParts[1]};
// ln(2 pi) / 2, Stirling's constant: log(2*pi)/2 as hi + lo.
inline constexpr DoubleDouble HalfLogTwoPi = {0.9189385332046728, -3.8782941580672414e-17};
// pi as hi + lo.
inline constexpr DoubleDouble PiHiLo = {3.141592653589793, 1.2246467991473532e-16};

// m 2^exponent: a double-double whose magnitude may lie outside a double's.
struct ScaledDoubleDouble {
    DoubleDouble mantissa;
    int exponent;
};

namespace {

// a 2^e, exact while the result is a normal double.
KAVLOR_INLINE DoubleDouble Scaled(DoubleDouble a, int e) {
    return {std::ldexp(a.hi, e), std::ldexp(a.lo, e)};
}

// --- first guesses in double ------------------------------------------------------------

// 1 / (2k + 1), k = 0..11: ln f = 2 atanh s = 2 (s + s^3/3 + s^5/5 + ...).
inline constexpr double AtanhSeries[] = {1.0 / 23, 1.0 / 21, 1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13,
                                         1.0 / 11, 1.0 / 9,  1.0 / 7,  1.0 / 5,  1.0 / 3,  1.0};

// ln a for a double a > 0, to a few ulps: a = f 2^e with f in [1/sqrt 2, sqrt 2),
// ln f = 2 atanh((f - 1)/(f + 1)), |s| <= 0.172, the series cut after s^23
// (s^24 / 25 < 1e-19). f - 1 is exact, so ln a keeps its relative accuracy
// near a = 1. Only a first guess: the double-double functions correct it.
KAVLOR_INLINE double LogGuess(double a) {
    int e = 0;
    double f = std::frexp(a, &e);
    if (f < 0.7071067811865476) {
        f = 2.0 * f;
        e = e - 1;
    }
    const double s = (f - 1.0) / (f + 1.0);
    const double logF = 2.0 * s * Horner(AtanhSeries, s * s);
    return e * LogTwoParts[0] + logF;
}

// LogGuess for a normal a > 0, bit for bit, with no branch and no call, so
// that loops of calls vectorise: frexp's f in [1/2, 1) and e read from the
// bits of a.
KAVLOR_INLINE double LogGuessOfNormal(double a) {
    constexpr std::uint64_t Mantissa = (std::uint64_t{1} << 52) - 1;
    double e = ExponentField(a) - 1022.0;
    double f = FromBits((BitsOf(a) & Mantissa) | BitsOf(0.5));
    const bool low = f < 0.7071067811865476;
    f = Choose(low, 2.0 * f, f);
    e = Choose(low, e - 1.0, e);
    const double s = (f - 1.0) / (f + 1.0);
    const double logF = 2.0 * s * Horner(AtanhSeries, s * s);
    return e * LogTwoParts[0] + logF;
}

// ln(1 + u) for a double u > -1, to a few ulps: ln(fl(1 + u)) u / (fl(1 + u) - 1)
// (Goldberg): the rounding of 1 + u cancels in the ratio.
KAVLOR_INLINE double Log1pGuess(double u) {
    const double w = 1.0 + u;
    return w == 1.0 ? u : LogGuess(w) * (u / (w - 1.0));
}

// --- exp and expm1 ----------------------------------------------------------------------

// 1/k! for k = 2..8 in double-double, and k = 9..14 in double: e^s - 1 =
// s (1 + s (1/2 + s (1/6 + ...))). With |s| <= 2^-5 ln 2 the terms from s^9
// are below 2^-57 of the sum, so their coefficients need only a double; the
// series ends at s^14 (s^14 / 15! < 1e-35).
inline constexpr DoubleDouble InverseFactorialsHigh[] = {
    Ratio(1, 40320), Ratio(1, 5040), Ratio(1, 720), Ratio(1, 120), Ratio(1, 24), Ratio(1, 6), {0.5, 0}};
inline constexpr double InverseFactorialsLow[] = {1.0 / 87178291200.0, 1.0 / 6227020800.0, 1.0 / 479001600.0,
                                                  1.0 / 39916800.0,    1.0 / 3628800.0,    1.0 / 362880.0};

struct ReducedExp {
    DoubleDouble expm1; // e^r - 1
    int steps;          // a = steps ln 2 + r
};

// a = k ln 2 + r with |r| <= ln 2 / 2 (Cody and Waite, k ln 2 from exact
// products with the three parts of ln 2); e^(r/16) - 1 from its Taylor series,
// then squared four times as e^2t - 1 = (e^t - 1)(e^t - 1 + 2), which keeps
// the relative accuracy of a small e^r - 1. For |a.hi| < 2^30.
template <bool Fma> KAVLOR_INLINE ReducedExp ReduceExp(DoubleDouble a) {
    constexpr double InverseLogTwo = 1.4426950408889634;
    constexpr double Shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double k = (a.hi * InverseLogTwo + Shifter) - Shifter;
    const DoubleDouble first = TwoProduct<Fma>(k, LogTwoParts[0]);
    const DoubleDouble second = TwoProduct<Fma>(k, LogTwoParts[1]);
    // a.hi - first.hi is exact: the two lie within a factor of two (or k = 0).
    // The other terms are added one at a time, each rounding at 2^-106 of r.
    DoubleDouble r = TwoSum(a.hi - first.hi, -first.lo);
    r = Add(r, a.lo);
    r = Add(r, -second.hi);
    r = Add(r, -(second.lo + k * LogTwoParts[2]));

    const DoubleDouble s = {r.hi * 0.0625, r.lo * 0.0625};
    const double tail = Horner(InverseFactorialsLow, s.hi);
    DoubleDouble sum = Add(InverseFactorialsHigh[0], s.hi * tail);
    for (int i = 1; i < 7; ++i)
        sum = Add(InverseFactorialsHigh[i], Multiply<Fma>(sum, s));
    sum = Add(DoubleDouble{1.0, 0.0}, Multiply<Fma>(sum, s));
    DoubleDouble u = Multiply<Fma>(sum, s);
    for (int i = 0; i < 4; ++i)
        u = Multiply<Fma>(u, Add(u, 2.0));
    return {u, static_cast<int>(k)};
}

// e^a as m 2^e, m in (0.7, 1.42), for |a.hi| < 2^30.
template <bool Fma> KAVLOR_INLINE ScaledDoubleDouble Exp(DoubleDouble a) {
    const ReducedExp reduced = ReduceExp<Fma>(a);
    const DoubleDouble head = FastTwoSum(1.0, reduced.expm1.hi);
    return {FastTwoSum(head.hi, head.lo + reduced.expm1.lo), reduced.steps};
}

// e^a - 1, relative to itself however small a is; for a.hi < 709.
template <bool Fma> KAVLOR_INLINE DoubleDouble Expm1(DoubleDouble a) {
    const ReducedExp reduced = ReduceExp<Fma>(a);
    if (reduced.steps == 0)
        return reduced.expm1;
    // (1 + u) 2^k - 1 with k != 0: |result| >= 1 - e^(-ln 2 / 2) / 2, no cancellation.
    const DoubleDouble power = Scaled(Add(reduced.expm1, 1.0), reduced.steps);
    return Add(power, -1.0);
}

// --- log and log1p ----------------------------------------------------------------------

// ln(1 + u), relative to itself however small u is; u > -1. With y0 a double
// guess, ln(1 + u) = y0 + ln(1 + c), c = (u - (e^y0 - 1)) / e^y0 of the order
// of y0's error, 1e-16 of u: c - c^2 / 2 leaves c^3 / 3, below 1e-48.
template <bool Fma> KAVLOR_INLINE DoubleDouble Log1p(DoubleDouble u) {
    const double guess = Log1pGuess(u.hi);
    const DoubleDouble expm1 = Expm1<Fma>({guess, 0.0});
    const double c = Divide<Fma>(Add(u, Negative(expm1)), Add(expm1, 1.0));
    const DoubleDouble sum = FastTwoSum(guess, c);
    return FastTwoSum(sum.hi, sum.lo - 0.5 * c * c);
}

// ln a for a normal a > 0: log1p near 1, where the result is small; elsewhere
// y0 + ln(1 + d) with d = a e^-y0 - 1, of the order of the guess's error.
template <bool Fma> KAVLOR_INLINE DoubleDouble Log(DoubleDouble a) {
    if (a.hi > 0.75 && a.hi < 1.5)
        return Log1p<Fma>(Add(a, -1.0)); // a.hi - 1 is exact (Sterbenz)
    const double guess = LogGuess(a.hi);
    const ScaledDoubleDouble inverse = Exp<Fma>({-guess, 0.0});
    // a 2^e first, so that no low part of the product falls below the normal doubles.
    const DoubleDouble product = Multiply<Fma>(Scaled(a, inverse.exponent), inverse.mantissa);
    const DoubleDouble d = Add(product, -1.0); // product.hi - 1 is exact
    const DoubleDouble sum = FastTwoSum(guess, d.hi);
    return FastTwoSum(sum.hi, sum.lo + (d.lo - 0.5 * d.hi * d.hi));
}

// Log for a normal a > 0 below 2^1022 and outside [0.75, 1.5], bit for bit,
// with no branch and no call (LogGuessOfNormal, and 2^e as a product): for
// loops that vectorise. There e^-y0 = m 2^e with |e| <= 1022, and 2^e is a
// normal double.
template <bool Fma> KAVLOR_INLINE DoubleDouble LogAwayFromOne(DoubleDouble a) {
    const double guess = LogGuessOfNormal(a.hi);
    const ScaledDoubleDouble inverse = Exp<Fma>({-guess, 0.0});
    const double power = PowerOfTwo(inverse.exponent);
    const DoubleDouble product = Multiply<Fma>({a.hi * power, a.lo * power}, inverse.mantissa);
    const DoubleDouble d = Add(product, -1.0);
    const DoubleDouble sum = FastTwoSum(guess, d.hi);
    return FastTwoSum(sum.hi, sum.lo + (d.lo - 0.5 * d.hi * d.hi));
}

template <bool Fma> KAVLOR_INLINE DoubleDouble Log(double a) { return Log<Fma>(DoubleDouble{a, 0.0}); }

// sqrt a for a >= 0: a = b 4^e with b in [1/4, 1), sqrt b the correctly
// rounded square root of its high part and one Newton correction
// (b - s^2) / 2s, s^2 exact; then 2^e sqrt b.
template <bool Fma> KAVLOR_INLINE DoubleDouble Sqrt(DoubleDouble a) {
    if (a.hi <= 0.0)
        return {0.0, 0.0};
    int binade = 0;
    std::frexp(a.hi, &binade);
    const int half = binade >= 0 ? binade / 2 : -((1 - binade) / 2); // floor(binade / 2)
    const DoubleDouble b = Scaled(a, -2 * half);
    const double s = std::sqrt(b.hi);
    const DoubleDouble square = TwoProduct<Fma>(s, s);
    const double rest = ((b.hi - square.hi) - square.lo) + b.lo; // b.hi - square.hi is exact
    return Scaled(FastTwoSum(s, rest / (2.0 * s)), half);
}

// --- rounding ---------------------------------------------------------------------------

// m 2^e rounded once to the nearest double (ties to even): +-inf above the
// largest double, a subnormal or 0 below the smallest normal one. m must be
// a normalized double-double (hi the double nearest hi + lo).
KAVLOR_INLINE double RoundToDouble(ScaledDoubleDouble value) {
    DoubleDouble m = value.mantissa;
    const bool negative = m.hi < 0;
    if (negative)
        m = Negative(m);
    if (m.hi == 0.0)
        return negative ? -0.0 : 0.0;
    int binade = 0;
    std::frexp(m.hi, &binade); // m.hi in [2^(binade - 1), 2^binade)
    const int top = binade + value.exponent;
    double result = 0.0;
    if (top > 1024) {
        result = std::numeric_limits<double>::infinity();
    } else if (top >= -1021) {
        result = std::ldexp(m.hi, value.exponent); // a normal double: exact
    } else if (top >= -1075) {
        // In units of the smallest subnormal, 2^-1074: H + L < 2^52, and H
        // rounds to an integer by adding 2^52 (ties to even); the low part
        // decides only what H leaves at exactly half an integer.
        const double H = std::ldexp(m.hi, value.exponent + 1074);
        const double L = std::ldexp(m.lo, value.exponent + 1074);
        constexpr double TwoTo52 = 4503599627370496.0;
        double units = (H + TwoTo52) - TwoTo52;
        const double fraction = H - units; // exact
        if (fraction == 0.5 && L > 0)
            units = units + 1.0;
        else if (fraction == -0.5 && L < 0)
            units = units - 1.0;
        result = std::ldexp(units, -1074); // an integer of at most 52 bits: exact
    }
    return negative ? -result : result;
}

// e^a rounded once to a double, 0 or +inf where it lies beyond the doubles.
template <bool Fma> KAVLOR_INLINE double ExpToDouble(DoubleDouble a) {
    if (a.hi < -746.0)
        return 0.0;
    if (a.hi > 710.0)
        return std::numeric_limits<double>::infinity();
    return RoundToDouble(Exp<Fma>(a));
}

// --- ln Gamma ---------------------------------------------------------------------------

// Stirling's series ln Gamma(y) = (y - 1/2) ln y - y + ln(2 pi)/2 + S(y),
// S(y) = sum_k B_2k / (2k (2k - 1) y^(2k-1)). For y >= 20 its first omitted
// term, B_32 / (32 31 y^31), is below 1e-33. The coefficients k = 1..5 in
// double-double; from k = 6 the terms are below 1e-17, so doubles do.
inline constexpr DoubleDouble StirlingHigh[] = {Ratio(1, 1188), Ratio(-1, 1680), Ratio(1, 1260),
                                                Ratio(-1, 360), Ratio(1, 12)};
inline constexpr double StirlingLow[] = {1723168255201.0 / 2492028.0,
                                         -3392780147.0 / 93960.0,
                                         657931.0 / 300.0,
                                         -236364091.0 / 1506960.0,
                                         77683.0 / 5796.0,
                                         -174611.0 / 125400.0,
                                         43867.0 / 244188.0,
                                         -3617.0 / 122400.0,
                                         1.0 / 156.0,
                                         -691.0 / 360360.0};
constexpr double StirlingFrom = 20.0;

// S(y) - 1/(12 y) for y >= 20: the terms from k = 2.
template <bool Fma> KAVLOR_INLINE DoubleDouble StirlingSeriesAfterFirst(DoubleDouble y) {
    const DoubleDouble inverse = Quotient<Fma>({1.0, 0.0}, y);
    const DoubleDouble z = Multiply<Fma>(inverse, inverse);
    DoubleDouble sum = Add(StirlingHigh[0], z.hi * Horner(StirlingLow, z.hi));
    for (int i = 1; i < 4; ++i)
        sum = Add(StirlingHigh[i], Multiply<Fma>(sum, z));
    return Multiply<Fma>(Multiply<Fma>(sum, z), inverse);
}

// ln Gamma(y) for y >= 20 by Stirling's series.
template <bool Fma> KAVLOR_INLINE DoubleDouble LogGammaStirling(DoubleDouble y) {
    const DoubleDouble main = Multiply<Fma>(Add(y, -0.5), Log<Fma>(y));
    const DoubleDouble series = Add(Quotient<Fma>(StirlingHigh[4], y), StirlingSeriesAfterFirst<Fma>(y));
    return Add(Add(Add(main, Negative(y)), HalfLogTwoPi), series);
}

// ln Gamma(y) for y > 0: below 20, ln Gamma(y) = ln Gamma(y + m) -
// ln(y (y + 1) ... (y + m - 1)) with y + m >= 20. Near the zeros y = 1 and 2
// the result is good to about 1e-30 absolute, not relative: for ln Gamma(1 + a)
// with a small, LogGammaRatio(1, a) is relative to itself.
template <bool Fma> KAVLOR_INLINE DoubleDouble LogGamma(DoubleDouble y) {
    if (y.hi >= StirlingFrom)
        return LogGammaStirling<Fma>(y);
    DoubleDouble product = y;
    DoubleDouble shifted = Add(y, 1.0);
    while (shifted.hi < StirlingFrom) {
        product = Multiply<Fma>(product, shifted);
        shifted = Add(shifted, 1.0);
    }
    return Add(LogGammaStirling<Fma>(shifted), Negative(Log<Fma>(product)));
}

template <bool Fma> KAVLOR_INLINE DoubleDouble LogGamma(double y) {
    return LogGamma<Fma>(DoubleDouble{y, 0.0});
}

// ln Gamma(z + a) - ln Gamma(z) for an integer z >= 1 (z < 2^52) and a real
// a > -z, without the cancellation of the two logarithms, which for z near
// 2^32 are 9e10 against a difference of about 22 a. Where z and z + a reach
// Stirling's series, the two series are subtracted term by term:
//   a ln z + [(z + a - 1/2) ln(1 + a/z) - a] - a / (12 z (z + a))
//          + [S(z + a) - S(z) from k = 2],
// each bracket about a / z or less, so that the result is good to about 1e-31
// of itself. Below, z is raised to z + m by
//   ln Gamma(z + a) - ln Gamma(z) = [same at z + m] - sum_{i<m} ln(1 + a / (z + i)),
// every term again of the sign and size of a. Relative to the result but
// where it is near 0: a near 0 (when it is about a psi(z)), and z = 1, a = 1.
template <bool Fma> KAVLOR_INLINE DoubleDouble LogGammaRatio(double z, double a) {
    DoubleDouble lowerTerms = {0.0, 0.0};
    while (z < StirlingFrom || z + a < StirlingFrom) {
        lowerTerms = Add(lowerTerms, Log1p<Fma>(Quotient<Fma>({a, 0.0}, {z, 0.0})));
        z = z + 1.0;
    }
    const DoubleDouble shifted = TwoSum(z, a);
    const DoubleDouble logZ = Log<Fma>(z);
    const DoubleDouble log1p = Log1p<Fma>(Quotient<Fma>({a, 0.0}, {z, 0.0}));
    const DoubleDouble bracket = Add(Multiply<Fma>(TwoSum(z - 0.5, a), log1p), -a); // z - 1/2 is exact
    const DoubleDouble first = Quotient<Fma>({-a, 0.0}, Multiply<Fma>(shifted, 12.0 * z));
    const DoubleDouble rest =
        Add(StirlingSeriesAfterFirst<Fma>(shifted), Negative(StirlingSeriesAfterFirst<Fma>({z, 0.0})));
    const DoubleDouble sum = Add(Add(Multiply<Fma>(logZ, a), bracket), Add(first, rest));
    return Add(sum, Negative(lowerTerms));
}

} // namespace
} // namespace kavlor::detail::dd
