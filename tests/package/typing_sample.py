"""Typed use of kavlor, checked by mypy --strict in test_typing.py; never run.

A `# type: ignore[code]` here asserts that the line is an error: under
--warn-unused-ignores an ignore that silences nothing is itself an error.
"""

from typing import assert_type

import numpy as np
import numpy.typing as npt

import kavlor
import kavlor.classic
from kavlor.classic import roots_legendre_slice

Array = npt.NDArray[np.float64]
Pair = tuple[Array, Array]
Triple = tuple[Array, Array, Array]

pair = kavlor.classic.GLPair(n=5, k=2)
assert_type(pair, kavlor.classic.QuadPair)
assert_type(pair.theta, float)
assert_type(pair.weight, float)
assert_type(pair.x(), float)
assert_type(kavlor.classic.QuadPair(theta=1.0, weight=0.5), kavlor.classic.QuadPair)
assert_type(kavlor.classic.QuadPair(), kavlor.classic.QuadPair)
kavlor.classic.QuadPair(1.0)  # type: ignore[call-overload]
pair.theta = 0.0  # type: ignore[misc]
assert_type(pair == pair, bool)
assert_type(hash(pair), int)

assert_type(kavlor.classic.roots_legendre(n=5), Pair)
assert_type(kavlor.classic.roots_legendre_brute(n=5), Pair)

node = kavlor.gauss_legendre_node(n=5, k=2)
assert_type(node, kavlor.Node)
assert_type((node.x, node.w, node.theta), tuple[float, float, float])
assert_type(kavlor.Node(x=0.0, w=1.0, theta=1.5), kavlor.Node)
node.w = 0.0  # type: ignore[misc]
assert_type(kavlor.roots_legendre(5), Pair)
assert_type(kavlor.roots_legendre(5.0, mu=True), tuple[Array, Array, float])
assert_type(kavlor.gauss_legendre_slice(5, 0, 5, angles=True), Triple)
assert_type(kavlor.__version__, str)

assert_type(kavlor.gauss_legendre(5), Pair)
assert_type(kavlor.gauss_legendre(5, 0.0, 2.0, angles=True), Pair)
# A float, or a complex when f returns complex values.
assert_type(kavlor.integrate(np.cos, 0.0, 1.0, 5, chunk=2, progress=False), float | complex)
assert_type(kavlor.LARGEST_ORDER, int)

x, w = roots_legendre_slice(5, 0, 5)
assert_type(roots_legendre_slice(5, 0, 5), Pair)
assert_type(roots_legendre_slice(5, 0, 5, angles=False, x=x, w=w), Pair)
assert_type(roots_legendre_slice(5, 0, 5, angles=True), Triple)
assert_type(roots_legendre_slice(5, 0, 5, theta=np.empty(5)), Triple)
assert_type(kavlor.classic.roots_legendre_slice(5, 0, 5, angles=bool(x[0])), Pair | Triple)
roots_legendre_slice(5, 0, 5, True)  # type: ignore[call-overload]

# f(x, *args), as in SciPy's fixed_quad and quad.
assert_type(kavlor.integrate(lambda x, k: np.cos(k * x), 0.0, 1.0, 5, args=(2.0,)), float | complex)
# NumPy's booleans are yes-or-no arguments too; barycentric of unknown value gives either shape.
assert_type(kavlor.gauss_legendre(5, angles=np.True_), Pair)
assert_type(kavlor.gauss_lobatto(5, barycentric=np.False_), Pair | Triple)
assert_type(kavlor.gauss_legendre_slice(5, 0, 5, angles=np.True_), Pair | Triple)
# The submodules are attributes of kavlor, loaded on first use; no other name is.
assert_type(kavlor.dask.MAX_TASKS, int)
kavlor.elsewhere  # type: ignore[attr-defined]  # noqa: B018

# The rules on infinite intervals: the run of significant weights, the cut rules, the laws.
assert_type(kavlor.gauss_hermite_range(1000, probabilists=True, min_weight=1e-300), range)
assert_type(kavlor.gauss_laguerre_range(1000, 2.5), range)
assert_type(kavlor.gauss_hermite(1000, weights="log", min_weight=0.0), Pair)
assert_type(kavlor.gauss_laguerre(100, 2.5, min_weight=None), Pair)
assert_type(kavlor.normal_rule(10, mean=1.0, std=2.0), Pair)
assert_type(kavlor.gamma_rule(10, 2.5, scale=3.0), Pair)
assert_type(kavlor.normal_expectation(np.cos, 10, 0.0, 1.0, chunk=4), float | complex)
assert_type(kavlor.gamma_expectation(np.exp, 10, 2.5), float | complex)
assert_type(kavlor.integrate(np.cos, -np.inf, np.inf, 10, rule="hermite", weighted=False), float | complex)
kavlor.gauss_laguerre_range(10, min_weight="0")  # type: ignore[arg-type]
