"""The facts the Gauss-Lobatto and Gauss-Radau rules are built on, checked in 40-digit arithmetic:
their nodes as zeros of Legendre combinations and of Jacobi polynomials, their weights by
exactness, the asymptotic angles and weights, the barycentric weights against their product
definition, and the Bessel series of the tables' generator."""

from __future__ import annotations

from fractions import Fraction

import mpmath
import pytest
import reference
from mpmath import mp, mpf

from tools import gen_bessel_tables
from tools import gen_lobatto_radau_tables as gen
from tools import lobatto_radau as lr

DPS = 40


def rule(family, n):
    """(theta, w, x) of every node of order n, by increasing angle, at DPS + 20 digits."""
    with mp.workdps(DPS + 20):
        nodes = dict(lr.end_nodes(family, n))
        for k in lr.free_nodes(family, n):
            nodes[k] = lr.node_by_recurrence(family, n, k)
        return [nodes[k] for k in range(1, n + 1)]


def jacobi(m, a, b, x):
    """P^(a,b)_m(x) by its explicit sum, sum_s C(m+a, m-s) C(m+b, s) ((x-1)/2)^s ((x+1)/2)^(m-s)."""
    return mp.fsum(
        mp.binomial(m + a, m - s) * mp.binomial(m + b, s) * ((x - 1) / 2) ** s * ((x + 1) / 2) ** (m - s)
        for s in range(m + 1)
    )


def newton_step(f, x):
    """|f(x) / f'(x)|, the distance from x to the nearby zero of f, with digits to spare for the
    cancellation in the explicit sums."""
    with mp.workdps(DPS + 40):
        return abs(f(x) / mp.diff(f, x))


def legendre_derivative(n, x):
    """P_n'(x) = n (P_{n-1} - x P_n) / (1 - x^2)."""
    return n * (mp.legendre(n - 1, x) - x * mp.legendre(n, x)) / (1 - x * x)


@pytest.mark.parametrize("n", [3, 4, 7, 12, 41])
def test_lobatto_nodes_are_zeros_of_the_derivative_and_of_jacobi(n):
    """The free nodes are n - 2 distinct zeros of P'_{n-1} and of P^(1,1)_{n-2}: all of them."""
    nodes = rule(lr.LOBATTO, n)
    xs = [x for _, _, x in nodes]
    assert xs[0] == 1 and xs[-1] == -1 and all(a > b for a, b in zip(xs, xs[1:]))
    for x in xs[1:-1]:
        assert newton_step(lambda y: legendre_derivative(n - 1, y), x) < mpf(10) ** -DPS, (n, x)
        assert newton_step(lambda y: jacobi(n - 2, 1, 1, y), x) < mpf(10) ** -DPS, (n, x)


@pytest.mark.parametrize("n", [2, 3, 6, 11, 40])
def test_radau_nodes_are_zeros_of_the_sum_and_of_jacobi(n):
    """The free nodes are n - 1 distinct zeros of (P_{n-1} + P_n) / (1 + x) and of P^(0,1)_{n-1}."""
    nodes = rule(lr.RADAU, n)
    xs = [x for _, _, x in nodes]
    assert xs[-1] == -1 and all(a > b for a, b in zip(xs, xs[1:])) and xs[0] < 1
    for x in xs[:-1]:
        assert newton_step(lambda y: (mp.legendre(n - 1, y) + mp.legendre(n, y)) / (1 + y), x) < mpf(10) ** -DPS
        assert newton_step(lambda y: jacobi(n - 1, 0, 1, y), x) < mpf(10) ** -DPS, (n, x)


def moment(d):
    """The integral of x^d over [-1, 1]."""
    return Fraction(2, d + 1) if d % 2 == 0 else Fraction(0)


