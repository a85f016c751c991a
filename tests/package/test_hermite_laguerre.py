"""Gauss-Hermite and generalised Gauss-Laguerre rules: every stored 40-digit reference node
within 0.55 ulp (w where it is normal; within 0.55 of the subnormal spacing below, and 0 only
where the exact weight rounds to 0), exact symmetry, exactness on polynomials, slices and single
nodes bit for bit the whole rule, the same bits on any number of threads, the errors in the
package's words, and SciPy's drop-ins answering SciPy's own cases as SciPy does.

Numbering: element k of kavlor's rules is node k + 1 of the references (both by increasing x)."""

from __future__ import annotations

import math
import os
import re
import subprocess
import sys
from fractions import Fraction

import numpy as np
import pytest
from mpmath import mp, mpf

import kavlor
from tests import reference_data
from tools import precise

# The smallest normal double, and the spacing of the subnormals.
SMALLEST_NORMAL = 2.0**-1022
SUBNORMAL_SPACING = 2.0**-1074
# Orders a whole rule is computed for: the recurrence serves each node in O(n) for now.
WHOLE_RULE_ORDERS = (1, 2, 3, 7, 50, 51, 100, 299, 300)


def weight_ulps(got: float, exact) -> float:
    """The error of the weight `got` in ulps of the exact value where that is a normal double,
    else in subnormal spacings; infinite for a 0 where the exact weight does not round to 0."""
    with mp.workprec(reference_data.PRECISION_BITS):
        exact = mpf(exact)
        if exact >= SMALLEST_NORMAL:
            return precise.ulps(got, exact)
        return float(abs(mpf(got) - exact) / SUBNORMAL_SPACING)


def stored(family):
    return reference_data.load(reference_data.HERMITE_FILE if family == "hermite" else reference_data.LAGUERRE_FILE)


def computed(family, n, alpha, elements):
    """x, w, w_scaled and log_w of the given elements: whole rules where they are small, single
    nodes otherwise."""
    if n <= 300:
        if family == "hermite":
            rule = {form: kavlor.gauss_hermite(n, weights=form) for form in ("plain", "scaled", "log")}
        else:
            rule = {form: kavlor.gauss_laguerre(n, alpha, weights=form) for form in ("plain", "scaled", "log")}
        x = rule["plain"][0][elements]
        return x, rule["plain"][1][elements], rule["scaled"][1][elements], rule["log"][1][elements]
    nodes = [
        kavlor.gauss_hermite_node(n, int(k)) if family == "hermite" else kavlor.gauss_laguerre_node(n, int(k), alpha)
        for k in elements
    ]
    return tuple(np.array([getattr(node, name) for node in nodes]) for name in ("x", "w", "w_scaled", "log_w"))


def rule_groups(family):
    """(n, alpha, row indices) of every stored rule."""
    data = stored(family)
    alphas = [None] if data.alpha is None else sorted(set(data.alpha))
    for alpha in alphas:
        for n in np.unique(data.n):
            rows = data.rows(int(n), alpha)
            if len(rows):
                yield int(n), alpha, rows


def record_errors(worst, data, family, n, alpha, rows):
    """Updates worst, {quantity: (largest ulps, where)}, with the computed elements of the rows."""
    a = None if alpha is None else float(alpha)
    elements = data.k[rows].astype(np.int64) - 1
    got = dict(zip(("x", "w", "w_scaled", "log_w"), computed(family, n, a, elements)))
    for name in ("x", "w_scaled", "log_w"):
        hi, lo = data.hi_lo(name)
        errors = precise.ulps_of_split(got[name], hi[rows], lo[rows])
        i = int(np.argmax(errors))
        if errors[i] > worst[name][0]:
            worst[name] = (float(errors[i]), (n, alpha, int(elements[i]), float(got[name][i])))
    exact_w = data.mpf("w", rows)
    for i, (g, e) in enumerate(zip(got["w"], exact_w)):
        error = weight_ulps(float(g), e)
        if error > worst["w"][0]:
            worst["w"] = (error, (n, alpha, int(elements[i]), float(g)))


def no_errors():
    return {name: (0.0, None) for name in ("x", "w", "w_scaled", "log_w")}


