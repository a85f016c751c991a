// The zeros j_{alpha,k} of J_alpha and S_J(j) = 2 / (pi j J_{alpha+1}(j)^2) in
// double-double, for a run-time alpha > -1 (bessel_zeros.hpp).
//
// Write nu = alpha and y_i = J_{nu+i}(x). Every value comes from one backward
// pass of the three-term recurrence
//   y_{i-1} = (2 (nu + i) / x) y_i - y_{i+1},
// started at y_{N+1} = 0, y_N = 1 (Miller): J_{nu+i}(x) is its minimal
// solution, so the pass gives lambda J_{nu+i}(x) for an unknown lambda, with a
// relative error of about J_N / Y_N at the start, which TopIndex makes
// negligible. Its scale comes from the Neumann series
//   (x/2)^nu = sum_{m>=0} c_m J_{nu+2m}(x),  c_m = (nu + 2m) Gamma(nu + m) / m!,
// (c_0 = Gamma(nu + 1)), summed backward by Horner's scheme in the ratios
// c_{m+1} / c_m = (nu + 2m + 2)(nu + m) / ((m + 1)(nu + 2m)) (c_1 / c_0 = nu + 2).
// For nu >= 1 the terms stay below the sum: well above nu the largest
// coefficients, c_m ~ 2 m^(nu - 1) at m ~ (x - nu)/2, lie below (x/2)^nu, and
// at the first zeros the largest term is about a fifth of the sum (measured at
// nu = 20 and 100); for nu < 1 the terms are at most about x^(1/2) times
// larger, which double-double absorbs. Near the first zeros the series needs
// terms up to an order of about 2 nu (TopIndex), where the ratio alone needs
// x + O(x^(1/3)): there the sum sets the cost, O(nu + k) operations a zero.
//
// Measured against 45-digit references (tests/native/test_bessel_zeros.py):
// j within 3e-32 relative, S_J within 1e-29 up to nu = 100 and 5e-29 at 1000.
//
// The zero. The sign changes of J_nu(x), J_{nu+1}(x), J_{nu+2}(x), ... count
// the zeros of J_nu in (0, x) (the Bessel functions of increasing order at a
// fixed x behave like a Sturm sequence; a value near 0 in the middle of the
// sequence cannot change the count, since its neighbours then have opposite
// signs by the recurrence). Newton's method on J_nu in double, from the start
// below, with J_nu' = (nu/x) J_nu - J_{nu+1}, so that its step is
//   x y_0 / (x y_1 - nu y_0),
// keeps a bracket of j_{nu,k} from these counts and bisects whenever a step
// would leave it or points away from j_{nu,k}; once a step is small
// (< 1e-8 x) and points to j_{nu,k} from the side the count says, the next
// iterate x is within about step^2 / (2x) of j (J''/J' = -1/x at a zero) plus
// the rounding of the pass in double, about 1e-16 x.
//
// Then one pass in double-double at that double x gives R = J_nu / J_{nu+1}
// and J_{nu+1}(x), and the zero follows from Taylor's series with the
// derivatives of Bessel's equation, u'' = -u'/x - (1 - nu^2/x^2) u:
//   delta0 = -u/u' = R / (1 - nu R / x),  j = x + delta0 - (u''/(2u')) delta0^2,
// u''/u' = -1/x + (1 - nu^2/x^2) delta0; with |delta0| <~ 1e-15 x the omitted
// delta0^3 terms lie below 1e-40 x and delta0 needs only a double. Likewise
//   J_{nu+1}(j) = v (1 + delta (R - (nu+1)/x) + delta^2/2 (v''/v)),
// v' / v = R - (nu+1)/x, v'' = -v'/x - (1 - (nu+1)^2/x^2) v.
//
// The starts: for nu >= 1 Olver's uniform expansion in the Airy zeros a_k,
//   j = nu z(zeta) + f_1(zeta) / nu,  zeta = nu^(-2/3) |a_k| (on the negative axis),
//   (2/3) zeta^(3/2) = w - atan w,  z = sqrt(1 + w^2),
//   f_1 = z h^2 b_0 / 2,  h^2 = 2 sqrt(zeta) / w,
//   b_0 = -5 / (48 zeta^2) + (5 / (24 w^3) + 1 / (8 w)) / sqrt(zeta),
// within about 1e-6 of the spacing of the zeros or much better; for nu < 1
// McMahon's expansion in beta = (k + nu/2 - 1/4) pi, mu = 4 nu^2,
//   j = beta - (mu - 1)/(8 beta) - 4 (mu - 1)(7 mu - 31) / (3 (8 beta)^3)
//       - 32 (mu - 1)(83 mu^2 - 982 mu + 3779) / (15 (8 beta)^5),
// within 1e-3 of the spacing, except the first zero for nu < -1/2, which
// tends to 0 as nu -> -1: there Rayleigh's sums sum j^-2 = 1 / (4 (nu + 1)) and
// sum j^-4 = 1 / (16 (nu + 1)^2 (nu + 2)) give j_1^2 ~ 4 (nu + 1) sqrt(nu + 2).
// The starts only save iterations: the bracket finds the k-th zero from any.
#include "bessel_zeros.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "dd_elementary.hpp"
#include "recurrence_nodes.hpp"