@pytest.mark.parametrize(
    "family, n, exact_degree",
    [
        (lr.LOBATTO, 2, 1),
        (lr.LOBATTO, 3, 3),
        (lr.LOBATTO, 8, 13),
        (lr.LOBATTO, 25, 47),
        (lr.RADAU, 1, 0),
        (lr.RADAU, 2, 2),
        (lr.RADAU, 7, 12),
        (lr.RADAU, 24, 46),
    ],
)
def test_exact_up_to_degree_and_not_beyond(family, n, exact_degree):
    """Lobatto integrates x^d exactly for d <= 2n - 3, Radau for d <= 2n - 2; the next degree
    (odd for Lobatto, hence x^(2n-2)) is not integrated exactly."""
    nodes = rule(family, n)
    with mp.workdps(DPS):
        for d in range(exact_degree + 1):
            total = mp.fsum(w * x**d for _, w, x in nodes)
            want = moment(d)
            assert abs(total - mpf(want.numerator) / want.denominator) < mpf(10) ** (2 - DPS), (family, n, d, total)
        wrong = exact_degree + 1 if family == lr.RADAU else exact_degree + 1 + (exact_degree + 1) % 2
        total = mp.fsum(w * x**wrong for _, w, x in nodes)
        want = moment(wrong)
        assert abs(total - mpf(want.numerator) / want.denominator) > mpf(10) ** (10 - DPS), (family, n, wrong)


@pytest.mark.parametrize("n", [2, 3, 9, 30])
def test_end_weights_and_lobatto_symmetry(n):
    lobatto, radau = rule(lr.LOBATTO, n), rule(lr.RADAU, n)
    with mp.workdps(DPS):
        assert abs(lobatto[0][1] * n * (n - 1) - 2) < mpf(10) ** -DPS and lobatto[0][1] == lobatto[-1][1]
        assert abs(radau[-1][1] * n**2 - 2) < mpf(10) ** -DPS
        for (t, w, x), (u, v, y) in zip(lobatto, reversed(lobatto)):
            assert abs(x + y) < mpf(10) ** -DPS and abs(w - v) < mpf(10) ** -DPS * w
            assert abs(t + u - mp.pi) < mpf(10) ** -DPS


@pytest.mark.parametrize("family, end", [(lr.LOBATTO, 1), (lr.RADAU, 1), (lr.RADAU, -1)])
def test_asymptotic_angle_at_m_40(family, end):
    """At m = 40, over the first 19 zeros from an end, the rho^-2 term divides the error of
    t = j_{a,i} / rho by more than 1000 (from up to 1.3e-4 to below 1.5e-8), and what is left
    stays below t^2 / rho^3. (From -1 the Radau zeros, a = 1 and b = 0, are close to t already:
    the two parts of the term cancel to first order in t.)"""
    n = 42 if family == lr.LOBATTO else 41
    nodes = rule(family, n)
    with mp.workdps(DPS):
        r = lr.rho(family, n)
        side = lr.SIDES[(family, end)]
        for i in range(1, 20):
            theta = nodes[gen.node_number(family, n, end, i) - 1][0]
            phi = theta if end == 1 else mp.pi - theta
            t = mpmath.besseljzero(side.a, i) / r
            first = abs(phi - t)
            rest = abs(phi - lr.asymptotic_angle(family, n, end, i))
            assert rest < first / 1000 and rest < mpf("1.5e-8") and rest < t * t / r**3, (i, first, rest)


@pytest.mark.parametrize("n", [100, 1000])
def test_lobatto_values_near_the_end_follow_j0(n):
    """At a Lobatto node, P_{n-1}(cos theta) ~ sqrt(theta / sin theta) J0(j_{1,k}), so the weight's
    leading term is built on J0(j_{1,k})^2; the relative difference shrinks like 1/n^2."""
    with mp.workdps(DPS):
        for i in (1, 2, 5, 10):
            theta, w, x = lr.node_by_recurrence(lr.LOBATTO, n, i + 1)
            p = mp.legendre(n - 1, x)
            j = mpmath.besseljzero(1, i)
            approximation = mp.sqrt(theta / mp.sin(theta)) * mpmath.besselj(0, j)
            assert abs(p / approximation - 1) < 2 / mpf(n) ** 2, (n, i, p, approximation)


def barycentric_by_product(xs):
    return [1 / mp.fprod(xk - xj for j, xj in enumerate(xs) if j != k) for k, xk in enumerate(xs)]


def _ascending(nodes):
    """(x, w, theta) of a rule in ascending x, as the library returns its arrays."""
    return [(x, w, t) for t, w, x in reversed(nodes)]


def _legendre_rule(n):
    guesses = [float((k - mpf(1) / 4) * mp.pi / (n + mpf(1) / 2)) for k in range(1, n + 1)]
    with mp.workdps(DPS + 20):
        return [(t, w, mp.cos(t)) for t, w in (reference.node(n, guess, DPS + 20) for guess in guesses)]


