"""Orthogonal polynomials and their zeros at high precision, and errors in ulps, for Kavlor's
generators, references, tests and benchmarks.

Everything here is written once and used by the generators of tools/, the tests and the
benchmarks: the working precision, the three-term recurrences in mpmath floats and in binary
fixed point, Newton's method on them, the series that give P_n(cos t) at orders where a
recurrence of n steps is too slow, and the measure of errors in ulps.

Legendre: P_0 = 1, P_1 = x, (j + 1) P_{j+1} = (2j + 1) x P_j - j P_{j-1}.

Jacobi P^(a,b) for integer a, b >= 0: P_0 = 1, P_1 = ((a + b + 2) x + a - b) / 2, and for j >= 1,
with s = 2j + a + b,

    2 (j + 1)(j + a + b + 1) s P_{j+1} = (s + 1) (s (s + 2) x + a^2 - b^2) P_j
                                          - 2 (j + a)(j + b)(s + 2) P_{j-1},

and the derivative from the last two values,

    (2m + a + b) (1 - x^2) P_m' = m (a - b - (2m + a + b) x) P_m + 2 (m + a)(m + b) P_{m-1}.

Fixed point: x = X / 2^bits with X an integer (gmpy2's mpz when installed, 1.7 times faster than
Python's int, same results), each step one wide product and a floor division. On [-1, 1] the
recurrences are stable: their rounding errors add up to about n 2^-bits of the polynomials' size.

Zeros are numbered by increasing angle theta = arccos x, k = 1 nearest x = +1.

Gauss-Hermite (weight e^{-x^2}) and generalised Gauss-Laguerre (x^alpha e^{-x}, any real
alpha > -1): Newton's method on the orthonormal recurrences in mpmath floats, carried in the values
scaled by the weight's square root, from double eigenvalues of the Jacobi matrix; each node with
its weight w, scaled weight w / W(x) and ln w. There zeros are numbered by increasing x, k = 1 the
smallest (the section's comment has the formulas).

Errors in ulps, the one measure of every generator, test and benchmark: the ulp of a real value
is that of its binade, ulp(y) = 2^(e - 52) for 2^e <= |y| < 2^(e + 1), so a correctly rounded
double is within half an ulp of the value even where the value lies just below a power of two
and rounds up to it.

* ulps(got, exact): the error of the double got in ulps of the exact (mpf) value;
* ulps_of_split(got, hi, lo): the same, elementwise over NumPy arrays, with the exact values
  given as split(exact) pairs, for the tens of thousands of stored reference nodes;
* ulps_to_nearest(got, exact): how many doubles got lies from the double nearest exact, a whole
  number (0 when correctly rounded), for an evaluation that is a few ulps off;
* ulps_apart(a, b): how many doubles lie between doubles of the same sign, elementwise.
"""

from __future__ import annotations

import functools
import math
from fractions import Fraction

import mpmath
import numpy as np
import scipy.linalg
from mpmath import mp, mpf
from mpmath.libmp import to_float

try:
    from gmpy2 import mpz as Integer
except ImportError:  # pragma: no cover - the project's environments have gmpy2
    Integer = int

HAS_GMPY2 = Integer is not int
# The working precision of the tables' generators, in decimal digits: every value they round to
# binary64 is good to far more digits than the 17 a double holds, and a value within 1e-40 of a
# rounding midpoint is refused rather than guessed.
DPS = 60
# The fixed point's fractional bits.
FRACTION_BITS = 256


def nearest(value) -> float:
    """The double nearest an mpf (mpmath's own float() truncates)."""
    return to_float(mpf(value)._mpf_, rnd="n")


def split(value) -> tuple[float, float]:
    """hi + lo: the double nearest value and the double nearest the rest."""
    hi = nearest(value)
    return hi, nearest(value - hi)


# --- rounding to binary64 once, for the tables ---------------------------------------------

# A value this close (relative) to a rounding midpoint is refused: its digits beyond the working
# precision could decide the rounding.
MIDPOINT_GUARD = Fraction(1, 10**40)