namespace kavlor::detail {
namespace {

using dd::DoubleDouble;
// Dekker's two-product: scalar code needs no fma instruction, and both give the same bits.
constexpr bool Fma = false;

// --- the starts, in double ---------------------------------------------------------------

// t^p for t > 0, from the core's own exp and log.
double Power(double t, double p) {
    const dd::ScaledDoubleDouble e = dd::Exp<Fma>(dd::Multiply<Fma>(dd::Log<Fma>(t), p));
    return std::ldexp(e.mantissa.hi, e.exponent);
}

// |a_k|, k = 1..5, the first zeros of Airy's Ai (mpmath's airyaizero, rounded to double).
constexpr double AiryZeros[] = {2.338107410459767, 4.08794944413097, 5.520559828095551, 6.786708090071759,
                                7.944133587120853};

// |a_k|: the table, then T(3 pi (4k - 1) / 8) with T(t) = t^(2/3) (1 + 5/48 t^-2 -
// 5/36 t^-4 + 77125/82944 t^-6 - 108056875/6967296 t^-8), within 2e-10 from k = 6.
double AiryZero(std::uint32_t k) {
    if (k <= 5)
        return AiryZeros[k - 1];
    const double t = 3.0 * Pi * (4.0 * k - 1.0) / 8.0;
    const double s = 1.0 / (t * t);
    const double series =
        1.0 + s * (5.0 / 48.0 + s * (-5.0 / 36.0 + s * (77125.0 / 82944.0 + s * (-108056875.0 / 6967296.0))));
    return Power(t, 2.0 / 3.0) * series;
}

double OlverStart(double nu, std::uint32_t k) {
    const double zeta = AiryZero(k) / Power(nu, 2.0 / 3.0);
    const double rootZeta = std::sqrt(zeta);
    const double target = 2.0 / 3.0 * zeta * rootZeta;
    // w - atan w = target: increasing and convex in w > 0, below w^3/3 and above
    // w - pi/2, so the smaller of (3 target)^(1/3) and target + pi/2 lies at or
    // below the root, and Newton's iterates rise to it after one step.
    const double cube = Power(3.0 * target, 1.0 / 3.0);
    double w = cube < target + HalfPi ? cube : target + HalfPi;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double square = w * w;
        const double step = (w - recurrence::AtanGuess(w) - target) * (1.0 + square) / square;
        w = w - step;
        if (std::fabs(step) <= 1e-15 * w)
            break;
    }
    const double z = std::sqrt(1.0 + w * w);
    const double hSquared = 2.0 * rootZeta / w;
    const double b0 = -5.0 / (48.0 * zeta * zeta) + (5.0 / (24.0 * w * w * w) + 1.0 / (8.0 * w)) / rootZeta;
    return nu * z + 0.5 * z * hSquared * b0 / nu;
}

double McMahonStart(double nu, std::uint32_t k) {
    const double beta = (k + 0.5 * nu - 0.25) * Pi;
    const double mu = 4.0 * nu * nu;
    const double e = 1.0 / (8.0 * beta);
    const double e2 = e * e;
    return beta - (mu - 1.0) * e *
                      (1.0 + e2 * (4.0 * (7.0 * mu - 31.0) / 3.0 +
                                   e2 * (32.0 * (83.0 * mu * mu - 982.0 * mu + 3779.0) / 15.0)));
}

double Start(double nu, std::uint32_t k) {
    if (nu >= 1.0)
        return OlverStart(nu, k);
    if (k == 1 && nu < -0.5)
        return 2.0 * std::sqrt((nu + 1.0) * std::sqrt(nu + 2.0));
    return McMahonStart(nu, k);
}

// --- the backward passes -----------------------------------------------------------------

// ln Gamma(y) for y > 0 to about 1e-5, for the bound below: Stirling's series
// to 1/(12 z) from z = y + 8 on, less ln(y (y + 1) ... (y + 7)).
double LogGammaGuess(double y) {
    double product = 1.0;
    for (int i = 0; i < 8; ++i)
        product = product * (y + i);
    const double z = y + 8.0;
    return (z - 0.5) * dd::LogGuess(z) - z + 0.9189385332046728 + 1.0 / (12.0 * z) - dd::LogGuess(product);
}

// The index N to start the backward pass at x from. The solution q of the
// recurrence run forward from q_1 = 0, q_2 = 1 (the combination of J and Y that
// vanishes at nu + 1, (pi x / 2)(J_{nu+1} Y_{nu+i} - Y_{nu+1} J_{nu+i})) stays of
// order 1 while nu + i < x and then grows like Y_{nu+i}(x); a pass started at N
// gives y_0 / y_1 with an error of about 1 / (q_N q_{N+1}), so N is past the
// first index where |q| exceeds bound.
//
// With the Neumann sum, N must also lie beyond its last term that counts: for
// x near nu its coefficients grow about as fast as J_{nu+2m}(x) falls, and the
// terms reach 1e-34 of the sum only at m of the order of nu/2. There
// J_{nu+i} Y_{nu+i} ~ -1/(pi (nu + i)) gives |J_{nu+i}| ~ (x/2) |J_{nu+1}| / ((nu + i) |q_i|),
// so a term relative to the sum (x/2)^nu is at most
//   Gamma(nu + 1) (x/2)^(1 - nu) (c_m / c_0) / ((nu + 2m) |q_2m|),
// which the loop follows in logarithms (c_m / c_0 and q scaled apart)
// until it falls, past its peak, below 2^-120.
std::uint32_t TopIndex(double nu, double x, double bound, bool forSum) {
    const double twoOverX = 2.0 / x;
    double previous = 0.0, current = 1.0;
    std::uint32_t i = 2;
    while (std::fabs(current) <= bound) {
        const double next = (nu + i) * twoOverX * current - previous;
        previous = current;
        current = next;
        i = i + 1;
    }
    if (!forSum)
        return i;
    // log2 of Gamma(nu + 1) (x/2)^(1 - nu), to far better than a bit; c_m / c_0 is
    // weight 2^weightExponent and q_i is current 2^qExponent.
    constexpr double InverseLogTwo = 1.4426950408889634;
    const double logFactor = (LogGammaGuess(nu + 1.0) + (1.0 - nu) * dd::LogGuess(0.5 * x)) * InverseLogTwo;
    double weight = 1.0;
    int weightExponent = 0, qExponent = 0;
    double previousBound = std::numeric_limits<double>::infinity();
    for (std::uint32_t m = 0;; ++m) {
        const double index = 2.0 * m; // c_m goes with y_2m
        // Every fourth term is enough to see the bound fall below 2^-120.
        if (index >= i && m % 4 == 0) {
            // The terms rise to a peak and fall from it: the bound must be small and
            // below the one before (which must exist, so be finite and negative).
            // weight <= 2^500 (above 2^-100 for any m this reaches) and |current| in
            // (bound, 2^500]: their ratio is a normal double.
            const double logBound =
                logFactor + weightExponent - qExponent +
                dd::LogGuess(weight / (std::fabs(current) * (nu + index))) * InverseLogTwo;
            if (logBound < -120.0 && logBound < previousBound && previousBound < 0.0)
                return i;
            previousBound = logBound;
        }
        weight = weight * (m == 0 ? nu + 2.0 : (nu + index + 2.0) * (nu + m) / ((m + 1.0) * (nu + index)));
        if (weight > 0x1p500) {
            weight = weight * 0x1p-500;
            weightExponent = weightExponent + 500;
        }
        // q to the index 2m + 2.
        while (i < index + 2.0) {
            const double next = (nu + i) * twoOverX * current - previous;
            previous = current;
            current = next;
            i = i + 1;
            if (std::fabs(current) > 0x1p500) {
                current = current * 0x1p-500;
                previous = previous * 0x1p-500;
                qExponent = qExponent + 500;
            }
        }
    }
}

// A pass in double: Newton's step on J_nu at x and the number of zeros of J_nu below x.
struct DoublePass {
    double step;
    std::uint32_t zerosBelow;
};

DoublePass PassInDouble(double nu, double x) {
    const std::uint32_t top = TopIndex(nu, x, 1e10, false);
    const double twoOverX = 2.0 / x;
    double above = 0.0, current = 1.0; // y_{i+1}, y_i
    std::uint32_t changes = 0;
    for (std::uint32_t i = top; i >= 1; --i) {
        const double next = (nu + i) * twoOverX * current - above;
        changes += std::signbit(next) != std::signbit(current);
        above = current;
        current = next;
        if (std::fabs(current) > 0x1p500) {
            current = current * 0x1p-500;
            above = above * 0x1p-500;
        }
    }
    // current = y_0, above = y_1 (up to a common factor).
    return {x * current / (x * above - nu * current), changes};
}

// a times a power of two, exact while a.lo stays a normal double.
DoubleDouble Times(DoubleDouble a, double powerOfTwo) { return {a.hi * powerOfTwo, a.lo * powerOfTwo}; }

// m 2^e brought back to |m.hi| in [1/2, 1).
dd::ScaledDoubleDouble Normalized(dd::ScaledDoubleDouble value) {
    int binade = 0;
    std::frexp(value.mantissa.hi, &binade);
    return {dd::Scaled(value.mantissa, -binade), value.exponent + binade};
}

// (x/2)^nu / Gamma(nu + 1): with nu = n + f, n = max(floor(nu), 0), the part
// (x/2)^f / Gamma(1 + f) from one exp of a small argument, then (x/2)^n and
// (1 + f)(2 + f) ... (n + f) as products of n factors each (x/2 a double, so
// its product the cheaper one), every factor rounding at 2^-105, and one
// quotient: a large nu costs no accuracy (the logarithm of the whole, up to
// thousands, would) and about one double-double product a factor.
dd::ScaledDoubleDouble PowerOverGamma(double nu, double x) {
    const double n = nu >= 1.0 ? std::floor(nu) : 0.0;
    const double f = nu - n; // exact
    const double half = 0.5 * x;
    const DoubleDouble logFirst = dd::Add(dd::Multiply<Fma>(dd::Log<Fma>(half), f),
                                          dd::Negative(dd::LogGamma<Fma>(dd::TwoSum(1.0, f))));
    const dd::ScaledDoubleDouble first = dd::Exp<Fma>(logFirst);
    DoubleDouble power = {1.0, 0.0}, product = {1.0, 0.0};
    int exponent = first.exponent;
    for (double i = 1.0; i <= n; i = i + 1.0) {
        power = dd::Multiply<Fma>(power, half);
        product = dd::Multiply<Fma>(product, dd::TwoSum(f, i));
        // Both grow: the power by x/2 >= nu/2 a step, the product by at most n + 1.
        if (std::fabs(power.hi) > 0x1p500) {
            power = Times(power, 0x1p-500);
            exponent = exponent + 500;
        }
        if (std::fabs(product.hi) > 0x1p500) {
            product = Times(product, 0x1p-500);
            exponent = exponent - 500;
        }
    }
    const DoubleDouble value = dd::Multiply<Fma>(first.mantissa, dd::Quotient<Fma>(power, product));
    return Normalized({value, exponent});
}

// A pass in double-double at x: R = J_nu(x) / J_{nu+1}(x) and J_{nu+1}(x).
struct DoubleDoublePass {
    DoubleDouble ratio;
    dd::ScaledDoubleDouble next; // J_{nu+1}(x)
};

DoubleDoublePass PassInDoubleDouble(double nu, double x) {
    const std::uint32_t top = TopIndex(nu, x, 1e20, true);
    const DoubleDouble inverse = dd::Reciprocal<Fma>(x);
    const DoubleDouble twoOverX = {2.0 * inverse.hi, 2.0 * inverse.lo};
    DoubleDouble above = {0.0, 0.0}, current = {1.0, 0.0}; // y_{i+1}, y_i, times 2^-scale
    int scale = 0;
    // The Neumann sum sum_m (c_m / c_0) y_{2m} by Horner's scheme, as sum 2^sumScale.
    DoubleDouble sum = {0.0, 0.0};
    int sumScale = 0;
    double termFactor = 1.0; // 2^(scale - sumScale), which brings y_2m to the sum's scale
    bool summing = false;
    for (std::uint32_t i = top; i >= 1; --i) {
        const DoubleDouble coefficient = dd::Multiply<Fma>(dd::TwoSum(nu, i), twoOverX);
        const DoubleDouble next = dd::Add(dd::Multiply<Fma>(coefficient, current), dd::Negative(above));
        above = current;
        current = next;
        if (std::fabs(current.hi) > 0x1p500) {
            current = Times(current, 0x1p-500);
            above = Times(above, 0x1p-500);
            scale = scale + 500;
            termFactor = std::ldexp(1.0, scale - sumScale);
        }
        const std::uint32_t index = i - 1;
        if (index % 2 != 0)
            continue;
        if (!summing) {
            sum = current;
            sumScale = scale;
            summing = true;
            continue;
        }
        // sum <- y_{2m} + (c_{m+1} / c_m) sum, m = index / 2.
        const double m = index / 2;
        DoubleDouble ratio = dd::TwoSum(nu, 2.0);
        if (m > 0) {
            const DoubleDouble numerator =
                dd::Multiply<Fma>(dd::TwoSum(nu, 2.0 * m + 2.0), dd::TwoSum(nu, m));
            ratio = dd::Quotient<Fma>(numerator, dd::Multiply<Fma>(dd::TwoSum(nu, 2.0 * m), m + 1.0));
        }
        sum = dd::Add(dd::Multiply<Fma>(sum, ratio), Times(current, termFactor));
        if (std::fabs(sum.hi) > 0x1p500) {
            sum = Times(sum, 0x1p-500);
            sumScale = sumScale + 500;
            termFactor = std::ldexp(1.0, scale - sumScale);
        }
    }
    // current = y_0, above = y_1: J_{nu+1} = y_1 (x/2)^nu / (Gamma(nu + 1) sum).
    const dd::ScaledDoubleDouble power = PowerOverGamma(nu, x);
    const DoubleDouble value = dd::Multiply<Fma>(dd::Quotient<Fma>(above, sum), power.mantissa);
    return {dd::Quotient<Fma>(current, above), Normalized({value, power.exponent + scale - sumScale})};
}

// The double nearest j_{nu,k} to about 1e-16 x (see the top of the file).
double ZeroInDouble(double nu, std::uint32_t k) {
    double low = 0.0, high = std::numeric_limits<double>::infinity();
    double x = Start(nu, k);
    for (int iteration = 0; iteration < 200; ++iteration) {
        const DoublePass pass = PassInDouble(nu, x);
        if (pass.zerosBelow >= k)
            high = x < high ? x : high;
        else
            low = x > low ? x : low;
        const bool towardsZero =
            (pass.zerosBelow + 1 == k && pass.step > 0.0) || (pass.zerosBelow == k && pass.step < 0.0);
        const double size = std::fabs(pass.step);
        double next = x + pass.step;
        if (towardsZero && size <= 1e-8 * x && size >= 1e-12 * x)
            return next;
        if (towardsZero && size < 1e-12 * x) {
            // Too near j for the count to be trusted: step back, where it can.
            next = x * (1.0 - 0x1p-33);
        } else if (!towardsZero || !(next > low && next < high)) {
            next = high < std::numeric_limits<double>::infinity() ? 0.5 * (low + high) : 2.0 * x + 1.0;
        }
        x = next;
    }
    return x;
}

} // namespace

