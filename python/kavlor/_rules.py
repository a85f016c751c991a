"""The rules on any interval: the map from [-1, 1] to [a, b], the whole rules of each family,
SciPy's roots_legendre, and rule_slices, a rule in slices of bounded memory."""

from __future__ import annotations

import functools
import math
from collections.abc import Callable, Iterator
from typing import Any, Literal, SupportsFloat, SupportsIndex, overload

import numpy as np

from kavlor._arguments import (
    Flag,
    FloatArray,
    check_end,
    check_flag,
    check_interval,
    check_rule_order,
)
from kavlor._native import (
    barycentric_slice,
    gauss_legendre_angles_slice,
    gauss_legendre_slice,
    gauss_lobatto_slice,
    gauss_radau_slice,
)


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


@overload
def gauss_legendre(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                   barycentric: Literal[False] = ...) -> tuple[FloatArray, FloatArray]: ...
@overload
def gauss_legendre(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                   barycentric: Literal[True]) -> tuple[FloatArray, FloatArray, FloatArray]: ...
@overload
def gauss_legendre(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                   barycentric: Flag) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]: ...
def gauss_legendre(n: int, a: float = -1.0, b: float = 1.0, *, angles: Flag = False,
                   barycentric: Flag = False) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]:
    """The n-point Gauss–Legendre rule on [a, b]: nodes and weights.

    The faithful evaluation: on [-1, 1], x, w and theta each lie within a little over
    half an ulp of the exact values (the worst found is 0.5001 ulp), the nodes are
    exactly mirror-symmetric (``x[::-1] == -x``), and the middle node of an odd order
    is exactly 0. On [a, b], with h = (b - a) / 2 and m = (a + b) / 2 each correctly
    rounded (without overflow for any finite a and b), each node x is mapped as
    ``a + h * (1 + x)`` for x ≤ -1/2, ``m + h * x`` in the middle and ``b - h * (1 - x)``
    for x ≥ 1/2: exact at the ends (x = -1 gives a, x = +1 gives b), accurate relative
    to the distance from the nearer end, every node in [min(a, b), max(a, b)] and in the
    order of the rule, and [-1, 1] maps to itself exactly. Each weight is multiplied by
    h, one rounding. The rule integrates polynomials of degree up to 2n - 1 exactly.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    a, b : float, optional
        The interval, [-1, 1] by default. A reversed interval (a > b) is allowed and
        gives the rule of the integral from a to b: the nodes in decreasing order and
        the weights negative, so that ``w @ f(x)`` has the sign of that integral.
    angles : bool, optional
        Return the angles theta of the nodes on [-1, 1] (x = cos(theta), in
        decreasing order) in place of x, with the weights for [a, b]. Each angle is
        within half an ulp of itself, so the small angles of the nodes near x = +1
        keep every digit where x rounds to 1.0. Near x = -1, theta is close to pi and
        ``pi - theta`` computed from it loses digits: the exact distance pi - theta of
        node i is the angle of its mirror, ``theta[::-1][i]``.

    barycentric : bool, optional
        Also return the barycentric weights lambda of the nodes, for interpolation at
        them (``p(t) = sum(lambda_i f_i / (t - x_i)) / sum(lambda_i / (t - x_i))``): each
        proportional to 1 / prod_{j != i} (x_i - x_j), scaled as
        ``(-1)**i * sin(theta_i) * sqrt(w_i)``,
        computed on [-1, 1] (on [a, b] they change by one common factor only), element
        0 positive, each within 1 ulp of that value.

    Returns
    -------
    x : numpy.ndarray
        The nodes, float64, in increasing order (decreasing for a > b), or the angles
        with angles=True.
    w : numpy.ndarray
        Their weights, float64.

    lambda : numpy.ndarray
        The barycentric weights, with barycentric=True only.

    Raises
    ------
    TypeError
        If n is not an integer, a, b not real numbers, or angles, barycentric not True
        or False (``np.True_`` and ``np.False_`` too); raised before anything is computed.
    ValueError
        If n is outside 1 ≤ n ≤ 4294967295, or a or b is not finite as a double;
        the message names the argument, its value and the range.
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    gauss_legendre_slice : any part of the rule, into new arrays or the caller's.
    gauss_legendre_node : one node in O(1).
    integrate : the rule applied to a function, in bounded memory.

    Examples
    --------
    >>> import numpy as np
    >>> import kavlor
    >>> x, w = kavlor.gauss_legendre(5)
    >>> x[2], bool((x[::-1] == -x).all())
    (np.float64(0.0), True)
    >>> x, w = kavlor.gauss_legendre(20, 0.0, np.pi)
    >>> float(w @ np.sin(x))
    2.0
    >>> x, w = kavlor.gauss_legendre(3, 1.0, -1.0)
    >>> bool(x[0] > x[2]), float(w.sum())
    (True, -2.0)
    >>> x, w, lam = kavlor.gauss_legendre(4, barycentric=True)
    >>> f = x**3; t = 0.3
    >>> round(float((lam * f / (t - x)).sum() / (lam / (t - x)).sum()), 15)
    0.027
    """
    return rule_on_interval("legendre", n, a, b, angles, barycentric)


