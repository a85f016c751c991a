"""Rules on any interval, and integration in chunks of bounded memory."""

from __future__ import annotations

import functools
import math
import numbers
import operator
import reprlib
from collections.abc import Callable, Iterable, Iterator
from typing import Any, Literal, SupportsFloat, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

from kavlor._native import (
    barycentric_slice,
    gauss_legendre_angles_slice,
    gauss_legendre_slice,
    gauss_lobatto_slice,
    gauss_radau_slice,
    require_memory,
)

LARGEST_ORDER = 4294967295
DEFAULT_CHUNK = 1 << 20

FloatArray = npt.NDArray[np.float64]
# A yes-or-no argument: Python's bool, or NumPy's.
Flag = bool | np.bool_


def shown(name: str, value: Any) -> str:
    """`name=repr(value)`, or a description where repr refuses (ints of more than 4300 digits)."""
    try:
        return f"{name}={value!r}"
    except ValueError:
        return f"an integer of {int(value).bit_length()} bits"


def check_integer(value: Any, name: str, low: int, high: float, range_text: str) -> int:
    """value as an int in low..high: TypeError unless it is an integer (an int, or anything
    with __index__, as kavlor._native takes it), ValueError naming the argument, its value
    and the range otherwise, in the words of kavlor._native."""
    try:
        integer = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer; got {type(value).__name__}") from None
    if not low <= integer <= high:
        raise ValueError(f"{name} must satisfy {range_text}; got {shown(name, integer)}")
    return integer


def check_order(n: Any) -> int:
    """n as an int in 1..LARGEST_ORDER: TypeError for a non-integer, ValueError out of range."""
    return check_integer(n, "n", 1, LARGEST_ORDER, f"1 ≤ n ≤ {LARGEST_ORDER}")


def check_interval(a: Any, b: Any) -> tuple[float, float]:
    """The interval ends as finite floats: TypeError unless each is a real number (bool is
    not), ValueError naming the end when it is not finite as a double."""
    ends = []
    for name, value in (("a", a), ("b", b)):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{name} must be a real number; got {type(value).__name__}")
        try:
            end = float(value)
        except OverflowError:  # an int or Fraction beyond the largest double, such as 10**400
            end = math.nan
        if not math.isfinite(end):
            raise ValueError(f"{name} must be a finite real number; got {shown(name, value)}")
        ends.append(end)
    return ends[0], ends[1]


def check_chunk(chunk: Any) -> int:
    """chunk as a positive int: TypeError for a non-integer, ValueError below 1. A chunk
    beyond the order is cut to the order."""
    return check_integer(chunk, "chunk", 1, math.inf, "chunk ≥ 1")


def check_rule_order(n: Any, rule: str) -> int:
    """n as an int in the rule's range: 2..LARGEST_ORDER for Gauss–Lobatto, else 1..LARGEST_ORDER."""
    if rule == "lobatto":
        return check_integer(n, "n", 2, LARGEST_ORDER, f"2 ≤ n ≤ {LARGEST_ORDER}")
    return check_order(n)


