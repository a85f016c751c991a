"""Expectations under the normal and gamma laws (normal_rule, gamma_rule, normal_expectation,
gamma_expectation) and integrate over ℝ and [a, ∞) with the Gauss–Hermite and Gauss–Laguerre
rules: moments and closed forms, probabilities summing to 1, the nodes of probability or weight
0 left out, sums made as integrate makes them, and the errors in the package's words."""

from __future__ import annotations

import math

import numpy as np
import pytest

import kavlor

EPS = 2.0**-52
INF = math.inf


def normal_moment(k: int, mean: float, std: float) -> float:
    """E[X^k] for X ~ N(mean, std²): sum over even j of C(k, j) mean^(k-j) std^j (j - 1)!!."""
    return math.fsum(
        math.comb(k, j) * mean ** (k - j) * std**j * math.prod(range(j - 1, 0, -2)) for j in range(0, k + 1, 2)
    )


@pytest.mark.parametrize("n", [10, 1000])
@pytest.mark.parametrize(("mean", "std"), [(0.0, 1.0), (1.5, 0.5), (-3.0, 2.0)])
@pytest.mark.parametrize("k", range(9))
def test_normal_moments(n, mean, std, k):
    exact = normal_moment(k, mean, std)
    got = kavlor.normal_expectation(lambda x: x**k, n, mean, std)
    # Rounding errors scale with the largest term, E[|X|^k] at most (|mean| + std)^k times a few.
    assert abs(got - exact) <= 1e-14 * max(1.0, (abs(mean) + 3 * std) ** k)


@pytest.mark.parametrize("n", [20, 1000])
@pytest.mark.parametrize(
    ("shape", "scale", "tolerance"),
    [(0.5, 1.0, 1e-14), (1.0, 3.0, 1e-14), (2.5, 0.5, 1e-14), (30.0, 2.0, 1e-14), (200.0, 1.0, 1e-12)],
)
@pytest.mark.parametrize("k", range(1, 5))
def test_gamma_moments(n, shape, scale, tolerance, k):
    # E[X^k] = θ^k k (k + 1) ... (k + j - 1): shape k, scale θ. At shape 200, Γ overflows and
    # the probabilities come from the log weights, to about ln Γ(200) = 857 ulps.
    exact = scale**k * math.prod(shape + j for j in range(k))
    got = kavlor.gamma_expectation(lambda x: x**k, n, shape, scale)
    assert abs(got / exact - 1) <= tolerance


@pytest.mark.parametrize(("mean", "std"), [(0.0, 1.0), (1.0, 0.5), (-2.0, 3.0), (10.0, 0.1)])
def test_normal_expectation_of_a_smooth_function(mean, std):
    # E[cos X] = e^(-std²/2) cos(mean), and E[e^(iX)] its complex counterpart.
    exact = math.exp(-(std**2) / 2) * math.cos(mean)
    assert kavlor.normal_expectation(np.cos, 80, mean, std) == pytest.approx(exact, abs=4e-16)
    complex_exact = complex(exact, math.exp(-(std**2) / 2) * math.sin(mean))
    got = kavlor.normal_expectation(lambda x: np.exp(1j * x), 80, mean, std)
    assert abs(got - complex_exact) <= 4e-16


@pytest.mark.parametrize(("shape", "scale", "t"), [(0.5, 1.0, 1.0), (2.5, 2.0, 1.0), (40.0, 0.25, 3.0)])
def test_gamma_expectation_of_a_smooth_function(shape, scale, t):
    # The Laplace transform E[e^(-tX)] = (1 + t θ)^-k.
    exact = (1 + t * scale) ** -shape
    assert kavlor.gamma_expectation(lambda x: np.exp(-t * x), 60, shape, scale) == pytest.approx(exact, rel=1e-14)


@pytest.mark.parametrize("n", [1, 2, 5, 100, 1000, 100000])
def test_normal_probabilities_sum_to_one(n):
    x, p = kavlor.normal_rule(n)
    assert abs(math.fsum(p) - 1) <= 4 * EPS
    np.testing.assert_array_equal(x[::-1], -x)


@pytest.mark.parametrize("n", [1, 7, 100, 1000])
@pytest.mark.parametrize("shape", [0.3, 1.0, 2.5, 50.0, 171.0])
def test_gamma_probabilities_sum_to_one(n, shape):
    # Γ from math.gamma, within a few ulps.
    x, p = kavlor.gamma_rule(n, shape)
    assert abs(math.fsum(p) - 1) <= 8 * EPS