def rule_on_interval(rule: str, n: Any, a: Any, b: Any, angles: Any, barycentric: Any,
                     end: Any = "a") -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]:
    """The whole n-point rule of a family on [a, b], every argument checked before anything
    is computed: (x, w), or (theta, w) with angles, then the barycentric weights when asked."""
    n = check_rule_order(n, rule)
    a, b = check_interval(a, b)
    end = check_end(end)
    angles = check_flag(angles, "angles")
    barycentric = check_flag(barycentric, "barycentric")
    if rule == "legendre":
        # Only what is returned is made: with angles, the nodes are not.
        first, w = gauss_legendre_angles_slice(n, 0, n) if angles else gauss_legendre_slice(n, 0, n)
    else:
        slice_function = functools.partial(gauss_radau_slice, end=end) if rule == "radau" else gauss_lobatto_slice
        x, w, *theta = slice_function(n, 0, n, angles=angles)
        first = theta[0] if angles else x
    map_to_interval(None if angles else first, w, a, b)
    if barycentric:
        return first, w, barycentric_slice(rule, n, 0, n, end)
    return first, w


@overload
def gauss_lobatto(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                  barycentric: Literal[False] = ...) -> tuple[FloatArray, FloatArray]: ...
@overload
def gauss_lobatto(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                  barycentric: Literal[True]) -> tuple[FloatArray, FloatArray, FloatArray]: ...
@overload
def gauss_lobatto(n: int, a: float = ..., b: float = ..., *, angles: Flag = ...,
                  barycentric: Flag) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]: ...