class RoundingError(ArithmeticError):
    """A value too close to a rounding midpoint to be rounded safely."""


def to_fraction(value) -> Fraction:
    """The exact rational value of an mpf (from its sign, mantissa and exponent: mpmath's man_exp
    leaves out the sign)."""
    sign, man, exp, _ = mpf(value)._mpf_
    man = -int(man) if sign else int(man)
    if exp >= 0:
        return Fraction(man * (1 << exp))
    return Fraction(man, 1 << -exp)


def _neighbour_midpoint(q: Fraction, f: float) -> tuple[Fraction, float]:
    """The midpoint between f = round(q) and the other double bracketing q, and that other double."""
    other = math.nextafter(f, math.inf if Fraction(f) <= q else -math.inf)
    return (Fraction(f) + Fraction(other)) / 2, other


def round_exact(q: Fraction) -> float:
    """Round an exact rational to the nearest double, ties away from zero."""
    f = float(q)  # correctly rounded, ties to even
    mid, other = _neighbour_midpoint(q, f)
    if q == mid and abs(other) > abs(f):
        return other
    return f


def round_mp(value) -> float:
    """Round a high-precision value once to the nearest double (float(Fraction) is correctly
    rounded). Raises RoundingError if the value lies within MIDPOINT_GUARD of a midpoint between
    two doubles, where its unresolved trailing digits could change the result."""
    q = to_fraction(value)
    f = float(q)
    mid, _ = _neighbour_midpoint(q, f)
    if abs(q - mid) <= MIDPOINT_GUARD * abs(q):
        raise RoundingError(f"{mpmath.nstr(value, DPS)} is within 1e-40 of a rounding midpoint")
    return f


# --- errors in ulps -------------------------------------------------------------------------


def ulp_of(value):
    """2^(e - 52) for the binade [2^e, 2^(e+1)) that holds the nonzero mpf value."""
    _, exponent = mp.frexp(value)  # value = m 2^exponent with 1/2 <= |m| < 1
    return mpf(2) ** (int(exponent) - 53)


def ulps(got, exact) -> float:
    """|got - exact| / ulp(exact) of the double got against the mpf exact; 0 for got == exact == 0,
    inf for another got when exact is 0."""
    if exact == 0:
        return 0.0 if got == 0 else math.inf
    return float(abs(mpf(got) - exact) / ulp_of(exact))


def ulps_of_split(got, hi, lo):
    """ulps(got, hi + lo) elementwise over arrays, the exact values given as split() pairs (hi, lo).
    Good to about 1e-15 of the result, so an error of a fraction of an ulp is measured to its last
    digit shown."""
    got, hi, lo = (np.asarray(a, dtype=np.float64) for a in (got, hi, lo))
    # got - hi is exact while got is within a factor 2 of hi; subtracting lo rounds once.
    difference = np.abs((got - hi) - lo)
    mantissa, exponent = np.frexp(hi)
    # A value just below a power of two rounds up to it, but its binade is the one below.
    exponent = exponent - ((np.abs(mantissa) == 0.5) & (lo * hi < 0))
    with np.errstate(divide="ignore", invalid="ignore"):
        result = difference / np.ldexp(1.0, exponent - 53)
    return np.where(hi == 0, np.where(got == 0, 0.0, np.inf), result)


def ulps_to_nearest(got: float, exact) -> float | None:
    """|got - y| / math.ulp(y) with y the double nearest the mpf exact: 0 when got is correctly
    rounded, a whole number of doubles while got and y share a binade; None for exact 0, which
    has no ulp to count in."""
    if exact == 0:
        return None
    y = nearest(exact)
    return abs(got - y) / math.ulp(y)


def ulps_apart(a, b):
    """How many doubles apart a and b are, elementwise, for doubles of the same sign (their bit
    patterns are then in the order of their values)."""
    a, b = (np.asarray(v, dtype=np.float64) for v in (a, b))
    return np.abs(a.view(np.int64) - b.view(np.int64))


# --- Legendre in mpmath floats --------------------------------------------------------------