@pytest.mark.parametrize(
    ("law", "rule", "to_law"),
    [
        (
            lambda n: kavlor.normal_rule(n, 1.0, 2.0),
            lambda n: kavlor.gauss_hermite(n, probabilists=True),
            lambda x, w: (x * 2.0 + 1.0, w / math.sqrt(2 * math.pi)),
        ),
        (
            lambda n: kavlor.gamma_rule(n, 3.5, 2.0),
            lambda n: kavlor.gauss_laguerre(n, 2.5),
            lambda x, w: (x * 2.0, w / math.gamma(3.5)),
        ),
        (
            lambda n: kavlor.gamma_rule(n, 60.0),
            lambda n: kavlor.gauss_laguerre(n, 59.0),
            lambda x, w: (x, w / math.gamma(60.0)),
        ),
    ],
)
@pytest.mark.parametrize("n", [3, 500, 3000])
def test_laws_are_their_rules_without_the_nodes_of_probability_zero(law, rule, to_law, n):
    x, p = law(n)
    whole_x, whole_p = to_law(*rule(n))
    kept = whole_p > 0
    np.testing.assert_array_equal(x, whole_x[kept])
    np.testing.assert_array_equal(p, whole_p[kept])
    assert len(x) == np.count_nonzero(kept) and (n < 500 or len(x) < n)


@pytest.mark.parametrize(
    ("expectation", "law"),
    [
        (
            lambda f, chunk: kavlor.normal_expectation(f, 2000, 0.5, 2.0, chunk=chunk),
            lambda: kavlor.normal_rule(2000, 0.5, 2.0),
        ),
        (lambda f, chunk: kavlor.gamma_expectation(f, 700, 4.0, chunk=chunk), lambda: kavlor.gamma_rule(700, 4.0)),
    ],
)
def test_expectations_are_sums_over_the_laws_made_as_integrate_makes_them(expectation, law):
    x, p = law()
    seen = []

    def f(nodes):
        seen.append(len(nodes))
        return np.sin(nodes)

    # Chunks of one node: every product rounded, their exact sum rounded once.
    assert expectation(f, 1) == math.fsum(p * np.sin(x))
    assert sum(seen) == len(x)  # f never sees a node of probability 0
    assert expectation(np.sin, 97) == pytest.approx(math.fsum(p * np.sin(x)), abs=1e-16)


