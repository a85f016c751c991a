"""Integration in chunks of bounded memory: the integrand's values, their sums, integrate."""

from __future__ import annotations

import math
import numbers
import reprlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import Any, Literal, Protocol, cast

import numpy as np
import numpy.typing as npt

from kavlor._arguments import (
    Flag,
    FloatArray,
    check_chunk,
    check_end_for_rule,
    check_flag,
    check_for_rule,
    check_infinite_interval,
    check_integrand,
    check_interval,
    check_order,
    check_real,
    check_rule,
    check_rule_order,
)
from kavlor._exact_sum import ExactSum
from kavlor._native import (
    gauss_hermite_range,
    gauss_hermite_slice,
    gauss_laguerre_range,
    gauss_laguerre_slice,
    require_memory,
)
from kavlor._rules import half_length_and_midpoint, map_nodes, rule_slices

DEFAULT_CHUNK = 1 << 20
# Arrays f(x) and w * f(x) beside the chunk's x and w: what integrate holds at once.
INTEGRATION_ARRAYS = 4


def described(value: Any) -> str:
    """What a value is, briefly, for a message: its type and a short repr, or an array's
    dtype and shape."""
    if isinstance(value, np.ndarray):
        return f"an array of dtype {value.dtype} and shape {value.shape}"
    return f"{type(value).__name__} {reprlib.repr(value)}"


def integrand_values(
    f: Callable[..., Any], x: FloatArray, args: tuple[Any, ...] = ()
) -> npt.NDArray[np.float64 | np.complex128]:
    """f(x, *args) as float64 values, or complex128 for a complex f, one per node."""
    try:
        result = f(x, *args)
    except TypeError as error:
        called = f"called with a float64 array of shape {x.shape}" + (f" and args={reprlib.repr(args)}" if args else "")
        raise TypeError(
            f"f must take and return arrays: {called}, it "
            f"raised TypeError: {error}. A function of one number, such as math.exp, needs its "
            "NumPy counterpart (np.exp) or np.vectorize."
        ) from error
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
        raise TypeError(
            f"f must return an array of real or complex numbers; it returned {described(result)}"
        ) from error
    if values.shape != x.shape:
        raise ValueError(
            f"f must return one value per node, an array of shape {x.shape}; it returned {described(result)}"
        )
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


Slices = Iterator[tuple[FloatArray, FloatArray]]
Weights = Literal["plain", "scaled", "log"]


class Quadrature(Protocol):
    """What integrate sums over: the elements of a rule that count, their nodes mapped where f
    is evaluated with their weights, chunk by chunk, and the factor of the whole sum. Each
    element is computed the same way whatever the chunks, so that every split gives the same
    chunk sums' elements."""

    def elements(self, n: int) -> range: ...
    def slices(self, n: int, start: int, stop: int, chunk: int) -> Slices: ...
    @property
    def factor(self) -> float: ...


@dataclass(frozen=True)
class FiniteRule:
    """A rule of the families on [-1, 1] (Gauss–Radau with the end `end` a node) mapped to
    [a, b]; the weights' factor (b - a) / 2 is the sum's."""

    rule: str
    end: str
    a: float
    b: float

    def elements(self, n: int) -> range:
        return range(n)

    def slices(self, n: int, start: int, stop: int, chunk: int) -> Slices:
        for x, w in rule_slices(n, start, stop, chunk, rule=self.rule, end=self.end):
            map_nodes(x, self.a, self.b)
            yield x, w

    @property
    def factor(self) -> float:
        return half_length_and_midpoint(self.a, self.b)[0]


def infinite_slices(
    rule: str, alpha: float, probabilists: bool, weights: str, n: int, start: int, stop: int, chunk: int
) -> Slices:
    """Elements start <= i < stop of the Gauss–Hermite or Gauss–Laguerre rule, `chunk` at a
    time, as views of two arrays that every chunk overwrites."""
    x = w = np.empty(0)
    for first in range(start, stop, chunk):
        last = min(stop, first + chunk)
        if first == start:
            x, w = np.empty(last - first), np.empty(last - first)
        form = cast(Weights, weights)
        if rule == "hermite":
            yield gauss_hermite_slice(
                n, first, last, probabilists=probabilists, weights=form, x=x[: last - first], w=w[: last - first]
            )
        else:
            yield gauss_laguerre_slice(n, first, last, alpha, weights=form, x=x[: last - first], w=w[: last - first])