def legendre_pair(n: int, x):
    """(P_n(x), P_{n-1}(x)) by the recurrence, n >= 1; for float or mpf x."""
    previous, p = 1, x
    for j in range(1, n):
        previous, p = p, ((2 * j + 1) * x * p - j * previous) / (j + 1)
    return p, previous


def legendre_derivative(n: int, x, p, previous):
    """P_n'(x) from P_n and P_{n-1}: (x^2 - 1) P_n' = n (x P_n - P_{n-1})."""
    return n * (x * p - previous) / (x * x - 1)


# --- fixed point ----------------------------------------------------------------------------


def one(bits: int = FRACTION_BITS):
    """1 in fixed point with `bits` fractional bits."""
    return Integer(1) << bits


def to_fixed(x, bits: int = FRACTION_BITS):
    """The fixed-point integer of an mpf x, truncated."""
    return Integer(int(x * mpf(2) ** bits))


def from_fixed(X, bits: int = FRACTION_BITS):
    """The mpf value of a fixed-point integer."""
    return mpf(int(X)) / mpf(2) ** bits


def legendre_pair_fixed(n: int, X, bits: int = FRACTION_BITS):
    """P_n(x) and P_{n-1}(x) in fixed point, for x = X / 2^bits and n >= 1."""
    previous, p = one(bits), X
    for j in range(1, n):
        # P_{j+1} = x P_j + j / (j + 1) (x P_j - P_{j-1}): one wide product per step.
        xp = (X * p) >> bits
        previous, p = p, xp + (xp - previous) * j // (j + 1)
    return p, previous


def jacobi_pair_fixed(m: int, a: int, b: int, X, bits: int = FRACTION_BITS):
    """P^(a,b)_m(x) and P^(a,b)_{m-1}(x) in fixed point, x = X / 2^bits, m >= 1, a, b >= 0
    integers (P_{-1} = 0 for m = 0 is not needed)."""
    unit = one(bits)
    previous = unit
    p = ((a + b + 2) * X + (a - b) * unit) // 2
    for j in range(1, m):
        s = 2 * j + a + b
        xp = (X * p) >> bits
        numerator = (s + 1) * (s * (s + 2) * xp + (a * a - b * b) * p) - 2 * (j + a) * (j + b) * (s + 2) * previous
        previous, p = p, numerator // (2 * (j + 1) * (j + a + b + 1) * s)
    return p, previous


def jacobi_derivative(m: int, a: int, b: int, x, p, previous):
    """P^(a,b)_m'(x) from P_m and P_{m-1} at x (mpf values, |x| < 1)."""
    s = 2 * m + a + b
    return (m * (a - b - s * x) * p + 2 * (m + a) * (m + b) * previous) / (s * (1 - x * x))


def newton(value_and_derivative, start, tolerance, steps: int = 30):
    """Newton's method from start on a function given as value_and_derivative(t) -> (f(t), f'(t)):
    the iterate after the first step below tolerance, which leaves an error about its square;
    RuntimeError if no step is that small within `steps`."""
    t = start
    for _ in range(steps):
        value, derivative = value_and_derivative(t)
        step = value / derivative
        t -= step
        if abs(step) < tolerance:
            return t
    raise RuntimeError("Newton's method did not converge")


def newton_fixed(pair, derivative, X, tolerance, bits: int = FRACTION_BITS, steps: int = 30):
    """Newton's method in x on a polynomial given in fixed point.

    pair(X) -> (p, previous) fixed-point integers, derivative(x, p, previous) -> the derivative
    from their mpf values. Stops after the first step below `tolerance` (an mpf, or a function of
    the point x where the step was taken), which leaves an error about its square. Returns
    (X, x, p, previous): the final iterate X, and the point x of the last step with the mpf values
    of the polynomials there.
    """
    scale = mpf(2) ** bits
    for _ in range(steps):
        p, previous = pair(X)
        x = mpf(int(X)) / scale
        p_value, previous_value = mpf(int(p)) / scale, mpf(int(previous)) / scale
        step = p_value / derivative(x, p_value, previous_value)
        X -= Integer(int(step * scale))
        limit = tolerance(x) if callable(tolerance) else tolerance
        if abs(step) < limit:
            return X, x, p_value, previous_value
    raise RuntimeError("Newton's method did not converge")


