"""The Gauss-Hermite and generalised Gauss-Laguerre rules at high precision (tools/precise.py) and
their stored 40-digit references: closed forms, exactness, symmetry, the reduction of Hermite to
Laguerre, the files' form and coverage, and a part of them computed again byte for byte."""

import math
from fractions import Fraction

import numpy as np
import pytest
import reference_data
from mpmath import mp, mpf

from tools import gen_hermite_laguerre_reference as generator
from tools import precise

STORED_DIGITS = 40
DPS = 50
# Alphas of every kind: the Hermite ones (-1/2, 1/2), 0, a half-integer, non-dyadic, large.
ALPHAS = [Fraction(-1, 2), Fraction(0), Fraction(1, 2), Fraction(5, 2), Fraction(1 / 3), Fraction(50), Fraction(199, 2)]
# The rows checked to 40 digits against each other: one in this many, a prime.
ROWS_APART = 23


@pytest.fixture(scope="module")
def hermite():
    return reference_data.load(reference_data.HERMITE_FILE)


@pytest.fixture(scope="module")
def laguerre():
    return reference_data.load(reference_data.LAGUERRE_FILE)


# --- the rules at high precision ------------------------------------------------------------


def test_hermite_closed_form_at_7():
    """x_k the zeros of H_7 and w_k = 2^{n-1} n! sqrt(pi) / (n^2 H_{n-1}(x_k)^2), from mpmath's own
    hermite; the scaled and log weights agree with w."""
    n = 7
    with mp.workdps(DPS):
        rule = precise.hermite_rule(n)
        assert len(rule) == n
        for x, w, scaled, log_w in rule:
            previous = mp.hermite(n - 1, x)
            # |H_n / H_n'| is the node's error; H_n' = 2n H_{n-1}.
            assert abs(mp.hermite(n, x) / (2 * n * previous)) < mpf(10) ** (3 - DPS), x
            closed = 2 ** (n - 1) * mp.factorial(n) * mp.sqrt(mp.pi) / (n * previous) ** 2
            assert abs(w / closed - 1) < mpf(10) ** (3 - DPS), (x, w, closed)
            assert abs(scaled / (w * mp.exp(x * x)) - 1) < mpf(10) ** (3 - DPS), x
            assert abs(log_w - mp.log(w)) < mpf(10) ** (3 - DPS), x


@pytest.mark.parametrize("alpha", ALPHAS)
def test_laguerre_closed_forms_at_7(alpha):
    """w_k = Gamma(n + alpha + 1) x_k / (n! (n + 1)^2 L_{n+1}(x_k)^2) = Gamma(n + alpha + 1) /
    (n! x_k L_n'(x_k)^2), from mpmath's own laguerre, at the zeros of L_7^(alpha)."""
    n = 7
    with mp.workdps(DPS):
        a = precise.exact(alpha)
        scale = mp.gammaprod([n + a + 1], [n + 1])
        for x, w, scaled, log_w in precise.laguerre_rule(n, alpha):
            p, previous, following = (mp.laguerre(m, a, x) for m in (n, n - 1, n + 1))
            derivative = (n * p - (n + a) * previous) / x
            assert abs(p / (x * derivative)) < mpf(10) ** (3 - DPS), x
            for closed in (scale * x / ((n + 1) * following) ** 2, scale / (x * derivative**2)):
                assert abs(w / closed - 1) < mpf(10) ** (3 - DPS), (x, w, closed)
            assert abs(scaled / (w * mp.exp(x) * x**-a) - 1) < mpf(10) ** (3 - DPS), x
            assert abs(log_w - mp.log(w)) < mpf(10) ** (3 - DPS), x


def hermite_moment(degree):
    """The integral of x^degree e^{-x^2} over R: Gamma((degree + 1) / 2) for even degrees."""
    return mp.gamma(mpf(degree + 1) / 2) if degree % 2 == 0 else mpf(0)


# A Gauss rule integrates x^{2n} short by the squared norm of the monic pi_n, mu_0 b_1 ... b_n (pi_n^2
# vanishes at the nodes and x^{2n} - pi_n^2 has degree 2n - 1): sqrt(pi) n! / 2^n for Hermite,
# n! Gamma(n + alpha + 1) for Laguerre.


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5, 8])
def test_hermite_exact_to_degree_2n_minus_1(n):
    """The n-point rule integrates x^d e^{-x^2} exactly for d <= 2n - 1, and x^{2n} short by
    sqrt(pi) n! / 2^n."""
    with mp.workdps(DPS):
        rule = precise.hermite_rule(n)
        for degree in range(2 * n + 1):
            got = mp.fsum(w * x**degree for x, w, _, _ in rule)
            want = hermite_moment(degree) - (mp.sqrt(mp.pi) * mp.factorial(n) / 2**n if degree == 2 * n else 0)
            assert abs(got - want) < mpf(10) ** (3 - DPS) * hermite_moment(degree - degree % 2), (n, degree, got)