def check_flag(value: Any, name: str) -> bool:
    """A yes-or-no argument as a bool: True or False, or NumPy's np.True_ or np.False_;
    TypeError for anything else, whose truth is no answer (the string "no" is true)."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False; got {type(value).__name__}")


def check_choice(value: Any, name: str, choices: tuple[str, ...]) -> str:
    """A string argument that names one of `choices`: TypeError unless it is a str,
    ValueError naming it and the choices otherwise, in the words of kavlor._native."""
    words = " or ".join(", ".join(repr(choice) for choice in choices).rsplit(", ", 1))
    if not isinstance(value, str):
        raise TypeError(f"{name} must be {words}; got {type(value).__name__}")
    if value not in choices:
        raise ValueError(f"{name} must be {words}; got {shown(name, str(value))}")
    return str(value)


def check_end(end: Any) -> str:
    """The fixed end of a Gauss–Radau rule, "a" or "b"."""
    return check_choice(end, "end", ("a", "b"))


RULES = ("legendre", "lobatto", "radau")


def check_rule(rule: Any) -> str:
    """rule as one of RULES."""
    return check_choice(rule, "rule", RULES)


def check_integrand(f: Any, args: Any) -> tuple[Any, ...]:
    """The extra arguments of the integrand f(x, *args) as a tuple, once f is seen to be
    callable: TypeError otherwise, and when args is not a tuple (SciPy's fixed_quad takes
    only tuples; a list would be unpacked, a single number not)."""
    if not callable(f):
        raise TypeError(f"f must be callable; got {type(f).__name__}")
    if not isinstance(args, tuple):
        raise TypeError(f"args must be a tuple of extra arguments of f; got {type(args).__name__}")
    return args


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


# Every finite double is a whole number of units of 2**-1074, the least subnormal.
UNIT_EXPONENT = 1074
# Arrays f(x) and w * f(x) beside the chunk's x and w: what integrate holds at once.
INTEGRATION_ARRAYS = 4


class ExactSum:
    """A sum of doubles rounded once, at the end, as IEEE arithmetic defines the sum: nan
    when a term is nan or the terms hold both inf and -inf; else inf or -inf when a term
    is one; else the exact sum of the terms rounded to the nearest double, which is what
    math.fsum gives, and inf or -inf beyond the largest double, where fsum raises.

    The finite terms are carried in a Python int of units of 2**-1074, which no sum of
    doubles can overflow, so that sums of parts of the terms merge into the sum of all
    of them whatever the parts: a chunk whose pairwise sum overflowed, or the runs of
    chunks that Dask workers sum, give the same result as one sum of every term."""

    def __init__(self, terms: Iterable[float] = ()) -> None:
        self.units = 0
        self.nan = self.inf = self.minus_inf = False
        # The sum when the exact sum is zero: -0.0 when every term is -0.0, as in IEEE
        # addition; None before any term.
        self.zero: float | None = None
        for term in terms:
            self.add(term)

    def add(self, term: float) -> None:
        if math.isfinite(term):
            numerator, denominator = term.as_integer_ratio()  # denominator: a power of two up to 2**1074
            self.units += numerator << (UNIT_EXPONENT + 1 - denominator.bit_length())
            self.see_zero(math.copysign(0.0, term) if term == 0.0 else 0.0)
        elif math.isnan(term):
            self.nan = True
        elif term > 0:
            self.inf = True
        else:
            self.minus_inf = True

    def see_zero(self, zero: float) -> None:
        self.zero = zero if self.zero is None else self.zero + zero

    def add_array(self, terms: FloatArray) -> None:
        """Adds every element of a float64 array exactly, in time linear in its length but
        some hundred times that of np.sum: for a chunk whose pairwise sum is not finite."""
        finite = np.isfinite(terms)
        if not finite.all():
            self.nan |= bool(np.isnan(terms).any())
            self.inf |= bool(np.isposinf(terms).any())
            self.minus_inf |= bool(np.isneginf(terms).any())
            terms = terms[finite]
        if terms.size == 0:
            return
        # term = m 2**e with 1/2 <= |m| < 1, so M = m 2**53 is an integer and the term is
        # M units shifted left by e + 1021 (right, with only zeros lost, for subnormals).
        mantissas, exponents = np.frexp(terms)
        integers = np.ldexp(mantissas, 53).astype(np.int64)
        order = np.argsort(exponents, kind="stable")
        exponents, integers = exponents[order], integers[order]
        starts = np.flatnonzero(np.diff(exponents, prepend=exponents[0] - 1))
        # The int64 sums of each exponent's integers, split in high and low parts of
        # below 2**27 each, cannot overflow for fewer than 2**36 terms.
        high = np.add.reduceat(integers >> 27, starts)
        low = np.add.reduceat(integers & ((1 << 27) - 1), starts)
        for exponent, h, l in zip(exponents[starts].tolist(), high.tolist(), low.tolist()):
            shift = exponent + UNIT_EXPONENT - 53
            total = (h << 27) + l
            self.units += total << shift if shift >= 0 else total >> -shift
        self.see_zero(-0.0 if bool(np.all(np.signbit(terms) & (terms == 0))) else 0.0)

    def merge(self, other: ExactSum) -> None:
        """Adds the terms that `other` has summed."""
        self.units += other.units
        self.nan |= other.nan
        self.inf |= other.inf
        self.minus_inf |= other.minus_inf
        if other.zero is not None:
            self.see_zero(other.zero)

    def __float__(self) -> float:
        if self.nan or (self.inf and self.minus_inf):
            return math.nan
        if self.inf or self.minus_inf:
            return math.inf if self.inf else -math.inf
        if self.units == 0:
            return 0.0 if self.zero is None else self.zero
        try:
            # The quotient of two ints is correctly rounded, and raises where it rounds to inf.
            return self.units / (1 << UNIT_EXPONENT)
        except OverflowError:
            return math.inf if self.units > 0 else -math.inf


def described(value: Any) -> str:
    """What a value is, briefly, for a message: its type and a short repr, or an array's
    dtype and shape."""
    if isinstance(value, np.ndarray):
        return f"an array of dtype {value.dtype} and shape {value.shape}"
    return f"{type(value).__name__} {reprlib.repr(value)}"


def integrand_values(f: Callable[..., Any], x: FloatArray, args: tuple[Any, ...] = ()
                     ) -> npt.NDArray[np.float64 | np.complex128]:
    """f(x, *args) as float64 values, or complex128 for a complex f, one per node."""
    try:
        result = f(x, *args)
    except TypeError as error:
        called = f"called with a float64 array of shape {x.shape}" + (f" and args={reprlib.repr(args)}" if args else "")
        raise TypeError(f"f must take and return arrays: {called}, it "
                        f"raised TypeError: {error}. A function of one number, such as math.exp, needs its "
                        "NumPy counterpart (np.exp) or np.vectorize.") from error
    values = np.asarray(result)
    try:
        # NumPy would read None as nan, and strings as the numbers they spell, in arrays
        # of objects too; there every element must be a number (Fraction, mpmath's mpf...).
        if result is None or values.dtype.kind not in "biufcO":
            raise TypeError(f"dtype {values.dtype}")
        if values.dtype.kind == "O" and not all(isinstance(value, numbers.Number) for value in values.flat):
            raise TypeError("an element that is not a number")
        values = values.astype(np.complex128 if np.iscomplexobj(values) else np.float64, copy=False)
    except (TypeError, ValueError) as error:
        raise TypeError(f"f must return an array of real or complex numbers; it returned {described(result)}"
                        ) from error
    if values.shape != x.shape:
        raise ValueError(f"f must return one value per node, an array of shape {x.shape}; it returned "
                         f"{described(result)}")
    return values


def add_products(total: ExactSum, w: FloatArray, values: FloatArray) -> None:
    """Adds the sum of w * values to total: pairwise, as NumPy sums a contiguous array,
    with an error growing like log(m), not m; exactly where that sum is not finite,
    since it can overflow where the exact sum does not, and inf - inf or a nan must give
    what IEEE arithmetic gives for the whole sum, whatever the chunks."""
    # Overflow and inf - inf are answered below, as IEEE arithmetic answers them: not warned of.
    with np.errstate(over="ignore", invalid="ignore"):
        terms = w * values
        chunk_sum = float(np.sum(terms))
    if math.isfinite(chunk_sum):
        total.add(chunk_sum)
    else:
        total.add_array(terms)


def add_integrand_sums(f: Callable[..., Any], args: tuple[Any, ...], n: int, start: int, stop: int, chunk: int,
                       a: float, b: float, real: ExactSum, imaginary: ExactSum,
                       after_each: Callable[[], Any] = lambda: None, rule: str = "legendre") -> bool:
    """Adds the sum of w_i f(x_i, *args) over each chunk of the elements start <= i < stop of
    the rule on [-1, 1] mapped to [a, b], without the factor (b - a) / 2 on the weights,
    to `real` and `imaginary`, calling after_each after each chunk; True when f returned
    complex values for some chunk. MemoryError, before anything is allocated, when the
    arrays of a chunk cannot be held at once."""
    size = min(chunk, stop - start)
    peak = INTEGRATION_ARRAYS * size * np.dtype(np.float64).itemsize
    try:
        require_memory(peak)
    except MemoryError as error:
        raise MemoryError(f"a chunk of {size} nodes holds {peak:,} bytes at once (x, w, f(x) and w f(x)); "
                          f"{error}") from None
    complex_values = False
    for x, w in rule_slices(n, start, stop, chunk, rule=rule):
        map_nodes(x, a, b)
        values = integrand_values(f, x, args)
        # The parts are summed apart; w * complex would multiply by w + 0j, and 0 * inf is nan.
        add_products(real, w, values.real)
        if np.iscomplexobj(values):
            complex_values = True
            add_products(imaginary, w, values.imag)
        after_each()
    return complex_values


def integral_value(real: ExactSum, imaginary: ExactSum, complex_values: bool, a: float, b: float) -> float | complex:
    half = half_length_and_midpoint(a, b)[0]
    if complex_values:
        return complex(float(real) * half, float(imaginary) * half)
    return float(real) * half


def integrate(f: Callable[..., Any], a: float, b: float, n: int, *, args: tuple[Any, ...] = (),
              chunk: int = DEFAULT_CHUNK, progress: Flag = False, rule: str = "legendre") -> float | complex:
    """The n-point Gauss–Legendre (or Lobatto, or Radau) approximation of the integral of f from a to b.

    The sum of ``w_i f(x_i)`` over the rule of `gauss_legendre` (the faithful
    evaluation), made and summed chunk by chunk, so that memory stays at one chunk
    whatever n is, up to 4294967295. Each chunk is summed pairwise, and the chunk sums
    are added exactly and rounded once, the real and imaginary parts each.

    Where values overflow or are inf or nan, the result is what IEEE arithmetic gives
    for the whole sum (inf, -inf or nan), the same for every chunk: a chunk whose
    pairwise sum is not finite is summed exactly instead.

    A chunk holds four float64 arrays of its length at once: x, w, f(x) and w f(x), 32
    bytes a node (a complex f, or one that makes temporaries, holds more). A chunk whose
    four arrays do not fit in the memory this process can get (the machine's or its
    cgroup's) raises MemoryError before anything is allocated.

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns an array of as many
        values, real or complex. The array it receives is reused for the next chunk:
        copy it if f keeps it.
    a, b : float
        The interval. For a > b the result is the integral from a to b, the negative
        of the integral from b to a.
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    args : tuple, optional
        Extra arguments of f, as in SciPy's ``fixed_quad`` and ``quad``.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    progress : bool, optional
        Show a tqdm progress bar of the chunks (needs ``kavlor[progress]``).
    rule : {"legendre", "lobatto", "radau"}, optional
        The rule: `gauss_legendre` (the default), `gauss_lobatto` (n ≥ 2, f evaluated
        at a and b too) or `gauss_radau` (f evaluated at a).

    Returns
    -------
    float or complex
        The approximation: a complex when f returned complex values for some chunk.

    Raises
    ------
    TypeError
        If f is not callable, args not a tuple, n or chunk not an integer, a, b not real
        numbers, progress not True or False, rule not a string, or f does not take and
        return arrays of numbers (``math.exp`` does not: use ``np.exp``).
    ValueError
        If n, a, b, chunk or rule is out of range (the message names it, its value and
        the range), or f returns the wrong number of values.
    MemoryError
        If one chunk cannot fit in the memory the process can get; raised before f is
        first called.
    ImportError
        If progress=True and tqdm is not installed.

    Examples
    --------
    >>> import math
    >>> import numpy as np
    >>> import kavlor
    >>> kavlor.integrate(np.exp, 0.0, 1.0, 20), math.e - 1
    (1.7182818284590455, 1.718281828459045)
    >>> kavlor.integrate(lambda x: np.exp(1j * x), 0.0, math.pi, 30)  # 2i exactly
    (9.809630150649277e-17+2j)
    >>> kavlor.integrate(lambda x: x**4, 0.0, 1.0, 3, rule="radau")  # exact to degree 2n - 2
    0.2
    >>> kavlor.integrate(lambda x, k: np.cos(k * x), 0.0, math.pi / 2, 20, args=(3.0,))  # sin(3 pi/2) / 3
    -0.3333333333333333
    """
    args = check_integrand(f, args)
    rule = check_rule(rule)
    n = check_rule_order(n, rule)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    progress = check_flag(progress, "progress")
    real, imaginary = ExactSum(), ExactSum()
    if not progress:
        complex_values = add_integrand_sums(f, args, n, 0, n, chunk, a, b, real, imaginary, rule=rule)
        return integral_value(real, imaginary, complex_values, a, b)
    try:
        from tqdm import tqdm
    except ImportError as error:
        raise ImportError("progress=True needs tqdm: pip install 'kavlor[progress]'") from error
    with tqdm(total=-(-n // chunk), unit="chunk", desc="kavlor.integrate") as bar:
        complex_values = add_integrand_sums(f, args, n, 0, n, chunk, a, b, real, imaginary, bar.update, rule)
    return integral_value(real, imaginary, complex_values, a, b)