def legendre_newton_fixed(n: int, X, tolerance, bits: int = FRACTION_BITS):
    """Newton's method on P_n in fixed point from X (see newton_fixed), with
    P_n' = n (P_{n-1} - x P_n) / (1 - x^2)."""
    return newton_fixed(
        lambda X: legendre_pair_fixed(n, X, bits),
        lambda x, p, previous: n * (previous - x * p) / (1 - x * x),
        X,
        tolerance,
        bits,
    )


def jacobi_newton_fixed(m: int, a: int, b: int, X, tolerance, bits: int = FRACTION_BITS):
    """Newton's method on P^(a,b)_m in fixed point from X (see newton_fixed)."""
    return newton_fixed(
        lambda X: jacobi_pair_fixed(m, a, b, X, bits),
        lambda x, p, previous: jacobi_derivative(m, a, b, x, p, previous),
        X,
        tolerance,
        bits,
    )


# --- Legendre by series, any order ----------------------------------------------------------


def stieltjes(n: int, t):
    """P_n(cos t) by Stieltjes' series,

        P_n(cos t) = (2 / sqrt(pi)) Gamma(n + 1) / Gamma(n + 3/2) / sqrt(2 sin t)
                     * Re[ e^{i((n + 1/2) t - pi/4)} sum_m (1/2)_m^2 / (m! (n + 3/2)_m) zeta^m ],
        zeta = e^{i(t - pi/2)} / (2 sin t) = 1 / (1 - e^{-2it}).

    It converges for pi/6 < t < 5pi/6; below pi/6 it is asymptotic, its terms shrinking about
    like m! / (2 n sin t)^m down to about e^{-2 n sin t} before they grow. The sum stops at the
    first term below the working precision; a term that grows first is an error.
    """
    zeta = 1 / (1 - mp.expj(-2 * t))
    tolerance = mpf(10) ** -(mp.dps + 5)
    term, total, m = mpmath.mpc(1), mpmath.mpc(0), 0
    while abs(term) >= tolerance:
        total += term
        previous = abs(term)
        # (1/2)_{m+1}^2 / ((m+1)! (n + 3/2)_{m+1}) over the same at m
        term *= mpf((2 * m + 1) ** 2) / (4 * (m + 1) * (n + mpf(3) / 2 + m)) * zeta
        m += 1
        if abs(term) > previous:
            raise ArithmeticError(f"Stieltjes' series grows before converging: n={n}, t={t}")
    scale = 2 / mp.sqrt(mp.pi) * mp.gammaprod([n + 1], [n + mpf(3) / 2])
    return scale * (mp.expj((n + mpf(1) / 2) * t - mp.pi / 4) * total).real / mp.sqrt(2 * mp.sin(t))


def legendre_hypergeometric(n: int, t, digits: int):
    """P_n(cos t) = 2F1(-n, n + 1; 1; sin^2(t/2)) to `digits` digits. The terms alternate and
    peak near e^{n t}, so the sum carries n t / ln 10 + 5 more digits than the result needs."""
    with mp.extradps(int(n * t / math.log(10)) + 5):
        s = mp.sin(t / 2) ** 2
        tolerance = mpf(10) ** -(digits + 5)
        term = total = mpf(1)
        for m in range(n):
            term *= mpf((m - n) * (m + n + 1)) / (m + 1) ** 2 * s
            total += term
            # Past the peak near m = n t / 2 the terms only shrink.
            if abs(term) < tolerance and m > n * t:
                break
        return +total


# Below this n t Stieltjes' series is used only as an asymptotic one, with a smallest term near
# e^{-2 n sin t}: e^{-200} ~ 1e-87 at the seam; below it the hypergeometric series.
STIELTJES_FROM = 100