def gauss_lobatto(n: int, a: float = -1.0, b: float = 1.0, *, angles: Flag = False,
                  barycentric: Flag = False) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]:
    """The n-point Gauss–Lobatto rule on [a, b]: nodes and weights, both ends included.

    The nodes are a, b and the n - 2 zeros of P'_{n-1} mapped to [a, b]; the weights
    are 2 / (n (n - 1) P_{n-1}(x)^2) on [-1, 1], so 2 / (n (n - 1)) at both ends. The
    rule integrates polynomials of degree up to 2n - 3 exactly. The faithful
    evaluation: on [-1, 1], x, w and theta each within a little over half an ulp, the
    ends exactly -1 and +1 with correctly rounded weights, the rule exactly
    mirror-symmetric and the middle node of an odd order exactly 0. Mapped to [a, b]
    as `gauss_legendre` maps its rule: the end nodes are exactly a and b.

    Parameters
    ----------
    n : int
        The number of nodes, 2 ≤ n ≤ 4294967295.
    a, b : float, optional
        The interval, [-1, 1] by default; a > b gives the rule of the integral from a
        to b, as in `gauss_legendre`.
    angles : bool, optional
        Return the angles theta of the nodes on [-1, 1] in place of x, as in
        `gauss_legendre`.

    barycentric : bool, optional
        Also return the barycentric weights lambda of the nodes, for interpolation at
        them (``p(t) = sum(lambda_i f_i / (t - x_i)) / sum(lambda_i / (t - x_i))``): each
        proportional to 1 / prod_{j != i} (x_i - x_j), scaled as
        ``(-1)**i * sqrt(w_i)``,
        computed on [-1, 1] (on [a, b] they change by one common factor only), element
        0 positive, each within 1 ulp of that value.

    Returns
    -------
    x : numpy.ndarray
        The nodes, float64, in increasing order (decreasing for a > b), or the angles
        with angles=True.
    w : numpy.ndarray
        Their weights, float64.

    lambda : numpy.ndarray
        The barycentric weights, with barycentric=True only.

    Raises
    ------
    TypeError
        If n is not an integer, a, b not real numbers, or angles, barycentric not True
        or False; raised before anything is computed.
    ValueError
        If n is outside 2 ≤ n ≤ 4294967295, or a or b is not finite as a double; the
        message names the argument, its value and the range.
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    gauss_lobatto_slice : any part of the rule.
    gauss_lobatto_node : one node in O(1).

    Examples
    --------
    >>> import numpy as np
    >>> import kavlor
    >>> x, w = kavlor.gauss_lobatto(5)
    >>> x.tolist()  # ±sqrt(3/7), correctly rounded
    [-1.0, -0.6546536707079772, 0.0, 0.6546536707079772, 1.0]
    >>> float(w[0]), round(float(w @ x**6) * 7 / 2, 14)  # exact for degree 2n - 3 = 7
    (0.1, 1.0)
    >>> x, w = kavlor.gauss_lobatto(4, 0.0, 2.0)
    >>> float(x[0]), float(x[-1])
    (0.0, 2.0)
    >>> x, w, lam = kavlor.gauss_lobatto(3, barycentric=True)
    >>> (lam / lam[0]).tolist()
    [1.0, -2.0, 1.0]
    """
    return rule_on_interval("lobatto", n, a, b, angles, barycentric)


@overload
def gauss_radau(n: int, a: float = ..., b: float = ..., *, end: str = ..., angles: Flag = ...,
                barycentric: Literal[False] = ...) -> tuple[FloatArray, FloatArray]: ...
@overload
def gauss_radau(n: int, a: float = ..., b: float = ..., *, end: str = ..., angles: Flag = ...,
                barycentric: Literal[True]) -> tuple[FloatArray, FloatArray, FloatArray]: ...
@overload
def gauss_radau(n: int, a: float = ..., b: float = ..., *, end: str = ..., angles: Flag = ...,
                barycentric: Flag) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]: ...
