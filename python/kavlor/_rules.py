"""The rules: the map from [-1, 1] to [a, b]; each family's whole rule on any interval, built from
its row in _families over the native entry points, beside its slices and single nodes, which the
native module defines for each row; SciPy's roots_legendre; and rule_slices, a rule in slices of
bounded memory."""

from __future__ import annotations

import math
from collections.abc import Callable, Iterator
from typing import Any, Literal, Protocol, SupportsFloat, SupportsIndex, cast, overload

import numpy as np

from kavlor._arguments import (
    Flag,
    FloatArray,
    check_end,
    check_family_order,
    check_flag,
    check_interval,
    check_scipy_order,
)
from kavlor._docstrings import rule_doc
from kavlor._families import BY_NAME, FAMILIES, Family
from kavlor._native import barycentric_slice, rule_slice
from kavlor._native import gauss_legendre_node as gauss_legendre_node
from kavlor._native import gauss_legendre_slice as gauss_legendre_slice
from kavlor._native import gauss_lobatto_node as gauss_lobatto_node
from kavlor._native import gauss_lobatto_slice as gauss_lobatto_slice
from kavlor._native import gauss_radau_node as gauss_radau_node
from kavlor._native import gauss_radau_slice as gauss_radau_slice


def half_length_and_midpoint(a: float, b: float) -> tuple[float, float]:
    """(b - a) / 2 and (a + b) / 2, each correctly rounded.

    A difference or sum of doubles is rounded once; halving it is exact unless the half
    lies below 2**-1021, and there the difference or sum was exact (every multiple of
    2**-1074 that small is a double), so the halving is the one rounding. Where the
    difference or sum overflows, both ends are normal and halving each first is exact,
    so that form rounds once too."""
    half = (b - a) / 2
    if math.isinf(half):
        half = b / 2 - a / 2
    middle = (a + b) / 2
    if math.isinf(middle):
        middle = a / 2 + b / 2
    return half, middle


def map_nodes(x: FloatArray, a: float, b: float) -> None:
    """Maps nodes on [-1, 1], in increasing order (as every slice of a rule is), to [a, b]
    in place: x = -1 to a and x = +1 to b exactly, every node into [min(a, b), max(a, b)],
    in the order of the nodes (reversed for a > b). Element by element, so that every
    slice of a rule gets the bits of the whole rule.

    With h = (b - a) / 2 and m = (a + b) / 2, each node goes to a + h (1 + x) near a,
    m + h x in the middle and b - h (1 - x) near b:

    - For x ≤ -1/2, 1 + x is exact (Sterbenz), so a + h (1 + x) is a at x = -1 and keeps
      the relative accuracy of small distances from a, which m + h x loses when a is
      small beside b (a node 1e-17 from a = 1e-20 would round to 0 there).
    - For -1/2 < x < 1/2, m + h x keeps the relative accuracy of nodes near the middle:
      on [-c, c] it is c x, and on [-1, 1] every form gives x itself.
    - For x ≥ 1/2, the mirror image of the first: b - h (1 - x), b at x = +1.

    Rounding is monotonic, so each form keeps the order of its nodes. Where the forms
    meet, the first ends at p = a + h/2 and the third begins at q = b - h/2; the middle
    form's values are clamped to the interval between them, which it can leave by a
    rounding, so that the whole map keeps the order and stays between a and b (p and q
    lie between a and b since |h/2| ≤ |b - a| / 2, its rounding included). No form
    overflows: h and m are halves, and h (1 ± x) and h x are at most h.
    """
    half, middle = half_length_and_midpoint(a, b)
    near_a, near_b = np.searchsorted(x, -0.5, side="right"), np.searchsorted(x, 0.5, side="left")
    # The nodes at -1 and +1, which go to a and b bit for bit: a + h * 0 would turn a = -0.0
    # into 0.0. (Besides the fixed ends, the nodes nearest ±1 of the largest orders round to ±1.)
    at_a, at_b = np.searchsorted(x, -1.0, side="right"), np.searchsorted(x, 1.0, side="left")
    # Near a: a + h (1 + x).
    left = x[:near_a]
    left += 1.0
    left *= half
    left += a
    # Near b: b - h (1 - x).
    right = x[near_b:]
    np.subtract(1.0, right, out=right)
    right *= half
    np.subtract(b, right, out=right)
    # The middle: m + h x, between where the other two end.
    centre = x[near_a:near_b]
    centre *= half
    centre += middle
    p, q = a + half * 0.5, b - half * 0.5
    np.clip(centre, min(p, q), max(p, q), out=centre)
    x[:at_a] = a
    x[at_b:] = b