def legendre_by_series(n: int, t, digits: int):
    """P_n(cos t) for any n >= 0 and 0 < t < pi/2 + a little: Stieltjes' series where
    n t >= STIELTJES_FROM, the hypergeometric one below, to `digits` digits."""
    if n == 0:
        return mpf(1)
    if n * t >= STIELTJES_FROM:
        return stieltjes(n, t)
    return legendre_hypergeometric(n, t, digits)


# --- Hermite and generalised Laguerre: orthonormal recurrences, scaled ------------------------
#
# The polynomials p_j orthonormal for a weight W obey
#
#     sqrt(b_{j+1}) p_{j+1}(x) = (x - a_j) p_j(x) - sqrt(b_j) p_{j-1}(x),   p_{-1} = 0,   p_0 = 1 / sqrt(mu_0),
#
# with mu_0 the weight's total and a_j, b_j the coefficients of its monic polynomials:
#
#     Hermite,  W = e^{-x^2} on R:               a_j = 0,               b_j = j / 2,          mu_0 = sqrt(pi);
#     Laguerre, W = x^alpha e^{-x} on [0, inf):  a_j = 2j + alpha + 1,  b_j = j (j + alpha),  mu_0 = Gamma(alpha + 1).
#
# The recurrence is linear, so the scaled values q_j = p_j sqrt(W(x)) obey it too, from
# q_0 = sqrt(W(x) / mu_0). At a zero, q_{n-1} and the scaled derivative are within a power of n of
# 1, whereas p_{n-1} there is of order e^{x^2/2} (Hermite) or x^{-alpha/2} e^{x/2} (Laguerre),
# beyond doubles from n of a few hundred. (The first q_j at a large x are tiny instead, q_0 =
# e^{-x^2/2} / pi^{1/4}: in mpmath that costs nothing.)
#
# The derivative at any x from the pair (p_m, p_{m-1}),
#
#     Hermite   (H_m' = 2m H_{m-1}):                     p_m' = sqrt(2m) p_{m-1},
#     Laguerre  (x L_m' = m L_m - (m + alpha) L_{m-1}):  x p_m' = m p_m + sqrt(m (m + alpha)) p_{m-1},
#
# gives Newton's step p_n / p_n' from the scaled pair alone, sqrt(W(x)) cancelling. The Gauss weight is the
# Christoffel function 1 / sum_{j<n} p_j(x)^2 at the zero x, which the Christoffel-Darboux formula
# turns into 1 / (sqrt(b_n) p_n'(x) p_{n-1}(x)) there:
#
#     Hermite:   w = 1 / (n p_{n-1}^2),              w / W(x) = 1 / (n q_{n-1}^2);
#     Laguerre:  w = x / (n (n + alpha) p_{n-1}^2),  w / W(x) = x / (n (n + alpha) q_{n-1}^2);
#
# and ln w = ln(w / W) + ln W(x), ln W = -x^2 or alpha ln x - x. They are the closed forms with
# H_{n-1} and L_{n+1}: (n + 1) L_{n+1} = -(n + alpha) L_{n-1} at a zero of L_n.
#
# Zeros are numbered by increasing x, k = 1 the smallest. Everything is computed at mpmath's
# working precision when called; alpha is any real > -1 given exactly (int, Fraction or mpf).

# Newton's method stops after the first step below 10^-(dps/2 - NEWTON_SLACK_DIGITS) of the node,
# 1e-28 at 60 digits: from a double start, some 1e-15 off, the second step mostly is, and the values
# after it are off by about the step's square times a power of n (measured: 2.2e-48 relative at
# most, against 2.8e-46 with 1e-27 at the largest Hermite node of n = 4096).
NEWTON_SLACK_DIGITS = 2


def exact(value):
    """An int, Fraction or mpf as an mpf at the working precision (a Fraction rounded once)."""
    if isinstance(value, Fraction):
        return mpf(value.numerator) / value.denominator
    return mpf(value)