def gauss_radau(n: int, a: float = -1.0, b: float = 1.0, *, end: str = "a", angles: Flag = False,
                barycentric: Flag = False) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, FloatArray]:
    """The n-point Gauss–Radau rule on [a, b]: nodes and weights, one end included.

    With end="a" the nodes are a and the n - 1 zeros of (P_{n-1}(x) + P_n(x)) / (1 + x)
    mapped to [a, b]; the weights are 2 / n^2 at a and (1 - x) / (n^2 P_{n-1}(x)^2) at
    the others, on [-1, 1]. With end="b" the rule is its mirror image, b a node. It
    integrates polynomials of degree up to 2n - 2 exactly. The faithful evaluation: on
    [-1, 1], x, w and theta each within a little over half an ulp, the fixed end exactly
    -1 or +1 with a correctly rounded weight. Mapped to [a, b] as `gauss_legendre` maps
    its rule: the fixed end node is exactly a (or b).

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    a, b : float, optional
        The interval, [-1, 1] by default; a > b gives the rule of the integral from a
        to b, as in `gauss_legendre`.
    end : {"a", "b"}, optional
        The end of the interval that is a node.
    angles : bool, optional
        Return the angles theta of the nodes on [-1, 1] in place of x, as in
        `gauss_legendre`.

    barycentric : bool, optional
        Also return the barycentric weights lambda of the nodes, for interpolation at
        them (``p(t) = sum(lambda_i f_i / (t - x_i)) / sum(lambda_i / (t - x_i))``): each
        proportional to 1 / prod_{j != i} (x_i - x_j), scaled as
        ``(-1)**i * sqrt((1 - x_i) * w_i)`` with end="a" and
        ``(-1)**i * sqrt((1 + x_i) * w_i)`` with end="b" (x_i on [-1, 1]),
        computed on [-1, 1] (on [a, b] they change by one common factor only), element
        0 positive, each within 1 ulp of that value.

    Returns
    -------
    x : numpy.ndarray
        The nodes, float64, in increasing order on [-1, 1] (the order of a to b on
        [a, b]), or the angles with angles=True.
    w : numpy.ndarray
        Their weights, float64.

    lambda : numpy.ndarray
        The barycentric weights, with barycentric=True only.

    Raises
    ------
    TypeError
        If n is not an integer, a, b not real numbers, end not a string, or angles,
        barycentric not True or False; raised before anything is computed.
    ValueError
        If n is outside 1 ≤ n ≤ 4294967295, a or b is not finite as a double (the
        message names the argument, its value and the range), or end is not "a" or "b".
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    gauss_radau_slice : any part of the rule.
    gauss_radau_node : one node in O(1).

    Examples
    --------
    >>> import kavlor
    >>> x, w = kavlor.gauss_radau(3)
    >>> float(x[0]), float(w[0]), float(w @ x**4), 2 / 5
    (-1.0, 0.2222222222222222, 0.4, 0.4)
    >>> x, w = kavlor.gauss_radau(3, 0.0, 1.0, end="b")
    >>> float(x[-1])
    1.0
    >>> x, w, lam = kavlor.gauss_radau(4, barycentric=True)
    >>> t = 0.1
    >>> round(float((lam * x**3 / (t - x)).sum() / (lam / (t - x)).sum()), 15)
    0.001
    """
    return rule_on_interval("radau", n, a, b, angles, barycentric, end)


@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: Literal[False] = ...) -> tuple[FloatArray, FloatArray]: ...
@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: Literal[True]) -> tuple[FloatArray, FloatArray, float]: ...
@overload
def roots_legendre(n: SupportsFloat | SupportsIndex, mu: bool) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]: ...
def roots_legendre(n: Any, mu: bool = False) -> tuple[FloatArray, FloatArray] | tuple[FloatArray, FloatArray, float]:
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
    m = int(n)
    if n < 1 or n != m:
        raise ValueError("n must be a positive integer.")
    x, w = gauss_legendre_slice(m, 0, m)
    if mu:
        return x, w, 2.0
    return x, w


SLICE_FUNCTIONS: dict[str, Callable[..., tuple[FloatArray, ...]]] = {
    "legendre": gauss_legendre_slice, "lobatto": gauss_lobatto_slice, "radau": gauss_radau_slice}


def rule_slices(n: int, start: int, stop: int, size: int, *, angles: bool = False,
                rule: str = "legendre", end: str = "a") -> Iterator[tuple[FloatArray, ...]]:
    """Elements start <= i < stop of the n-point rule on [-1, 1], `size` at a time:
    (x, w), or (x, w, theta) with angles=True, as views of arrays that every slice
    overwrites, so memory stays at one slice whatever stop - start is.

    The faithful evaluation of the rule family `rule` (Gauss–Radau with the end `end` fixed).
    The first slice's arrays are made by the slice function, which refuses with
    MemoryError arrays that cannot fit before it allocates them; later slices reuse them.
    """
    slice_function = SLICE_FUNCTIONS[rule]
    if rule == "radau":
        slice_function = functools.partial(slice_function, end=end)
    buffers: tuple[FloatArray, ...] = ()
    for first in range(start, stop, size):
        last = min(stop, first + size)
        if buffers:
            views = [buffer[: last - first] for buffer in buffers]
            yield slice_function(n, first, last, x=views[0], w=views[1], theta=views[2] if angles else None)
        else:
            buffers = slice_function(n, first, last, angles=angles)
            yield buffers