@dataclass(frozen=True)
class InfiniteRule:
    """A Gauss–Hermite or Gauss–Laguerre rule, its nodes t moved to x = origin + direction t,
    with its plain weights (weighted: f is multiplied by the weight function) or its scaled
    ones (f is the whole integrand); the sum is multiplied by sign. With plain weights only
    the run of weights that are not 0 is summed: f is not called at nodes that add nothing."""

    rule: str
    alpha: float
    probabilists: bool
    weighted: bool
    origin: float
    direction: float
    sign: float

    def elements(self, n: int) -> range:
        if not self.weighted:
            return range(n)
        if self.rule == "hermite":
            return gauss_hermite_range(n, probabilists=self.probabilists)
        return gauss_laguerre_range(n, self.alpha)

    def slices(self, n: int, start: int, stop: int, chunk: int) -> Slices:
        weights = "plain" if self.weighted else "scaled"
        for x, w in infinite_slices(self.rule, self.alpha, self.probabilists, weights, n, start, stop, chunk):
            # One rounding each: the direction is 1 or -1.
            x *= self.direction
            x += self.origin
            yield x, w

    @property
    def factor(self) -> float:
        return self.sign


def add_integrand_sums(
    f: Callable[..., Any],
    args: tuple[Any, ...],
    quadrature: Quadrature,
    n: int,
    start: int,
    stop: int,
    chunk: int,
    real: ExactSum,
    imaginary: ExactSum,
    after_each: Callable[[], Any] = lambda: None,
) -> bool:
    """Adds the sum of w_i f(x_i, *args) over each chunk of the elements start <= i < stop of
    the n-point rule of `quadrature`, without its factor, to `real` and `imaginary`, calling
    after_each after each chunk; True when f returned complex values for some chunk.
    MemoryError, before anything is allocated, when the arrays of a chunk cannot be held at
    once."""
    size = min(chunk, stop - start)
    peak = INTEGRATION_ARRAYS * size * np.dtype(np.float64).itemsize
    try:
        require_memory(peak)
    except MemoryError as error:
        raise MemoryError(
            f"a chunk of {size} nodes holds {peak:,} bytes at once (x, w, f(x) and w f(x)); {error}"
        ) from None
    complex_values = False
    for x, w in quadrature.slices(n, start, stop, chunk):
        values = integrand_values(f, x, args)
        # The parts are summed apart; w * complex would multiply by w + 0j, and 0 * inf is nan.
        add_products(real, w, values.real)
        if np.iscomplexobj(values):
            complex_values = True
            add_products(imaginary, w, values.imag)
        after_each()
    return complex_values


def integral_value(real: ExactSum, imaginary: ExactSum, complex_values: bool, factor: float) -> float | complex:
    if complex_values:
        return complex(float(real) * factor, float(imaginary) * factor)
    return float(real) * factor


def checked_quadrature(
    rule: Any, end: Any, n: Any, a: Any, b: Any, alpha: Any, probabilists: Any, weighted: Any
) -> tuple[Quadrature, int]:
    """The rule of integrate's arguments and its order, every argument checked in the order
    of the signature's: TypeError or ValueError naming the argument, its value and the range."""
    rule = check_rule(rule, infinite=True)
    end = check_end_for_rule(end, rule)
    alpha = check_real(alpha, "alpha", -1.0)
    check_for_rule(alpha, 0.0, "alpha", rule, "laguerre")
    probabilists = check_flag(probabilists, "probabilists")
    check_for_rule(probabilists, False, "probabilists", rule, "hermite")
    weighted = check_flag(weighted, "weighted")
    if rule in ("hermite", "laguerre"):
        n = check_order(n)
    else:
        n = check_rule_order(n, rule)
        a, b = check_interval(a, b)
        return FiniteRule(rule, end, a, b), n
    origin, direction, sign = check_infinite_interval(a, b, rule)
    return InfiniteRule(rule, alpha, probabilists, weighted, origin, direction, sign), n