@pytest.mark.parametrize(
    ("call", "error", "words"),
    [
        (lambda: kavlor.normal_rule(0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.normal_rule(3, std=0.0), ValueError, "std must satisfy 0.0 < std < inf; got std=0.0"),
        (lambda: kavlor.normal_rule(3, std=-1), ValueError, "std must satisfy 0.0 < std < inf; got std=-1.0"),
        (lambda: kavlor.normal_rule(3, mean=math.nan), ValueError, "mean must satisfy -inf < mean < inf; got mean=nan"),
        (lambda: kavlor.normal_rule(3, std="1"), TypeError, "std must be a real number; got str"),
        (lambda: kavlor.gamma_rule(3, 0.0), ValueError, "shape must satisfy 0.0 < shape < inf; got shape=0.0"),
        (lambda: kavlor.gamma_rule(3, math.inf), ValueError, "shape must satisfy 0.0 < shape < inf; got shape=inf"),
        (lambda: kavlor.gamma_rule(3, 1.0, scale=-2.0), ValueError, "scale must satisfy 0.0 < scale < inf"),
        (lambda: kavlor.gamma_rule(2**32, 1.0), ValueError, "n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296"),
        (lambda: kavlor.gamma_rule(3, True), TypeError, "shape must be a real number; got bool"),
        (lambda: kavlor.normal_expectation(np.sin, 3, std=math.inf), ValueError, "got std=inf"),
        (lambda: kavlor.normal_expectation(3, 3), TypeError, "f must be callable; got int"),
        (lambda: kavlor.gamma_expectation(np.sin, 3, -1.0), ValueError, "got shape=-1.0"),
        (lambda: kavlor.gamma_expectation(np.sin, 3, 1.0, chunk=0), ValueError, "chunk must satisfy chunk ≥ 1"),
    ],
)
def test_bad_arguments_of_the_laws_raise_naming_them(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


# --- integrate with the rules on infinite intervals

SQRT_PI = math.sqrt(math.pi)


@pytest.mark.parametrize(
    ("f", "a", "b", "n", "keywords", "exact", "tolerance"),
    [
        # With the weight function: the integral of W(x) f(x).
        (np.square, -INF, INF, 10, {"rule": "hermite"}, SQRT_PI / 2, 2e-16),
        (np.square, INF, -INF, 10, {"rule": "hermite"}, -SQRT_PI / 2, 2e-16),
        (np.square, -INF, INF, 10, {"rule": "hermite", "probabilists": True}, math.sqrt(2 * math.pi), 4e-16),
        (np.cos, -INF, INF, 3000, {"rule": "hermite"}, SQRT_PI * math.exp(-0.25), 4e-16),
        (np.square, 0.0, INF, 10, {"rule": "laguerre", "alpha": 0.5}, math.gamma(3.5), 1e-15),
        (np.square, 0.0, INF, 1000, {"rule": "laguerre", "alpha": 2.0}, 24.0, 1e-14),
        (np.square, INF, 0.0, 10, {"rule": "laguerre", "alpha": 2.0}, -24.0, 1e-14),
        # Shifted to [1, inf): the integral of e^-(x - 1) x is 2; mirrored to (-inf, 2]: of e^-(2 - x) x, 1.
        (lambda x: x, 1.0, INF, 5, {"rule": "laguerre"}, 2.0, 4e-16),
        (lambda x: x, -INF, 2.0, 5, {"rule": "laguerre"}, 1.0, 4e-16),
        (lambda x: x, 2.0, -INF, 5, {"rule": "laguerre"}, -1.0, 4e-16),
        # f the whole integrand: the scaled weights.
        (lambda x: 1 / np.cosh(x), -INF, INF, 2000, {"rule": "hermite", "weighted": False}, math.pi, 1e-14),
        (lambda x: 1 / (1 + x**2), -INF, INF, 100000, {"rule": "hermite", "weighted": False}, math.pi, 1e-2),
        (lambda x: x * np.exp(-2 * x), 0.0, INF, 100, {"rule": "laguerre", "weighted": False}, 0.25, 1e-14),
        (
            lambda x: np.exp(-(x**2)),
            3.0,
            INF,
            200,
            {"rule": "laguerre", "weighted": False},
            SQRT_PI / 2 * math.erfc(3.0),
            1e-14,
        ),
    ],
)
def test_integrate_on_infinite_intervals(f, a, b, n, keywords, exact, tolerance):
    assert abs(kavlor.integrate(f, a, b, n, **keywords) - exact) <= tolerance * abs(exact)


@pytest.mark.parametrize(
    ("keywords", "run"),
    [
        ({"rule": "hermite"}, kavlor.gauss_hermite_range(3000)),
        ({"rule": "hermite", "probabilists": True}, kavlor.gauss_hermite_range(3000, probabilists=True)),
        ({"rule": "laguerre", "alpha": 1.5}, kavlor.gauss_laguerre_range(3000, 1.5)),
        ({"rule": "hermite", "weighted": False}, range(3000)),
    ],
)
def test_integrate_calls_f_only_where_the_weights_are_not_zero(keywords, run):
    seen = []

    def f(x):
        seen.append(x.copy())
        return np.ones_like(x)

    a = 0.0 if keywords["rule"] == "laguerre" else -INF
    kavlor.integrate(f, a, INF, 3000, chunk=700, **keywords)
    assert sum(map(len, seen)) == len(run) and (len(run) < 3000) == keywords.get("weighted", True)


def test_integrate_with_an_infinite_rule_is_its_rule_summed_exactly():
    x, w = kavlor.gauss_laguerre(2500, 0.5, min_weight=0.0)
    assert kavlor.integrate(np.cos, 0.0, INF, 2500, rule="laguerre", alpha=0.5, chunk=1) == math.fsum(w * np.cos(x))


@pytest.mark.parametrize(
    ("keywords", "error", "words"),
    [
        ({"a": 0.0, "b": INF, "rule": "hermite"}, ValueError, "rule='hermite' integrates over (-inf, inf)"),
        (
            {"a": -INF, "b": INF, "rule": "laguerre"},
            ValueError,
            "rule='laguerre' integrates over [a, inf) or (-inf, b]",
        ),
        ({"a": 0.0, "b": 1.0, "rule": "laguerre"}, ValueError, "got a=0.0, b=1.0"),
        ({"a": math.nan, "b": INF, "rule": "laguerre"}, ValueError, "got a=nan, b=inf"),
        ({"a": "0", "b": INF, "rule": "laguerre"}, TypeError, "a must be a real number; got str"),
        ({"a": 0.0, "b": INF}, ValueError, "b must be a finite real number; got b=inf"),
        ({"alpha": 0.5}, ValueError, "alpha is for rule='laguerre' only; got alpha=0.5 with rule='legendre'"),
        ({"a": -INF, "b": INF, "rule": "hermite", "alpha": 1.0}, ValueError, "alpha is for rule='laguerre' only"),
        (
            {"a": 0.0, "b": INF, "rule": "laguerre", "probabilists": True},
            ValueError,
            "probabilists is for rule='hermite' only; got probabilists=True with rule='laguerre'",
        ),
        (
            {"a": 0.0, "b": INF, "rule": "laguerre", "alpha": -1.0},
            ValueError,
            "alpha must satisfy -1.0 < alpha < inf; got alpha=-1.0",
        ),
        (
            {"a": 0.0, "b": INF, "rule": "laguerre", "n": 2**32},
            ValueError,
            "n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296",
        ),
        ({"a": -INF, "b": INF, "rule": "hermite", "weighted": "no"}, TypeError, "weighted must be True or False"),
        ({"a": -INF, "b": INF, "rule": "gauss"}, ValueError, "'hermite' or 'laguerre'; got rule='gauss'"),
        ({"a": 0.0, "b": INF, "rule": "laguerre", "end": "b"}, ValueError, "end is for rule='radau' only"),
    ],
)
def test_integrate_on_infinite_intervals_refuses_bad_arguments(keywords, error, words):
    arguments = {"a": -1.0, "b": 1.0, "n": 5} | keywords
    called = []
    with pytest.raises(error) as raised:
        kavlor.integrate(
            lambda x: called.append(x) or x, arguments.pop("a"), arguments.pop("b"), arguments.pop("n"), **arguments
        )
    assert words in str(raised.value) and not called