@functools.cache
def _hermite_coefficients(n: int, prec: int):
    """sqrt(b_j) = sqrt(j / 2) and 1 / sqrt(b_j) for j = 0..n at `prec` bits (1 / sqrt(b_0) unused)."""
    with mp.workprec(prec):
        roots = [mp.sqrt(mpf(j) / 2) for j in range(n + 1)]
        return roots, [0] + [1 / r for r in roots[1:]]


@functools.cache
def _laguerre_coefficients(n: int, alpha, prec: int):
    """a_j, sqrt(b_j) and 1 / sqrt(b_j) for j = 0..n at `prec` bits, alpha an mpf."""
    with mp.workprec(prec):
        centres = [2 * j + alpha + 1 for j in range(n + 1)]
        roots = [mp.sqrt(j * (j + alpha)) for j in range(n + 1)]
        return centres, roots, [0] + [1 / r for r in roots[1:]]


def hermite_scaled(n: int, x):
    """(q_n, q_{n-1}, q_{n-2}) at x, q_j = p_j e^{-x^2/2} with p_j orthonormal for e^{-x^2}, n >= 1
    (q_{-1} = 0)."""
    roots, inverse_roots = _hermite_coefficients(n, mp.prec)
    before, previous, q = mpf(0), mpf(0), mp.exp(-x * x / 2) / mp.root(mp.pi, 4)
    for j in range(n):
        before, previous, q = previous, q, (x * q - roots[j] * previous) * inverse_roots[j + 1]
    return q, previous, before


def laguerre_scaled(n: int, alpha, x):
    """(q_n, q_{n-1}, q_{n-2}) at x > 0, q_j = p_j sqrt(x^alpha e^{-x}) with p_j orthonormal for
    x^alpha e^{-x}, n >= 1 (q_{-1} = 0), alpha an mpf."""
    centres, roots, inverse_roots = _laguerre_coefficients(n, alpha, mp.prec)
    before, previous, q = mpf(0), mpf(0), mp.sqrt(mp.power(x, alpha) * mp.exp(-x) / mp.gamma(alpha + 1))
    for j in range(n):
        before, previous, q = previous, q, ((x - centres[j]) * q - roots[j] * previous) * inverse_roots[j + 1]
    return q, previous, before


