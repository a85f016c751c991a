"""Barycentric weights of the three rule families: within 1 ulp (relative) of the product
definition 1 / prod_{j != i} (x_i - x_j) over the 40-digit reference nodes, after the common
scale that the docstrings state (element 0 positive); and interpolation with them reproducing
polynomials of degree n - 1 at random points."""

from __future__ import annotations

import math
import os
import sys

import numpy as np
import pytest
from mpmath import mp, mpf

import kavlor

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import reference_data  # noqa: E402

FILES = {
    "legendre": reference_data.DATA_FILE,
    "lobatto": reference_data.LOBATTO_FILE,
    "radau": reference_data.RADAU_FILE,
}


def exact_rule(family, n):
    """(x, w) at 40 digits by increasing x, element i = reference node n - i (mirrors added)."""
    data = reference_data.load(FILES[family])
    rows = data.rows(n)
    k = data.k[rows].tolist()
    x, w = data.mpf("x", rows), data.mpf("w", rows)
    nodes = dict(zip(k, zip(x, w)))
    if family != "radau":  # the stored half, k <= (n + 1) / 2, and its mirror image
        nodes.update({n + 1 - kk: (-xx, ww) for kk, (xx, ww) in list(nodes.items())})
    assert len(nodes) == n
    return [nodes[n - i] for i in range(n)]


def scale(family, end, x, w):
    """The stated barycentric weight at one node, at full precision."""
    if family == "legendre":
        return mp.sqrt((1 - x * x) * w)
    if family == "lobatto":
        return mp.sqrt(w)
    return mp.sqrt((1 - x if end == "a" else 1 + x) * w)


def lambdas(family, n, end):
    if family == "legendre":
        return kavlor.gauss_legendre(n, barycentric=True)[-1]
    if family == "lobatto":
        return kavlor.gauss_lobatto(n, barycentric=True)[-1]
    return kavlor.gauss_radau(n, end=end, barycentric=True)[-1]


CASES = [
    (f, n, e)
    for f, e in [("legendre", "a"), ("lobatto", "a"), ("radau", "a"), ("radau", "b")]
    for n in (
        [2, 3, 4, 7, 40, 99, 100, 101, 150, 400, 1000, 10000] if f != "legendre" else [101, 150, 400, 1000, 10000]
    )
]


@pytest.mark.parametrize("family, n, end", CASES)
def test_within_one_ulp_of_the_product_definition(family, n, end):
    got = lambdas(family, n, end)
    assert got[0] > 0
    with mp.workdps(50):
        rule = exact_rule(family, n)
        if end == "b":  # the mirror image
            rule = [(-x, w) for x, w in reversed(rule)]
        xs = [x for x, _ in rule]

        def product(i):
            p = mpf(1)
            for j, xj in enumerate(xs):
                if j != i:
                    p *= xs[i] - xj
            return 1 / p

        # The common factor, from element 0: the stated value over the product's.
        common = scale(family, end, *rule[0]) / product(0)
        rng = np.random.default_rng(n)
        elements = range(n) if n <= 400 else sorted({0, 1, n // 2, n - 2, n - 1, *rng.integers(0, n, 20).tolist()})
        worst = 0.0
        for i in elements:
            exact = common * product(i)
            worst = max(worst, float(abs(mpf(got[i]) - exact) / math.ulp(float(exact))))
    print(f"{family} n={n} end={end}: worst {worst:.3f} ulp")
    assert worst <= 1.0, (family, n, end, worst)


@pytest.mark.parametrize("family, end", [("legendre", "a"), ("lobatto", "a"), ("radau", "a"), ("radau", "b")])
@pytest.mark.parametrize("n", [5, 20, 64, 101])
def test_interpolation_reproduces_polynomials(family, end, n):
    """The barycentric formula through the nodes reproduces a polynomial of degree n - 1 at
    random points, to a few ulps times the Lebesgue-type growth the formula is known for."""
    rule = {
        "legendre": lambda: kavlor.gauss_legendre(n, barycentric=True),
        "lobatto": lambda: kavlor.gauss_lobatto(n, barycentric=True),
        "radau": lambda: kavlor.gauss_radau(n, end=end, barycentric=True),
    }[family]
    x, _, lam = rule()
    rng = np.random.default_rng(7)
    coefficients = rng.standard_normal(n)
    polynomial = np.polynomial.Chebyshev(coefficients)
    f = polynomial(x)
    t = rng.uniform(-1, 1, 200)
    difference = t[:, None] - x[None, :]
    interpolated = (lam * f / difference).sum(axis=1) / (lam / difference).sum(axis=1)
    assert np.abs(interpolated - polynomial(t)).max() <= 1e-12 * np.abs(coefficients).sum()