def integral(
    f: Callable[..., Any],
    quadrature: Quadrature,
    n: int,
    args: tuple[Any, ...],
    chunk: int,
    progress: bool,
    description: str = "kavlor.integrate",
) -> float | complex:
    """The sum of w_i f(x_i, *args) over the elements of `quadrature` that count, chunk by
    chunk, times its factor: the chunk sums added exactly and rounded once."""
    elements = quadrature.elements(n)
    real, imaginary = ExactSum(), ExactSum()
    if not progress:
        complex_values = add_integrand_sums(
            f, args, quadrature, n, elements.start, elements.stop, chunk, real, imaginary
        )
        return integral_value(real, imaginary, complex_values, quadrature.factor)
    try:
        from tqdm import tqdm
    except ImportError as error:
        raise ImportError("progress=True needs tqdm: pip install 'kavlor[progress]'") from error
    with tqdm(total=-(-len(elements) // chunk), unit="chunk", desc=description) as bar:
        complex_values = add_integrand_sums(
            f, args, quadrature, n, elements.start, elements.stop, chunk, real, imaginary, bar.update
        )
    return integral_value(real, imaginary, complex_values, quadrature.factor)


def integrate(
    f: Callable[..., Any],
    a: float,
    b: float,
    n: int,
    *,
    args: tuple[Any, ...] = (),
    chunk: int = DEFAULT_CHUNK,
    progress: Flag = False,
    rule: str = "legendre",
    end: str = "a",
    alpha: float = 0.0,
    probabilists: Flag = False,
    weighted: Flag = True,
) -> float | complex:
    """The n-point Gauss–Legendre (or Lobatto, Radau, Hermite, Laguerre) approximation of the integral of f from a to b.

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

    On infinite intervals, rule="hermite" integrates over (-inf, inf) and
    rule="laguerre" over [a, inf) for a finite a (nodes x = a + t of `gauss_laguerre`)
    or over (-inf, b] for a finite b (x = b - t, the rule mirrored). With weighted=True
    (the default), f is the integrand *without* the weight function: the result
    approximates the integral of W(x) f(x), W(x) = e^(-x²) (e^(-x²/2) with
    probabilists=True) or ``|x - c|^alpha e^(-|x - c|)`` with c the finite end, from
    the plain weights; only the nodes whose weight is not 0 are used (f is not called
    where the weight underflows; `gauss_hermite_range`). With weighted=False, f is the
    whole integrand: the scaled weights w / W(x) are used at every node, for integrands
    that decay like the weight function (or faster than any power, for large n).

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns an array of as many
        values, real or complex. The array it receives is reused for the next chunk:
        copy it if f keeps it.
    a, b : float
        The interval. For a > b the result is the integral from a to b, the negative
        of the integral from b to a. Finite, except with rule="hermite" (-inf and inf)
        and rule="laguerre" (one of them infinite).
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295 (2 ≤ n for rule="lobatto").
    args : tuple, optional
        Extra arguments of f, as in SciPy's ``fixed_quad`` and ``quad``.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    progress : bool, optional
        Show a tqdm progress bar of the chunks (needs ``kavlor[progress]``).
    rule : {"legendre", "lobatto", "radau", "hermite", "laguerre"}, optional
        The rule: `gauss_legendre` (the default), `gauss_lobatto` (n ≥ 2, f evaluated
        at a and b too), `gauss_radau` (f evaluated at a, or at b with end="b"),
        `gauss_hermite` or `gauss_laguerre`.
    end : {"a", "b"}, optional
        With rule="radau": the end that is a node, a (the default) or b.
    alpha : float, optional
        With rule="laguerre": the exponent of the weight function, -1 < alpha < inf;
        0 by default.
    probabilists : bool, optional
        With rule="hermite": the weight function e^(-x²/2) instead of e^(-x²).
    weighted : bool, optional
        Whether f is multiplied by the weight function of rule="hermite" or
        "laguerre" (True, the default) or is the whole integrand (False). The other
        rules' weight function is 1: for them both are the same.

    Returns
    -------
    float or complex
        The approximation: a complex when f returned complex values for some chunk.

    Raises
    ------
    TypeError
        If f is not callable, args not a tuple, n or chunk not an integer, a, b or alpha
        not real numbers, progress, probabilists or weighted not True or False, rule or
        end not a string, or f does not take and return arrays of numbers (``math.exp``
        does not: use ``np.exp``).
    ValueError
        If n, a, b, alpha, chunk, rule or end is out of range (the message names it, its
        value and the range), end="b" comes with a rule other than "radau", alpha with
        one other than "laguerre", probabilists=True with one other than "hermite", or f
        returns the wrong number of values.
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
    >>> kavlor.integrate(lambda x: x**4, 0.0, 1.0, 3, rule="radau", end="b")  # exact to degree 2n - 2
    0.2
    >>> kavlor.integrate(lambda x, k: np.cos(k * x), 0.0, math.pi / 2, 20, args=(3.0,))  # sin(3 pi/2) / 3
    -0.3333333333333333
    >>> kavlor.integrate(np.square, -math.inf, math.inf, 10, rule="hermite"), math.sqrt(math.pi) / 2
    (0.8862269254527578, 0.8862269254527579)
    >>> kavlor.integrate(np.square, 0.0, math.inf, 10, rule="laguerre", alpha=0.5), math.gamma(3.5)
    (3.3233509704478426, 3.323350970447842)
    >>> sech = lambda x: 1 / np.cosh(x)  # the whole integrand: its integral over R is pi
    >>> kavlor.integrate(sech, -math.inf, math.inf, 2000, rule="hermite", weighted=False)
    3.141592653589793
    """
    args = check_integrand(f, args)
    quadrature, n = checked_quadrature(rule, end, n, a, b, alpha, probabilists, weighted)
    chunk = check_chunk(chunk)
    progress = check_flag(progress, "progress")
    return integral(f, quadrature, n, args, chunk, progress)
