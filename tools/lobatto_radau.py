"""Gauss-Lobatto and Gauss-Radau rules at high precision: nodes, angles and weights, for the
tables' generator, the reference data and the tests.

The rules
---------
Nodes are numbered by increasing angle theta = arccos x, node 1 nearest x = +1.

* Gauss-Lobatto, n >= 2 points: nodes 1 and n are x = +1 and -1; nodes k = 2..n-1 are the zeros
  of P'_{n-1}, which are the zeros of the Jacobi polynomial P^(1,1)_{n-2} (zero k - 1 of it).
  Weights w = 2 / (n (n - 1) P_{n-1}(x)^2), so 2 / (n (n - 1)) at both ends. Symmetric.
* Gauss-Radau with x = -1 fixed, n >= 1 points: nodes k = 1..n-1 are the zeros of
  (P_{n-1} + P_n) / (1 + x), which are the zeros of P^(0,1)_{n-1}; node n is x = -1. Weights
  w = (1 - x) / (n^2 P_{n-1}(x)^2), and 2 / n^2 at x = -1. The rule with +1 fixed is its mirror
  image.

Where the nodes lie
-------------------
For the zeros theta_i of P^(a,b)_m counted from x = +1, with rho = m + (a + b + 1)/2 and
t = j_{a,i} / rho (j_{a,i} the i-th positive zero of J_a),

    theta_i = t + [(a^2 - 1/4)(1 - t cot t)/(2t) - (a^2 - b^2) tan(t/2)/4] / rho^2 + t^2 O(rho^-3);

near x = -1 exchange a and b and count from that end. So a node is described by its side
(+1 or -1), its number i from that end among the zeros of P^(a,b)_m, and the Bessel order
a of that end: SIDES below.

How the exact values are computed
---------------------------------
* Moderate orders: Newton's method in x on P^(a,b)_m from its recurrence in binary fixed point
  (tools/precise.py), from the asymptotic angle above; the weight from P_{n-1} by the Legendre
  recurrence at the final x. Both recurrences are stable on [-1, 1].
* Any order: Newton's method in the angle phi from the node's own end on Legendre polynomials
  evaluated by Stieltjes' series or the hypergeometric one (precise.legendre_by_series), the
  methods of the Gauss-Legendre reference data:
    Lobatto: g = P_{m-1} - x P_m = (1 - x^2) P_m' / m with m = n - 1, whose derivative is
      g' = -(m + 1) P_m (Legendre's equation); by symmetry only the side x >= 0 is needed.
    Radau near +1: r = P_{n-1} + P_n; r' = P_{n-1}' + P_n' from the pairs (P_{n-2} by the
      recurrence). Near -1, x = -cos phi and P_j(-y) = (-1)^j P_j(y), so r = +-(P_{n-1} - P_n)
      at cos phi: each Legendre value is taken at an angle below pi/2 + a little.
"""

from __future__ import annotations

import functools
from dataclasses import dataclass

import mpmath
from mpmath import mp, mpf

from tools import precise

LOBATTO = "lobatto"
RADAU = "radau"
FAMILIES = (LOBATTO, RADAU)


@dataclass(frozen=True)
class Side:
    """The zeros of P^(a,b)_m seen from one end: a is the Bessel order there, b the other end's."""

    a: int
    b: int


# Lobatto: P^(1,1)_{n-2} from +1 (and by symmetry from -1). Radau (-1 fixed): P^(0,1)_{n-1}
# from +1 (a = 0, b = 1) and, from -1, P^(1,0)_{n-1}(-x) (a = 1, b = 0).
SIDES = {(LOBATTO, +1): Side(1, 1), (RADAU, +1): Side(0, 1), (RADAU, -1): Side(1, 0)}


def degree(family: str, n: int) -> int:
    """m of the Jacobi polynomial whose zeros are the free nodes."""
    return n - 2 if family == LOBATTO else n - 1


def rho(family: str, n: int):
    """rho = m + (a + b + 1)/2: n - 1/2 for Lobatto, n for Radau."""
    return mpf(n) - mpf(1) / 2 if family == LOBATTO else mpf(n)


def free_nodes(family: str, n: int) -> range:
    """The node numbers k that are zeros of the Jacobi polynomial (not fixed ends)."""
    return range(2, n) if family == LOBATTO else range(1, n)