@pytest.mark.parametrize("family", ["hermite", "laguerre"])
def test_every_stored_node_is_within_the_bound(family):
    data = stored(family)
    worst = no_errors()
    for n, alpha, rows in rule_groups(family):
        assert alpha is None or Fraction(float(alpha)) == alpha, "every stored alpha is a double"
        record_errors(worst, data, family, n, alpha, rows)
    assert all(error <= 0.55 for error, _ in worst.values()), worst


# The alphas of the references of orders 10^5 to 2^32 - 1, all doubles (1.7 as its exact fraction).
LARGE_ALPHAS = [
    Fraction(-1, 2),
    Fraction(0),
    Fraction(1, 2),
    Fraction(1.7),
    Fraction(5, 2),
    Fraction(50),
    Fraction(100),
]


@pytest.mark.parametrize("alpha", LARGE_ALPHAS)
def test_stored_nodes_of_orders_up_to_two_to_the_32_are_within_the_bound(alpha):
    data = reference_data.load(reference_data.LAGUERRE_LARGE_FILE)
    worst = no_errors()
    for n in sorted({int(n) for n in data.n}):
        record_errors(worst, data, "laguerre", n, alpha, data.rows(n, alpha))
    assert all(error <= 0.55 for error, _ in worst.values()), worst


def smallest_expanded_order(alpha):
    """N0(alpha) of src/core/gauss_laguerre.hpp, where the expansions take over from the recurrence."""
    return int(20 + 2 * abs(alpha))


# The alphas whose every order up to 300 is stored.
@pytest.mark.parametrize("alpha", [Fraction(-1, 2), Fraction(0), Fraction(1, 2), Fraction(5, 2)])
@pytest.mark.parametrize("side", ["recurrence", "expansions"])
def test_orders_either_side_of_the_expansions_smallest_are_within_the_bound(alpha, side):
    """Every node of N0 - 1 and N0, whose nodes k <= K_J, the largest 12 and those between come
    from the three expansions, each up to the node where the next takes over."""
    n = smallest_expanded_order(alpha) - (side == "recurrence")
    data = stored("laguerre")
    worst = no_errors()
    record_errors(worst, data, "laguerre", n, alpha, data.rows(n, alpha))
    assert all(error <= 0.55 for error, _ in worst.values()), worst