@pytest.mark.parametrize("n", [2, 3, 7, 16])
@pytest.mark.parametrize("family", ["legendre", "lobatto", "radau -1", "radau +1"])
def test_barycentric_weights(family, n):
    """lambda_k = 1 / prod_{j != k} (x_k - x_j) equals C (-1)^k f_k for every k, with nodes in
    ascending order from k = 0, one constant C, and f_k = sin(theta_k) sqrt(w_k) (Legendre),
    sqrt(w_k) (Lobatto), sqrt((1 - x_k) w_k) (Radau, -1 fixed) and sqrt((1 + x_k) w_k) (Radau,
    +1 fixed), all positive: the first element of (-1)^k f_k is positive, the product's has the
    sign (-1)^(n-1) (n - 1 negative factors)."""
    if family == "legendre":
        nodes = _ascending(_legendre_rule(n))
    elif family == "lobatto":
        nodes = _ascending(rule(lr.LOBATTO, n))
    else:
        nodes = _ascending(rule(lr.RADAU, n))
        if family == "radau +1":
            with mp.workdps(DPS + 20):
                nodes = [(-x, w, mp.pi - t) for x, w, t in reversed(nodes)]
    with mp.workdps(DPS):
        xs = [x for x, _, _ in nodes]
        product = barycentric_by_product(xs)
        formula = {
            "legendre": lambda x, w, t: mp.sin(t) * mp.sqrt(w),
            "lobatto": lambda x, w, t: mp.sqrt(w),
            "radau -1": lambda x, w, t: mp.sqrt((1 - x) * w),
            "radau +1": lambda x, w, t: mp.sqrt((1 + x) * w),
        }[family]
        ratios = [p / ((-1) ** k * formula(*node)) for k, (p, node) in enumerate(zip(product, nodes))]
        assert ratios[0] * (-1) ** (n - 1) > 0 and product[0] * (-1) ** (n - 1) > 0
        assert all(abs(r / ratios[0] - 1) < mpf(10) ** (2 - DPS) for r in ratios), (family, n, ratios)


def test_series_derivation_gives_the_legendre_tables_series():
    """For J0 (nu = 0) the derivation reproduces the Gauss-Legendre series to the last digit."""
    with mp.workdps(60):
        D = gen_bessel_tables.zero_series(0, 10)
        assert [gen.nearest(gen_bessel_tables._mp(D[i])) for i in range(9, 0, -1)] == [
            50922546.24022268,
            -849353.5802991488,
            18690.476528232066,
            -567.6444121351834,
            25.336414797343906,
            -1.824438767206101,
            0.24602864583333334,
            -0.08072916666666667,
            0.125,
        ]
        E = gen_bessel_tables.square_series(0, 10)
        got = [gen.nearest(2 / mp.pi**2 * gen_bessel_tables._mp(E[i]) * mp.pi ** (-2 * i)) for i in range(9, 1, -1)]
        assert got == [
            0.18539539820634562,
            -0.026683739370232377,
            0.0049610142326888314,
            -0.001236323497271754,
            0.0004337107191307463,
            -0.00022896990277211166,
            0.0001989243642459693,
            -0.00030338042971129027,
        ]


def horner(coefficients, x):
    """The polynomial with coefficients highest power first, at x."""
    value = mpf(0)
    for c in coefficients:
        value = value * x + c
    return value


@pytest.mark.parametrize("k", [21, 22, 30, 100, 1000])
def test_bessel_one_series_against_mpmath(k):
    """j_{1,k} and J0(j_{1,k})^2 from the series within their stated truncation errors."""
    with mp.workdps(60):
        P, Q = gen_bessel_tables.bessel_series(1)
        z = (k + mpf(1) / 4) * mp.pi
        r = 1 / z
        j = z + r * horner(P, r * r)
        b = k + mpf(1) / 4
        square = 2 / (mp.pi**2 * b) + horner(Q, 1 / b**2) / b**5
        exact_j = mpmath.besseljzero(1, k)
        exact_square = mpmath.besselj(0, exact_j) ** 2
        assert abs(j / exact_j - 1) < mpf("1.3e-27"), k
        assert abs(square / exact_square - 1) < mpf("2.3e-26"), k