@pytest.mark.parametrize("alpha", ALPHAS)
@pytest.mark.parametrize("n", [1, 2, 3, 6])
def test_laguerre_exact_to_degree_2n_minus_1(n, alpha):
    """The n-point rule integrates x^d x^alpha e^{-x} exactly, Gamma(alpha + d + 1), for d <= 2n - 1,
    and x^{2n} short by n! Gamma(n + alpha + 1)."""
    with mp.workdps(DPS):
        rule = precise.laguerre_rule(n, alpha)
        a = precise.exact(alpha)
        for degree in range(2 * n + 1):
            got = mp.fsum(w * x**degree for x, w, _, _ in rule)
            want = mp.gamma(a + degree + 1) - (mp.factorial(n) * mp.gamma(n + a + 1) if degree == 2 * n else 0)
            assert abs(got / want - 1) < mpf(10) ** (3 - DPS), (n, alpha, degree, got)


@pytest.mark.parametrize("n", [2, 7, 64, 301])
def test_hermite_symmetric_and_totals(n):
    """Newton from a mirrored start gives exactly the mirrored node; the rule is symmetric, x = 0
    exactly in the middle of an odd order; the weights sum to sqrt(pi), and the probabilists'
    rule's to sqrt(2 pi) with second moment sqrt(2 pi)."""
    with mp.workdps(DPS):
        starts = precise.hermite_starts(n)
        start = starts[-1]
        upper, lower = precise.hermite_node(n, start), precise.hermite_node(n, -start)
        assert lower == (-upper[0], *upper[1:])
        rule = precise.hermite_rule(n)
        assert [node[0] for node in rule] == [-node[0] for node in reversed(rule)]
        assert [node[1:] for node in rule] == [node[1:] for node in reversed(rule)]
        if n % 2:
            assert rule[n // 2][0] == 0
        assert abs(mp.fsum(node[1] for node in rule) / mp.sqrt(mp.pi) - 1) < mpf(10) ** (3 - DPS)
        probabilists = [precise.probabilists(node) for node in rule]
        root = mp.sqrt(2 * mp.pi)
        for degree in (0, 2):
            assert abs(mp.fsum(w * x**degree for x, w, _, _ in probabilists) / root - 1) < mpf(10) ** (3 - DPS)
        for x, w, scaled, log_w in probabilists:
            assert abs(scaled / (w * mp.exp(x * x / 2)) - 1) < mpf(10) ** (3 - DPS)
            assert abs(log_w - mp.log(w)) < mpf(10) ** (3 - DPS)


def test_newton_finds_each_zero_once():
    """A start a tenth of the way to the next zero still gives its own zero; one that Newton's
    method takes to the next zero is refused."""
    n, alpha = 40, Fraction(1 / 3)
    with mp.workdps(DPS):
        starts = precise.laguerre_starts(n, alpha)
        x = precise.laguerre_nodes(n, alpha, [10], starts)[0][0]
        moved = starts.copy()
        moved[9] += (starts[10] - starts[9]) / 10
        assert abs(precise.laguerre_nodes(n, alpha, [10], moved)[0][0] - x) < mpf(10) ** (3 - DPS) * x
        moved[9] = starts[10] - (starts[10] - starts[9]) / 20
        with pytest.raises(RuntimeError, match="left zero 10"):
            precise.laguerre_nodes(n, alpha, [10], moved)


# --- the stored files ------------------------------------------------------------------------


def rules_of(data):
    """(alpha, n) of every stored rule, alpha None for Hermite."""
    alphas = [None] * len(data.n) if data.alpha is None else data.alpha.tolist()
    return sorted(set(zip(alphas, data.n.tolist())), key=lambda rule: (rule[0] or 0, rule[1]))


def test_headers(hermite, laguerre):
    for data, name in ((hermite, "Gauss-Hermite"), (laguerre, "Generalised Gauss-Laguerre")):
        assert data.header.startswith("# Generated by tools/gen_hermite_laguerre_reference.py, do not edit.")
        assert name in data.header and "k = 1 the smallest x" in data.header
        assert "mpmath at 60 digits" in data.header and f"{STORED_DIGITS} significant digits" in data.header
    assert "only the nodes x >= 0" in hermite.header


@pytest.mark.parametrize("name", ["hermite", "laguerre"])
def test_rows_are_well_formed(name, request):
    """Rows by (alpha,) n, k without repeats; k within the stored part; 40 digits; x ascending
    within a rule, positive weights."""
    data = request.getfixturevalue(name)
    # As doubles, which keep the few alphas apart and in order, and compare fast.
    alphas = [0.0] * len(data.n) if data.alpha is None else data.alpha.astype(float).tolist()
    keys = list(zip(alphas, data.n.tolist(), data.k.tolist()))
    assert keys == sorted(set(keys)), "rows not sorted by (alpha, n, k), or repeated"
    lowest = (lambda n: n // 2 + 1) if name == "hermite" else (lambda n: 1)
    assert all(lowest(n) <= k <= n for _, n, k in keys)
    for column, strings in data.text.items():
        for s in strings:
            mantissa = s.split("e")[0].lstrip("-").replace(".", "")
            if s != "0.0":
                assert len(mantissa) == STORED_DIGITS and mantissa[0] != "0", (column, s)
    x = np.array([float(s) for s in data.text["x"]])
    same_rule = (data.n[1:] == data.n[:-1]) & (np.array(alphas[1:]) == np.array(alphas[:-1]))
    assert np.all(x[1:][same_rule] > x[:-1][same_rule])
    assert np.all(x >= 0) and (name == "hermite" or np.all(x > 0))
    for column in ("w", "w_scaled"):
        assert all(not s.startswith("-") and s != "0.0" for s in data.text[column])


def test_coverage(hermite, laguerre):
    assert {alpha for alpha, _ in rules_of(laguerre)} == set(generator.ALPHAS + generator.FEWER_ALPHAS)
    for data, alphas in ((hermite, [generator.HERMITE]), (laguerre, generator.ALPHAS + generator.FEWER_ALPHAS)):
        for alpha in alphas:
            stored = {n for a, n in rules_of(data) if a == alpha}
            large = generator.LARGE_ORDERS_OF[alpha]
            assert stored == set(generator.WHOLE_ORDERS[alpha]) | set(large), alpha
            for n in generator.WHOLE_ORDERS[alpha]:
                first = n // 2 + 1 if alpha is None else 1
                assert data.k[data.rows(n, alpha)].tolist() == list(range(first, n + 1)), (alpha, n)
            for n in large:
                ks = set(data.k[data.rows(n, alpha)].tolist())
                # The 50 largest nodes, and Laguerre's 50 smallest; every decade between.
                assert set(range(n - 49, n + 1)) <= ks, (alpha, n)
                assert alpha is None or set(range(1, 51)) <= ks, (alpha, n)
                for decade in range(2, int(math.log10(n // 2 - 30)) + 1):
                    assert any(10**decade <= n + 1 - k < 10 ** (decade + 1) for k in ks), (alpha, n, decade)
                    assert alpha is None or any(10**decade <= k < 10 ** (decade + 1) for k in ks), (alpha, n, decade)


def test_columns_agree_with_each_other(hermite, laguerre):
    """ln w_scaled + ln W(x) = log_w and ln w = log_w row by row: in doubles over every row, where a
    swapped or shifted column fails; to 40 digits, each value rounded on its own, over one row in
    ROWS_APART."""
    digit = mpf(10) ** (1 - STORED_DIGITS)
    for data in (hermite, laguerre):
        names = ("x", "w", "w_scaled", "log_w")
        x, w, scaled, log_w = (np.array([float(s) for s in data.text[name]]) for name in names)
        log_weight = -x * x if data.alpha is None else data.alpha.astype(float) * np.log(x) - x
        assert np.all(np.abs(np.log(scaled) + log_weight - log_w) <= 1e-13 * (1 + np.abs(log_weight)))
        # w underflows in doubles for ln w below -708 or so, to 0 below -745.
        with np.errstate(divide="ignore"):
            assert np.all((np.abs(np.log(w) - log_w) <= 1e-13 * (1 + np.abs(log_w))) | (log_w < -700))
        with mp.workprec(reference_data.PRECISION_BITS):
            rows = range(0, len(data.n), ROWS_APART)
            columns = [data.mpf(name, rows) for name in ("x", "w", "w_scaled", "log_w")]
            for i, x, w, scaled, log_w in zip(rows, *columns):
                if data.alpha is None:
                    # Rounding x moves x^2 by 2 x^2 digit.
                    log_weight, slack = -x * x, 2 * x * x
                else:
                    a = precise.exact(data.alpha[i])
                    log_weight, slack = a * mp.log(x) - x, abs(a) + x
                assert abs(mp.log(scaled) + log_weight - log_w) <= digit * (3 + slack + abs(log_w)), i
                assert abs(mp.log(w) - log_w) <= digit * (2 + abs(log_w)), i


def whole_rule(data, alpha, n):
    """(x, w) over every node of a stored whole order as mpf, Hermite's half mirrored."""
    rows = data.rows(n, alpha)
    x, w = data.mpf("x", rows), data.mpf("w", rows)
    if alpha is not None:
        return x, w
    mirror = [(-xi, wi) for xi, wi in zip(x, w) if xi != 0]
    return x + [m[0] for m in mirror], w + [m[1] for m in mirror]


@pytest.mark.parametrize(
    "alpha, n",
    [(None, 1), (None, 2), (None, 77), (None, 300)] + [(alpha, n) for alpha in ALPHAS for n in (1, 2, 100, 300)],
)
def test_whole_rules_integrate_polynomials(hermite, laguerre, alpha, n):
    """Sum of w = sqrt(pi) or Gamma(alpha + 1), and the first and second moments."""
    with mp.workprec(reference_data.PRECISION_BITS):
        x, w = whole_rule(hermite if alpha is None else laguerre, alpha, n)
        assert len(x) == n
        for degree in (0, 1, 2)[: 2 * n]:
            got = mp.fsum(wi * xi**degree for xi, wi in zip(x, w))
            if alpha is None:
                want = hermite_moment(degree)
                assert abs(got - want) < mpf(10) ** (3 - STORED_DIGITS), (n, degree, got)
            else:
                want = mp.gamma(precise.exact(alpha) + degree + 1)
                assert abs(got / want - 1) < mpf(10) ** (3 - STORED_DIGITS), (alpha, n, degree, got)


@pytest.mark.parametrize("n", [1, 2, 7, 8, 299, 300])
def test_stored_hermite_is_laguerre_at_half(hermite, n):
    """n = 2m: x = sqrt(y) for the zeros y of L_m^(-1/2); n = 2m + 1: x = 0 and sqrt(y) for those of
    L_m^(1/2); w = w^L / (2 y^(n mod 2)), w e^{x^2} = (w^L e^y y^-alpha) / (2x). x = 0 takes the
    rest of sqrt(pi). Another recurrence than Hermite's."""
    m, odd = n // 2, n % 2
    rows = hermite.rows(n)
    with mp.workdps(DPS):
        stored = list(zip(*(hermite.mpf(name, rows) for name in ("x", "w", "w_scaled", "log_w"))))
        laguerre = precise.laguerre_rule(m, Fraction(2 * odd - 1, 2)) if m else []
        if odd:
            assert stored[0][0] == 0
            rest = mp.sqrt(mp.pi) - mp.fsum(wl / y for y, wl, _, _ in laguerre)
            assert abs(stored[0][1] / rest - 1) < mpf(10) ** (2 - STORED_DIGITS)
        for (x, w, scaled, log_w), (y, wl, scaled_l, _) in zip(stored[odd:], laguerre, strict=True):
            want = (mp.sqrt(y), wl / (2 * y**odd), scaled_l / (2 * mp.sqrt(y)), mp.log(wl / (2 * y**odd)))
            for got, value in zip((x, w, scaled, log_w), want):
                assert abs(got / value - 1) < mpf(10) ** (1 - STORED_DIGITS), (n, x, got, value)


def stored_line(data, i):
    alpha = () if data.alpha is None else (str(data.alpha[i]),)
    values = (data.text[name][i] for name in ("x", "w", "w_scaled", "log_w"))
    return ",".join((str(data.n[i]), str(data.k[i]), *alpha, *values))


@pytest.mark.parametrize(
    "alpha, n",
    [(None, 1), (None, 2), (None, 7), (None, 150), (None, 300)]
    + [(Fraction(0), 1), (Fraction(-1, 2), 7), (Fraction(1, 2), 64), (Fraction(5, 2), 300)]
    + [(Fraction(1 / 3), 100), (Fraction(50), 3), (Fraction(199, 2), 150)],
)
def test_whole_orders_computed_again(hermite, laguerre, alpha, n):
    """Every stored row of a few whole orders, byte for byte, from the generator's own code."""
    data = hermite if alpha is None else laguerre
    rows = data.rows(n, alpha)
    with mp.workdps(generator.WORKING_DPS):
        _, again = generator.rows_task((alpha, n, data.k[rows].tolist()))
    assert [",".join(map(str, row)) for row in again] == [stored_line(data, i) for i in rows]


@pytest.mark.parametrize("alpha", [None, *ALPHAS])
def test_samples_first_rows_computed_again(hermite, laguerre, alpha):
    """The first stored row of each large order (Hermite's nearest x = 0, Laguerre's smallest x)
    and its last (the largest x), byte for byte."""
    data = hermite if alpha is None else laguerre
    with mp.workdps(generator.WORKING_DPS):
        for n in generator.LARGE_ORDERS_OF[alpha]:
            rows = data.rows(n, alpha)
            first_last = [rows[0], rows[-1]]
            _, again = generator.rows_task((alpha, n, data.k[first_last].tolist()))
            assert [",".join(map(str, row)) for row in again] == [stored_line(data, i) for i in first_last]