@pytest.mark.parametrize("n", [1, 2, 7, 50, 51, 300, 1001])
def test_hermite_rules_are_exactly_symmetric(n):
    for probabilists in (False, True):
        for weights in ("plain", "scaled", "log"):
            x, w = kavlor.gauss_hermite(n, probabilists=probabilists, weights=weights)
            assert np.array_equal(x[::-1], -x) and np.array_equal(w[::-1], w)
            if n % 2:
                assert x[n // 2] == 0.0 and not math.copysign(1.0, x[n // 2]) < 0


def exact_moment(family, degree, alpha=0.0):
    """The integral of x^degree times the weight function, as an mpf."""
    if family == "hermite":
        return mpf(0) if degree % 2 else mp.gamma(mpf(degree + 1) / 2)
    return mp.gamma(degree + alpha + 1)


@pytest.mark.parametrize(
    ("family", "n", "alpha"),
    [("hermite", 1, None), ("hermite", 6, None), ("hermite", 13, None)]
    + [("laguerre", n, alpha) for n in (1, 5, 12) for alpha in (-0.5, 0.0, 2.5)],
)
def test_rules_are_exact_up_to_degree_2n_minus_1(family, n, alpha):
    x, w = kavlor.gauss_hermite(n) if family == "hermite" else kavlor.gauss_laguerre(n, alpha)
    with mp.workdps(50):
        for degree in range(2 * n):
            got = mp.fsum(mpf(float(wi)) * mpf(float(xi)) ** degree for xi, wi in zip(x, w))
            exact = exact_moment(family, degree, alpha or 0.0)
            scale = mp.fsum(abs(mpf(float(wi)) * mpf(float(xi)) ** degree) for xi, wi in zip(x, w))
            assert abs(got - exact) <= 1e-14 * scale, (degree, got, exact)


@pytest.mark.parametrize(
    ("rule", "slice_of", "node_of"),
    [
        (
            lambda n, weights: kavlor.gauss_hermite(n, probabilists=True, weights=weights),
            lambda n, a, b, weights: kavlor.gauss_hermite_slice(n, a, b, probabilists=True, weights=weights),
            lambda n, k: kavlor.gauss_hermite_node(n, k, probabilists=True),
        ),
        (
            lambda n, weights: kavlor.gauss_laguerre(n, 0.5, weights=weights),
            lambda n, a, b, weights: kavlor.gauss_laguerre_slice(n, a, b, 0.5, weights=weights),
            lambda n, k: kavlor.gauss_laguerre_node(n, k, 0.5),
        ),
    ],
    ids=["hermite", "laguerre"],
)
def test_slices_and_nodes_are_the_whole_rule(rule, slice_of, node_of):
    n = 1500
    for weights, field in (("plain", "w"), ("scaled", "w_scaled"), ("log", "log_w")):
        x, w = rule(n, weights)
        for a, b in ((0, 1), (3, 700), (699, 1500), (1500, 1500)):
            xs, ws = slice_of(n, a, b, weights)
            assert np.array_equal(xs, x[a:b]) and np.array_equal(ws, w[a:b])
        for k in (0, 1, 749, 750, n - 1):
            node = node_of(n, k)
            assert (node.x, getattr(node, field)) == (x[k], w[k])


def test_the_bits_do_not_depend_on_the_thread_count():
    script = (
        "import hashlib, kavlor\n"
        "x, w = kavlor.gauss_laguerre(4000, 2.5, weights='log')\n"
        "y, v = kavlor.gauss_hermite(4001, weights='scaled')\n"
        "print(hashlib.sha256(x.tobytes() + w.tobytes() + y.tobytes() + v.tobytes()).hexdigest())\n"
    )
    digests = {
        subprocess.run(
            [sys.executable, "-c", script],
            env=dict(os.environ, OMP_NUM_THREADS=str(threads)),
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        for threads in (1, 2, 3)
    }
    assert len(digests) == 1


def test_weights_of_large_rules_underflow_only_in_the_plain_form():
    x, w = kavlor.gauss_hermite(2000)
    _, scaled = kavlor.gauss_hermite(2000, weights="scaled")
    _, log_w = kavlor.gauss_hermite(2000, weights="log")
    assert (w == 0).any() and (w > 0).any()
    assert (scaled > 0).all() and np.isfinite(log_w).all()
    # Where w is normal, it is exp(log_w) to within the rounding of both.
    normal = w > SMALLEST_NORMAL
    assert np.allclose(w[normal], np.exp(log_w[normal]), rtol=1e-13, atol=0)


@pytest.mark.parametrize(
    ("call", "error", "words"),
    [
        (lambda: kavlor.gauss_hermite(0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_hermite(2.0), TypeError, "n must be an integer; got float"),
        (lambda: kavlor.gauss_hermite(3, weights="exp"), ValueError, "weights must be 'plain', 'scaled' or 'log'"),
        (lambda: kavlor.gauss_hermite(3, weights=None), TypeError, "weights must be 'plain', 'scaled' or 'log'"),
        (lambda: kavlor.gauss_hermite(3, probabilists="yes"), TypeError, "probabilists must be True or False"),
        (lambda: kavlor.gauss_hermite_node(3, 3), ValueError, "k must satisfy 0 ≤ k ≤ n - 1 = 2; got k=3"),
        (lambda: kavlor.gauss_hermite_slice(3, 2, 1), ValueError, "stop must satisfy start ≤ stop ≤ n"),
        (lambda: kavlor.gauss_laguerre(3, -1), ValueError, "alpha must satisfy -1.0 < alpha < inf; got alpha=-1.0"),
        (lambda: kavlor.gauss_laguerre(3, math.nan), ValueError, "got alpha=nan"),
        (lambda: kavlor.gauss_laguerre(3, math.inf), ValueError, "got alpha=inf"),
        (lambda: kavlor.gauss_laguerre(3, "1"), TypeError, "alpha must be a real number; got str"),
        (lambda: kavlor.gauss_laguerre(3, True), TypeError, "alpha must be a real number; got bool"),
        (lambda: kavlor.gauss_laguerre(0, 1.0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_laguerre_node(2**32, 0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295"),
        (lambda: kavlor.gauss_laguerre_node(3, -1), ValueError, "k must satisfy 0 ≤ k ≤ n - 1 = 2"),
        (
            lambda: kavlor.gauss_hermite_range(3, min_weight=-1e-300),
            ValueError,
            "min_weight must satisfy 0.0 ≤ min_weight < inf; got min_weight=-1e-300",
        ),
        (lambda: kavlor.gauss_hermite(3, min_weight=math.inf), ValueError, "got min_weight=inf"),
        (lambda: kavlor.gauss_laguerre_range(3, min_weight=math.nan), ValueError, "got min_weight=nan"),
        (lambda: kavlor.gauss_laguerre(3, min_weight="0"), TypeError, "min_weight must be a real number; got str"),
        (lambda: kavlor.gauss_hermite_range(0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_laguerre_range(2**32), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296"),
        (lambda: kavlor.gauss_laguerre_range(3, -1.0), ValueError, "alpha must satisfy -1.0 < alpha < inf"),
    ],
)
def test_bad_arguments_raise_naming_them(call, error, words):
    with pytest.raises(error, match=None) as raised:
        call()
    assert words in str(raised.value)


def test_alpha_takes_any_real_number():
    expected = kavlor.gauss_laguerre(5, 2.0)
    for alpha in (2, np.float32(2.0), np.int64(2), Fraction(2)):
        got = kavlor.gauss_laguerre(5, alpha)
        assert np.array_equal(got[0], expected[0]) and np.array_equal(got[1], expected[1])


scipy_special = pytest.importorskip("scipy.special")

DROP_INS = [
    (kavlor.roots_hermite, scipy_special.roots_hermite, ()),
    (kavlor.roots_hermitenorm, scipy_special.roots_hermitenorm, ()),
    (kavlor.roots_laguerre, scipy_special.roots_laguerre, ()),
    (kavlor.roots_genlaguerre, scipy_special.roots_genlaguerre, (0.5,)),
    (kavlor.roots_genlaguerre, scipy_special.roots_genlaguerre, (2.5,)),
]


@pytest.mark.parametrize(("ours", "theirs", "extra"), DROP_INS, ids=lambda f: getattr(f, "__name__", None))
def test_drop_ins_agree_with_scipy_where_scipy_is_accurate(ours, theirs, extra):
    for n in (1, 2, 5, 20, 3.0, np.int64(7)):
        x, w, mu = ours(n, *extra, mu=True)
        sx, sw, smu = theirs(n, *extra, mu=True)
        assert x.dtype == w.dtype == np.float64 and x.shape == sx.shape
        assert np.allclose(x, sx, rtol=1e-13, atol=1e-300) and np.allclose(w, sw, rtol=1e-11)
        assert mu == pytest.approx(float(smu), rel=1e-15)
        assert len(ours(n, *extra)) == 2


@pytest.mark.parametrize(("ours", "theirs", "extra"), DROP_INS, ids=lambda f: getattr(f, "__name__", None))
@pytest.mark.parametrize("n", [0, -3, 2.5, "3", None])
def test_drop_ins_raise_as_scipy(ours, theirs, extra, n):
    with pytest.raises(Exception) as theirs_raised:
        theirs(n, *extra)
    with pytest.raises(type(theirs_raised.value)) as ours_raised:
        ours(n, *extra)
    if isinstance(theirs_raised.value, ValueError):
        assert str(ours_raised.value) == str(theirs_raised.value)


@pytest.mark.parametrize("alpha", [-2, -1.5, math.nan, math.inf, "1", None])
def test_genlaguerre_refuses_alpha_as_scipy(alpha):
    with pytest.raises(Exception) as theirs:
        scipy_special.roots_genlaguerre(3, alpha)
    with pytest.raises(type(theirs.value)) as ours:
        kavlor.roots_genlaguerre(3, alpha)
    if isinstance(theirs.value, ValueError):
        assert str(ours.value) == str(theirs.value)


def test_genlaguerre_refuses_alpha_minus_one_where_scipy_returns_nan():
    assert np.isnan(scipy_special.roots_genlaguerre(3, -1)[0]).all()
    with pytest.raises(ValueError, match="alpha must be greater than -1."):
        kavlor.roots_genlaguerre(3, -1)


def test_drop_ins_give_true_weights_where_scipy_gives_zero_or_nan():
    _, w = scipy_special.roots_hermite(1000)
    assert (w == 0).sum() > 0
    x, w = kavlor.roots_hermite(1000)
    _, log_w = kavlor.gauss_hermite(1000, weights="log")
    # Each 0 is a weight below half the smallest subnormal, 2^-1075.
    assert ((w > 0) | (log_w < -1075 * math.log(2))).all()
    assert (w > 0).sum() > (scipy_special.roots_hermite(1000)[1] > 0).sum()
    x, w = kavlor.roots_laguerre(1000)
    assert np.isfinite(x).all() and np.isfinite(w).all() and (np.diff(x) > 0).all()


# Rules cut to the weights above a threshold: (rule function, range function, n, parameters); n = 10
# and 100 have no weight that underflows, the larger orders have many.
RUNS = [
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 1, {}),
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 2, {"probabilists": True}),
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 10, {}),
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 1000, {}),
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 1001, {"probabilists": True}),
    (kavlor.gauss_hermite, kavlor.gauss_hermite_range, 20000, {}),
    (kavlor.gauss_laguerre, kavlor.gauss_laguerre_range, 1, {"alpha": 0.5}),
    (kavlor.gauss_laguerre, kavlor.gauss_laguerre_range, 100, {}),
    (kavlor.gauss_laguerre, kavlor.gauss_laguerre_range, 300, {"alpha": -0.9}),
    (kavlor.gauss_laguerre, kavlor.gauss_laguerre_range, 1000, {"alpha": 2.5}),
    (kavlor.gauss_laguerre, kavlor.gauss_laguerre_range, 2000, {"alpha": 30.0}),
]


@pytest.mark.parametrize(("rule", "run_of", "n", "parameters"), RUNS, ids=lambda v: getattr(v, "__name__", None))
@pytest.mark.parametrize("threshold", [0.0, 1e-300, 1e-10, "largest"])
def test_runs_of_significant_weights_are_the_whole_rules(rule, run_of, n, parameters, threshold):
    x, w = rule(n, **parameters)
    threshold = float(w.max()) if threshold == "largest" else threshold
    kept = np.flatnonzero(w > threshold)
    # One run, whose bounds the range function gives; range(0, 0) for none.
    expected = range(int(kept[0]), int(kept[-1]) + 1) if len(kept) else range(0, 0)
    assert len(kept) == len(expected)
    got = run_of(n, **parameters, min_weight=threshold)
    assert (got.start, got.stop) == (expected.start, expected.stop)
    for form in ("plain", "log"):
        cut_x, cut_w = rule(n, **parameters, weights=form, min_weight=threshold)
        whole_x, whole_w = rule(n, **parameters, weights=form)
        np.testing.assert_array_equal(cut_x, whole_x[expected.start : expected.stop])
        np.testing.assert_array_equal(cut_w, whole_w[expected.start : expected.stop])


@pytest.mark.parametrize("probabilists", [False, True])
@pytest.mark.parametrize("threshold", [0.0, 1e-300, 1e-10])
def test_the_run_of_the_largest_order_ends_where_its_nodes_say(probabilists, threshold):
    n = kavlor.LARGEST_ORDER
    run = kavlor.gauss_hermite_range(n, probabilists=probabilists, min_weight=threshold)
    weight = [kavlor.gauss_hermite_node(n, k, probabilists=probabilists).w for k in (run.start - 1, run.start)]
    assert weight[0] <= threshold < weight[1]
    assert run.start + run.stop == n and 0 < len(run) < n


@pytest.mark.parametrize("alpha", [200.5, 700.0, 1000.0])
def test_alphas_above_200_come_from_the_recurrence_up_to_order_10000(alpha):
    """Above alpha = 200 the expansions are not measured: every node comes from the recurrence
    (an order where the expansions' bulk once left its interval among them), and larger orders
    are refused with the range that holds there."""
    n = 1420
    x, log_w = kavlor.gauss_laguerre(n, alpha, weights="log")
    assert (np.diff(x) > 0).all() and np.isfinite(log_w).all()
    node = kavlor.gauss_laguerre_node(n, n - 1, alpha)
    assert (node.x, node.log_w) == (x[-1], log_w[-1])
    message = "n must satisfy 1 ≤ n ≤ 10000 where alpha > 200; got n=10001"
    for call in (
        lambda: kavlor.gauss_laguerre(10001, alpha),
        lambda: kavlor.gauss_laguerre_slice(10001, 0, 1, alpha),
        lambda: kavlor.gauss_laguerre_node(10001, 0, alpha),
        lambda: kavlor.gauss_laguerre_range(10001, alpha),
    ):
        with pytest.raises(ValueError, match=re.escape(message)):
            call()