def map_to_interval(x: FloatArray | None, w: FloatArray, a: float, b: float) -> None:
    """Maps a rule on [-1, 1] to [a, b] in place, the one map of every function and of the
    command line: the nodes x (in increasing order; None for a rule given by its angles)
    as `map_nodes` maps them, and each weight multiplied by (b - a) / 2, one rounding
    (a > b gives negative weights)."""
    if x is not None:
        map_nodes(x, a, b)
    w *= half_length_and_midpoint(a, b)[0]


Pair = tuple[FloatArray, FloatArray]
Triple = tuple[FloatArray, FloatArray, FloatArray]


def rule_on_interval(
    family: Family, n: Any, a: Any, b: Any, angles: Any, barycentric: Any, end: Any = None
) -> Pair | Triple:
    """The whole n-point rule of a family on [a, b], every argument checked before anything
    is computed: (x, w), or (theta, w) with angles, then the barycentric weights when asked."""
    n = check_family_order(n, family)
    a, b = check_interval(a, b)
    if family.has_end:
        end = check_end(end)
    angles = check_flag(angles, "angles")
    barycentric = check_flag(barycentric, "barycentric")
    # Only what is returned is made: with angles, the nodes are not.
    first, w = cast(Pair, rule_slice(family.native, n, 0, n, end=end, nodes=not angles))
    map_to_interval(None if angles else first, w, a, b)
    if barycentric:
        return first, w, barycentric_slice(family.native, n, 0, n, end)
    return first, w


# The types of the public functions, as a type checker sees them; the families with a fixed
# end take it as the keyword end.
class RuleFunction(Protocol):
    @overload
    def __call__(
        self, n: int, a: float = ..., b: float = ..., *, angles: Flag = ..., barycentric: Literal[False] = ...
    ) -> Pair: ...
    @overload
    def __call__(
        self, n: int, a: float = ..., b: float = ..., *, angles: Flag = ..., barycentric: Literal[True]
    ) -> Triple: ...
    @overload
    def __call__(
        self, n: int, a: float = ..., b: float = ..., *, angles: Flag = ..., barycentric: Flag
    ) -> Pair | Triple: ...


class EndRuleFunction(Protocol):
    @overload
    def __call__(
        self,
        n: int,
        a: float = ...,
        b: float = ...,
        *,
        end: str = ...,
        angles: Flag = ...,
        barycentric: Literal[False] = ...,
    ) -> Pair: ...
    @overload
    def __call__(
        self, n: int, a: float = ..., b: float = ..., *, end: str = ..., angles: Flag = ..., barycentric: Literal[True]
    ) -> Triple: ...
    @overload
    def __call__(
        self, n: int, a: float = ..., b: float = ..., *, end: str = ..., angles: Flag = ..., barycentric: Flag
    ) -> Pair | Triple: ...


def named(function: Callable[..., Any], name: str, doc: str) -> Callable[..., Any]:
    function.__name__ = function.__qualname__ = name
    function.__doc__ = doc
    return function