def side_of(family: str, n: int, k: int) -> tuple[int, int]:
    """(end, i): the end (+1 or -1) that node k is described from, and its number i among the
    Jacobi zeros counted from that end. Lobatto nodes past the middle are mirrored; Radau
    nodes take the end nearer to them (theta <= pi/2 + a little from +1)."""
    if family == LOBATTO:
        i = k - 1
        m = n - 2
        return (+1, i) if 2 * i <= m + 1 else (-1, m + 1 - i)
    m = n - 1
    # About theta_k ~ pi (k - 1/4) / (n + 1/2): the +1 side up to the middle.
    return (+1, k) if 2 * k <= n else (-1, m + 1 - k)


@functools.lru_cache(maxsize=4096)
def _start_zero(a: int, i: int):
    """j_{a,i} to 20 digits, plenty for a start; the same zeros recur in every order."""
    with mp.workdps(20):
        return mpmath.besseljzero(a, i)


def asymptotic_angle(family: str, n: int, end: int, i: int):
    """The angle of zero i from `end` (measured from that end) by the formula above: a start
    for Newton's method, good to t^2 O(rho^-3)."""
    side = SIDES[(family, +1 if family == LOBATTO else end)]
    a, b = side.a, side.b
    r = rho(family, n)
    t = _start_zero(a, i) / r
    correction = (a * a - mpf(1) / 4) * (1 - t * mp.cot(t)) / (2 * t) - (a * a - b * b) * mp.tan(t / 2) / 4
    return t + correction / r**2


# --- moderate orders: the Jacobi recurrence in fixed point ---------------------------------


