"""Integration in chunks of bounded memory: the integrand's values, their sums, integrate."""

from __future__ import annotations

import math
import numbers
import reprlib
from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

from kavlor._arguments import (
    Flag,
    FloatArray,
    check_chunk,
    check_end_for_rule,
    check_flag,
    check_integrand,
    check_interval,
    check_rule,
    check_rule_order,
)
from kavlor._exact_sum import ExactSum
from kavlor._native import require_memory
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


def add_integrand_sums(
    f: Callable[..., Any],
    args: tuple[Any, ...],
    n: int,
    start: int,
    stop: int,
    chunk: int,
    a: float,
    b: float,
    real: ExactSum,
    imaginary: ExactSum,
    after_each: Callable[[], Any] = lambda: None,
    rule: str = "legendre",
    end: str = "a",
) -> bool:
    """Adds the sum of w_i f(x_i, *args) over each chunk of the elements start <= i < stop of
    the rule (Gauss–Radau with the end `end` a node) on [-1, 1] mapped to [a, b], without
    the factor (b - a) / 2 on the weights, to `real` and `imaginary`, calling after_each
    after each chunk; True when f returned complex values for some chunk. MemoryError,
    before anything is allocated, when the arrays of a chunk cannot be held at once."""
    size = min(chunk, stop - start)
    peak = INTEGRATION_ARRAYS * size * np.dtype(np.float64).itemsize
    try:
        require_memory(peak)
    except MemoryError as error:
        raise MemoryError(
            f"a chunk of {size} nodes holds {peak:,} bytes at once (x, w, f(x) and w f(x)); {error}"
        ) from None
    complex_values = False
    for x, w in rule_slices(n, start, stop, chunk, rule=rule, end=end):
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
) -> float | complex:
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
        at a and b too) or `gauss_radau` (f evaluated at a, or at b with end="b").
    end : {"a", "b"}, optional
        With rule="radau": the end that is a node, a (the default) or b.

    Returns
    -------
    float or complex
        The approximation: a complex when f returned complex values for some chunk.

    Raises
    ------
    TypeError
        If f is not callable, args not a tuple, n or chunk not an integer, a, b not real
        numbers, progress not True or False, rule or end not a string, or f does not take and
        return arrays of numbers (``math.exp`` does not: use ``np.exp``).
    ValueError
        If n, a, b, chunk, rule or end is out of range (the message names it, its value and
        the range), end="b" comes with a rule other than "radau", or f returns the wrong
        number of values.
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
    """
    args = check_integrand(f, args)
    rule = check_rule(rule)
    end = check_end_for_rule(end, rule)
    n = check_rule_order(n, rule)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    progress = check_flag(progress, "progress")
    real, imaginary = ExactSum(), ExactSum()
    if not progress:
        complex_values = add_integrand_sums(f, args, n, 0, n, chunk, a, b, real, imaginary, rule=rule, end=end)
        return integral_value(real, imaginary, complex_values, a, b)
    try:
        from tqdm import tqdm
    except ImportError as error:
        raise ImportError("progress=True needs tqdm: pip install 'kavlor[progress]'") from error
    with tqdm(total=-(-n // chunk), unit="chunk", desc="kavlor.integrate") as bar:
        complex_values = add_integrand_sums(f, args, n, 0, n, chunk, a, b, real, imaginary, bar.update, rule, end)
    return integral_value(real, imaginary, complex_values, a, b)