# Each family's whole rule: a Python function over the native entry points with the family's
# number. A family with a fixed end takes it as the keyword end, "a" by default.
def rule_function(family: Family) -> Callable[..., Any]:
    if family.has_end:

        def rule_with_end(
            n: int, a: float = -1.0, b: float = 1.0, *, end: str = "a", angles: Flag = False, barycentric: Flag = False
        ) -> Pair | Triple:
            return rule_on_interval(family, n, a, b, angles, barycentric, end)

        return named(rule_with_end, family.rule_name, rule_doc(family))

    def rule(
        n: int, a: float = -1.0, b: float = 1.0, *, angles: Flag = False, barycentric: Flag = False
    ) -> Pair | Triple:
        return rule_on_interval(family, n, a, b, angles, barycentric)

    return named(rule, family.rule_name, rule_doc(family))


RULE_FUNCTIONS = {family.name: rule_function(family) for family in FAMILIES}

gauss_legendre = cast(RuleFunction, RULE_FUNCTIONS["legendre"])
gauss_lobatto = cast(RuleFunction, RULE_FUNCTIONS["lobatto"])
gauss_radau = cast(EndRuleFunction, RULE_FUNCTIONS["radau"])


# SciPy's roots_legendre with mu=True: the rule and the integral of the weight function.
RuleAndMu = tuple[FloatArray, FloatArray, float]


@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: Literal[False] = ...) -> Pair: ...
@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: Literal[True]) -> RuleAndMu: ...
@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: bool) -> Pair | RuleAndMu: ...
def roots_legendre(n: Any, mu: bool = False) -> Pair | RuleAndMu:
    """The n-point Gauss–Legendre rule on [-1, 1], as ``scipy.special.roots_legendre`` gives it.

    A drop-in for SciPy's function, with its signature, results and errors, computing
    the faithful rule of `gauss_legendre`: the same nodes and weights, in increasing
    order, bit for bit ``gauss_legendre(n)``. As in SciPy, n may be any number equal to a
    positive integer (``10.0`` too), and the wrong n raises SciPy's errors, not the
    package's convention.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    mu : bool, optional
        Also return the sum of the weights, 2.0.

    Returns
    -------
    x : numpy.ndarray
        The nodes in increasing order, float64.
    w : numpy.ndarray
        Their weights.
    mu : float
        2.0, the integral of the weight function 1 over [-1, 1]; with mu=True only.

    Raises
    ------
    ValueError
        "n must be a positive integer." when n is below 1 or not integral, as SciPy
        says it; beyond 4294967295 the package's message with the range.
    TypeError
        When n cannot be converted to an integer or compared with one, as in SciPy.
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    gauss_legendre : the same rule on any interval, with the package's errors.

    Examples
    --------
    >>> import kavlor
    >>> x, w = kavlor.roots_legendre(5)
    >>> float(x[2])
    0.0
    >>> x, w, mu = kavlor.roots_legendre(10.0, mu=True)
    >>> len(x), mu
    (10, 2.0)
    """
    m = check_scipy_order(n)
    x, w = cast(Pair, rule_slice(BY_NAME["legendre"].native, m, 0, m))
    if mu:
        return x, w, 2.0
    return x, w


def rule_slices(
    n: int, start: int, stop: int, size: int, *, angles: bool = False, rule: str = "legendre", end: str = "a"
) -> Iterator[tuple[FloatArray, ...]]:
    """Elements start <= i < stop of the n-point rule on [-1, 1], `size` at a time:
    (x, w), or (x, w, theta) with angles=True, as views of arrays that every slice
    overwrites, so memory stays at one slice whatever stop - start is.

    The faithful evaluation of the rule family `rule` (with the end `end` fixed, for a family
    that fixes one). The first slice's arrays are made by the slice function, which refuses
    with MemoryError arrays that cannot fit before it allocates them; later slices reuse them.
    """
    family = BY_NAME[rule]
    fixed = end if family.has_end else None
    buffers: tuple[FloatArray, ...] = ()
    for first in range(start, stop, size):
        last = min(stop, first + size)
        if buffers:
            views = [buffer[: last - first] for buffer in buffers]
            yield rule_slice(
                family.native, n, first, last, end=fixed, x=views[0], w=views[1], theta=views[2] if angles else None
            )
        else:
            buffers = rule_slice(family.native, n, first, last, end=fixed, angles=angles)
            yield buffers