BesselZero BesselZeroOf(double alpha, std::uint32_t k) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    if (!(alpha > -1.0 && alpha < std::numeric_limits<double>::infinity()) || k == 0)
        return {{NaN, NaN}, {NaN, NaN}};
    // J_{1/2} = sqrt(2/(pi x)) sin x and J_{-1/2} = sqrt(2/(pi x)) cos x: the zeros
    // are k pi and (k - 1/2) pi, where J_{alpha+1}^2 = 2/(pi x), so S_J = 1.
    if (alpha == 0.5 || alpha == -0.5) {
        const double multiple = alpha == 0.5 ? k : k - 0.5;
        return {dd::Multiply<Fma>(dd::PiHiLo, multiple), {1.0, 0.0}};
    }
    const double nu = alpha;
    const double x = ZeroInDouble(nu, k);
    const DoubleDoublePass pass = PassInDoubleDouble(nu, x);
    const double R = pass.ratio.hi;
    const double inverse = 1.0 / x;
    const double delta0 = R / (1.0 - nu * R * inverse);
    const double curvature = -inverse + (1.0 - nu * inverse * (nu * inverse)) * delta0; // u''/u'
    const double delta = delta0 - 0.5 * curvature * delta0 * delta0;
    const DoubleDouble j = dd::TwoSum(x, delta);
    const double shifted = (nu + 1.0) * inverse;
    const double logDerivative = R - shifted; // v'/v
    const double secondOverV = -logDerivative * inverse - (1.0 - shifted * shifted);
    const double correction = delta * logDerivative + 0.5 * delta * delta * secondOverV;
    const DoubleDouble v = dd::Add(pass.next.mantissa, dd::Multiply<Fma>(pass.next.mantissa, correction));
    // S_J = 2 / (pi j v^2), v = mantissa 2^exponent.
    const DoubleDouble denominator =
        dd::Multiply<Fma>(dd::Multiply<Fma>(dd::PiHiLo, j), dd::Multiply<Fma>(v, v));
    const DoubleDouble speed = dd::Quotient<Fma>({2.0, 0.0}, denominator);
    return {j, dd::Scaled(speed, -2 * pass.next.exponent)};
}

} // namespace kavlor::detail