def node_by_recurrence(family: str, n: int, k: int, bits: int = precise.FRACTION_BITS):
    """(theta, w, x) of free node k of order n, as mpf at the current precision."""
    end, i = side_of(family, n, k)
    side = SIDES[(family, +1 if family == LOBATTO else end)]
    # The zero of P^(a,b)_m(end x): for end = -1 the polynomial with a and b exchanged, in -x.
    guess = mp.cos(asymptotic_angle(family, n, end, i))
    m = degree(family, n)
    tolerance = mpf(10) ** -(mp.dps // 2 + 5) / n
    try:
        Y, _, _, _ = precise.jacobi_newton_fixed(m, side.a, side.b, precise.to_fixed(guess, bits), tolerance, bits)
    except RuntimeError:
        raise RuntimeError(f"Newton on the Jacobi recurrence did not converge: {family} n={n} k={k}") from None
    y = precise.from_fixed(Y, bits)
    phi = mp.acos(y)
    x = y if end == 1 else -y
    theta = phi if end == 1 else mp.pi - phi
    previous = precise.from_fixed(precise.legendre_pair_fixed(n - 1, Y, bits)[0], bits) if n > 1 else mpf(1)
    # P_{n-1}(-y) = (-1)^(n-1) P_{n-1}(y): the sign does not enter the square.
    return theta, weight(family, n, x, previous), x


def weight(family: str, n: int, x, p_n_minus_1):
    """The weight at a free node x from P_{n-1}(x)."""
    if family == LOBATTO:
        return 2 / (n * (n - 1) * p_n_minus_1**2)
    return (1 - x) / (n * n * p_n_minus_1**2)


def end_nodes(family: str, n: int) -> dict[int, tuple]:
    """The fixed ends, node k -> (theta, w, x), exact."""
    if family == LOBATTO:
        w = mpf(2) / (n * (n - 1))
        return {1: (mpf(0), w, mpf(1)), n: (+mp.pi, w, mpf(-1))}
    return {n: (+mp.pi, mpf(2) / n**2, mpf(-1))}


def node_by_legendre_recurrence(family: str, n: int, k: int, bits: int = precise.FRACTION_BITS):
    """(theta, w, x) of free node k of order n as mpf: Newton's method in x on the Legendre
    combinations of node_by_series, P_n and P_{n-1} from one fixed-point recurrence per step
    (cheaper than the Jacobi one, and a method of its own)."""
    end, i = side_of(family, n, k)
    X = precise.to_fixed(end * mp.cos(asymptotic_angle(family, n, end, i)), bits)
    scale = mpf(2) ** bits
    tolerance = mpf(10) ** -(mp.dps // 2 + 5) / n
    for _ in range(30):
        x = mpf(int(X)) / scale
        if family == LOBATTO:
            # g = P_{m-1} - x P_m = (1 - x^2) P_m' / m, g' = -(m + 1) P_m, m = n - 1.
            m = n - 1
            p, previous = (mpf(int(value)) / scale for value in precise.legendre_pair_fixed(m, X, bits))
            step = (previous - x * p) / (-(m + 1) * p)
        else:
            # r = P_{n-1} + P_n, r' = P_{n-1}' + P_n' with P_{n-2} from the recurrence.
            p, p1 = (mpf(int(value)) / scale for value in precise.legendre_pair_fixed(n, X, bits))
            p2 = ((2 * n - 1) * x * p1 - n * p) / (n - 1)
            derivative = (n * (p1 - x * p) + (n - 1) * (p2 - x * p1)) / (1 - x * x)
            step = (p1 + p) / derivative
        X -= precise.Integer(int(step * scale))
        if abs(step) < tolerance:
            break
    else:
        raise RuntimeError(f"Newton on the Legendre recurrence did not converge: {family} n={n} k={k}")
    x = mpf(int(X)) / scale
    if family == LOBATTO:
        # P_m is stationary at a zero of P_m': its value at the last step's start is good to the
        # step's square.
        p_n_minus_1 = p
    else:
        p_n_minus_1 = mpf(int(precise.legendre_pair_fixed(n - 1, X, bits)[0])) / scale
    return mp.acos(x), weight(family, n, x, p_n_minus_1), x


# --- any order: Legendre values by series --------------------------------------------------


def _radau_function(n: int, end: int, phi, digits: int):
    """r(y) = P_{n-1}(x) + P_n(x) up to the sign (-1)^(n-1) when end = -1, and its derivative in
    phi, at y = cos phi, x = end y; with P_{n-1}(y)."""
    y, s = mp.cos(phi), mp.sin(phi)
    p1 = precise.legendre_by_series(n - 1, phi, digits)
    p = precise.legendre_by_series(n, phi, digits)
    p2 = ((2 * n - 1) * y * p1 - n * p) / (n - 1) if n > 1 else mpf(0)
    # d/dphi P_j(cos phi) = -sin phi P_j'(y) = j (y P_j - P_{j-1}) / sin phi
    dp = n * (y * p - p1) / s
    dp1 = (n - 1) * (y * p1 - p2) / s
    # At x = -y: P_{n-1}(x) + P_n(x) = (-1)^(n-1) (P_{n-1}(y) - P_n(y)).
    if end == 1:
        return p1 + p, dp1 + dp, p1
    return p1 - p, dp1 - dp, p1


def node_by_series(family: str, n: int, k: int, digits: int):
    """(theta, w, x) of free node k of order n, by Newton's method in the angle from the node's
    end on Legendre values from series; any n, at the current precision."""
    end, i = side_of(family, n, k)

    def value_and_derivative(phi):
        if family == RADAU:
            return _radau_function(n, end, phi, digits)[:2]
        m = n - 1
        y, s = mp.cos(phi), mp.sin(phi)
        p = precise.legendre_by_series(m, phi, digits)
        previous = precise.legendre_by_series(m - 1, phi, digits)
        # dg/dphi = g'(y) (-sin phi) = (m + 1) P_m sin phi
        return previous - y * p, (m + 1) * p * s

    start = asymptotic_angle(family, n, end, i)
    tolerance = mpf(10) ** -(digits // 2 + 5) / n
    try:
        phi = precise.newton(value_and_derivative, start, tolerance)
    except RuntimeError:
        raise RuntimeError(f"Newton on the series did not converge: {family} n={n} k={k}") from None
    if abs(phi - start) > mpf(1) / (10 * n):
        raise RuntimeError(f"Newton left the node: {family} n={n} k={k}")
    y = mp.cos(phi)
    p_n_minus_1 = precise.legendre_by_series(n - 1, phi, digits)
    x = y if end == 1 else -y
    theta = phi if end == 1 else mp.pi - phi
    return theta, weight(family, n, x, p_n_minus_1), x


# --- Bessel data ------------------------------------------------------------------------------


def bessel_zero(a: int, i: int):
    """j_{a,i}, the i-th positive zero of J_a."""
    return mpmath.besseljzero(a, i)


def bessel_square(a: int, i: int):
    """The square of the other Bessel function at j_{a,i} that the weights are built on:
    J_1(j_{0,i})^2 for a = 0, J_0(j_{1,i})^2 for a = 1 (= J_a'(j_{a,i})^2 in both cases)."""
    j = bessel_zero(a, i)
    return mpmath.besselj(1 - a, j) ** 2