def newton_with_weight(evaluate, start, steps: int = 30):
    """Newton's method from start, carrying the scaled weight along: evaluate(x) -> (step, scaled,
    slope), Newton's step at x, the scaled weight's formula S(x) at x and S'(x). After the first
    step below 10^-(dps/2 - NEWTON_SLACK_DIGITS) of x, returns the new x and S moved to it to first
    order, S(x) - S'(x) step, both off by about the step's square: one evaluation fewer than
    taking S at the final x. RuntimeError if no step is that small within `steps`."""
    x = mpf(start)
    tolerance = mpf(10) ** (NEWTON_SLACK_DIGITS - mp.dps // 2)
    for _ in range(steps):
        step, scaled, slope = evaluate(x)
        x -= step
        if abs(step) < tolerance * abs(x):
            return x, scaled - slope * step
    raise RuntimeError("Newton's method did not converge")


def hermite_node(n: int, start):
    """(x, w, w e^{x^2}, ln w) as mpf of the zero of H_n that Newton's method reaches from start.
    For odd n a start nearer 0 than 1 / sqrt(2n + 1) (a third of the way to the next zero, about
    pi / sqrt(2n + 1)) gives the middle zero, 0 exactly."""
    root, root_before = mp.sqrt(2 * n), mp.sqrt(2 * (n - 1))

    def evaluate(x):
        # S = 1 / (n q_{n-1}^2), S' / S = -2 q_{n-1}' / q_{n-1} = -2 (sqrt(2(n-1)) q_{n-2} / q_{n-1} - x).
        q, previous, before = hermite_scaled(n, x)
        scaled = 1 / (n * previous**2)
        return q / (root * previous), scaled, -2 * scaled * (root_before * before / previous - x)

    if n % 2 == 1 and abs(start) < 1 / mp.sqrt(2 * n + 1):
        x, scaled = mpf(0), evaluate(mpf(0))[1]
    else:
        x, scaled = newton_with_weight(evaluate, start)
    log_w = mp.log(scaled) - x * x
    return x, mp.exp(log_w), scaled, log_w


def laguerre_node(n: int, alpha, start):
    """(x, w, w e^x x^-alpha, ln w) as mpf of the zero of L_n^(alpha) that Newton's method reaches
    from start > 0. ln w = ln(w / W) + ln W(x) holds the relative digits of its terms, so fewer
    where it nearly cancels, near w = 1."""
    alpha = exact(alpha)
    if n == 1:
        # The one zero, alpha + 1, with w = Gamma(alpha + 1) in closed form: ln w = ln Gamma(alpha + 1)
        # is 0 at alpha = 0, where ln(w / W) + ln W would leave a rounding error instead.
        x, log_w = alpha + 1, mp.loggamma(alpha + 1)
        return x, mp.gamma(alpha + 1), mp.exp(log_w + x) / x**alpha, log_w
    root, root_before, m = mp.sqrt(n * (n + alpha)), mp.sqrt((n - 1) * (n - 1 + alpha)), n - 1

    def evaluate(x):
        # Newton's step x p_n / (x p_n'); S = x / (n (n + alpha) q_{n-1}^2), and from
        # q_{n-1}' / q_{n-1} = p_m' / p_m + (alpha / x - 1) / 2 with m = n - 1,
        # S' / S = 1 / x - 2 q_{n-1}' / q_{n-1} = (1 - 2m - alpha - 2 sqrt(m (m + alpha)) q_{n-2} / q_{n-1}) / x + 1.
        q, previous, before = laguerre_scaled(n, alpha, x)
        scaled = x / (n * (n + alpha) * previous**2)
        ratio = (1 - 2 * m - alpha - 2 * root_before * before / previous) / x + 1
        return x * q / (n * q + root * previous), scaled, scaled * ratio

    x, scaled = newton_with_weight(evaluate, start)
    log_w = mp.log(scaled) + alpha * mp.log(x) - x
    return x, mp.exp(log_w), scaled, log_w


def hermite_starts(n: int) -> np.ndarray:
    """The zeros of H_n in double, ascending, as the eigenvalues of the Jacobi matrix (diagonal a_j,
    off-diagonal sqrt(b_j)), made exactly symmetric: starts for Newton's method only."""
    values = scipy.linalg.eigh_tridiagonal(np.zeros(n), np.sqrt(np.arange(1, n) / 2), eigvals_only=True)
    return (values - values[::-1]) / 2


def laguerre_starts(n: int, alpha) -> np.ndarray:
    """The zeros of L_n^(alpha) in double, ascending, from the Jacobi matrix: starts only."""
    j, a = np.arange(n, dtype=float), float(alpha)
    return scipy.linalg.eigh_tridiagonal(2 * j + a + 1, np.sqrt(j[1:] * (j[1:] + a)), eigvals_only=True)


def _checked(node, starts, k):
    """node, reached by Newton's method from starts[k - 1]: an error unless its x lies within a
    quarter of the gap to the neighbouring starts, so that it is zero k and no other (the double
    eigenvalues are within a few ulps of the largest zero of the true ones, far inside that)."""
    x, start = node[0], starts[k - 1]
    gaps = ([start - starts[k - 2]] if k > 1 else []) + ([starts[k] - start] if k < len(starts) else [])
    if gaps and not abs(x - start) < min(gaps) / 4:
        raise RuntimeError(f"Newton's method left zero {k} of order {len(starts)}: {start} -> {x}")
    return node


def hermite_nodes(n: int, ks, starts=None):
    """hermite_node of zero k of H_n for each k of ks, k > n / 2 (x >= 0), each checked to be that zero."""
    starts = hermite_starts(n) if starts is None else starts
    if any(2 * k <= n for k in ks):
        raise ValueError("below the middle the zeros are the mirror images of those above")
    return [_checked(hermite_node(n, starts[k - 1]), starts, k) for k in ks]


def laguerre_nodes(n: int, alpha, ks, starts=None):
    """laguerre_node of zero k of L_n^(alpha) for each k of ks, each checked to be that zero."""
    starts = laguerre_starts(n, exact(alpha)) if starts is None else starts
    return [_checked(laguerre_node(n, alpha, starts[k - 1]), starts, k) for k in ks]


def _ascending(nodes):
    if any(not a[0] < b[0] for a, b in zip(nodes, nodes[1:])):
        raise RuntimeError("the zeros found are not distinct and ascending")
    return nodes


def hermite_rule(n: int):
    """Every node (x, w, w e^{x^2}, ln w) of the n-point Gauss-Hermite rule, ascending: the half
    x >= 0 computed, the other half its mirror image."""
    upper = hermite_nodes(n, range(n // 2 + 1, n + 1))
    lower = [(-x, w, scaled, log_w) for x, w, scaled, log_w in reversed(upper[n % 2 :])]
    return _ascending(lower + upper)


def laguerre_rule(n: int, alpha):
    """Every node (x, w, w e^x x^-alpha, ln w) of the n-point generalised Gauss-Laguerre rule,
    ascending."""
    return _ascending(laguerre_nodes(n, alpha, range(1, n + 1)))


def probabilists(node):
    """A physicists' Hermite node (x, w, w e^{x^2}, ln w) as the probabilists' one, weight
    e^{-x^2/2}: x sqrt 2, w sqrt 2, w e^{x^2/2} = sqrt 2 times the scaled weight, ln w + ln(2) / 2."""
    x, w, scaled, log_w = node
    root = mp.sqrt(2)
    return x * root, w * root, scaled * root, log_w + mp.ln2 / 2


# --- zeros of Bessel functions ---------------------------------------------------------------
# The zeros j_{alpha,k} of J_alpha for any real alpha > -1 (given exactly: int, Fraction, float or
# mpf), numbered k = 1, 2, ... by increasing j > 0, with S_J(j) = 2 / (pi j J_{alpha+1}(j)^2), from
# mpmath's besselj alone (its besseljzero takes no alpha < 0 and minutes at alpha = 1000).
#
# Counting: u = sqrt(x) J_alpha(x) solves u'' + (1 - (alpha^2 - 1/4) / x^2) u = 0, so by Sturm's
# comparison consecutive zeros lie more than pi apart for |alpha| > 1/2, and for |alpha| <= 1/2,
# where every zero lies above j_{-1/2,1} = pi/2, more than pi / sqrt(1 + 1/pi^2) > 2.9 apart. A grid
# of step 1 from below the first zero (J_alpha > 0 there: x = 1e-6 for alpha <= 0, and x = alpha
# for alpha > 0, below which J_alpha has no zero) holds at most one zero in a cell, so its sign
# changes count the zeros; each is refined in its cell by the bracketing Illinois method.


def _zero_grid(alpha):
    """The grid's first point and step for J_alpha."""
    return (mpf(10) ** -6 if alpha <= 0 else alpha), (3 if abs(alpha) > 0.5 else 1)


def bessel_zeros(alpha, count: int):
    """The first `count` positive zeros of J_alpha, ascending, as mpf at the working precision."""
    alpha = exact(alpha)
    x, step = _zero_grid(alpha)
    value = mpmath.besselj(alpha, x)
    if value <= 0:
        raise ArithmeticError(f"J_{alpha} is not positive at the grid's start")
    zeros = []
    while len(zeros) < count:
        following = mpmath.besselj(alpha, x + step)
        if (following < 0) != (value < 0):
            zeros.append(mp.findroot(lambda t: mpmath.besselj(alpha, t), (x, x + step), solver="illinois"))
            if not x < zeros[-1] < x + step:
                raise ArithmeticError(f"a zero of J_{alpha} left its cell [{x}, {x + step}]")
        x, value = x + step, following
    return zeros


def bessel_speed(alpha, j):
    """S_J(j) = 2 / (pi j J_{alpha+1}(j)^2) at a zero j of J_alpha."""
    return 2 / (mp.pi * j * mpmath.besselj(exact(alpha) + 1, j) ** 2)
