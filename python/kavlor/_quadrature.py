"""Rules on any interval, and integration in chunks of bounded memory."""

from __future__ import annotations

import math
import numbers
import reprlib
from collections.abc import Callable, Iterable, Iterator
from typing import Any

import numpy as np
import numpy.typing as npt

from kavlor._native import gauss_legendre_angles_slice, gauss_legendre_slice, require_memory

LARGEST_ORDER = 4294967295
DEFAULT_CHUNK = 1 << 20

FloatArray = npt.NDArray[np.float64]


def shown(value: Any) -> str:
    """repr(value), or a description where repr refuses (ints of more than 4300 digits)."""
    try:
        return repr(value)
    except ValueError:
        return f"an integer of {int(value).bit_length()} bits"


def check_order(n: Any) -> int:
    """n as an int in 1..LARGEST_ORDER, or ValueError."""
    if isinstance(n, bool) or not isinstance(n, numbers.Integral) or not 1 <= int(n) <= LARGEST_ORDER:
        raise ValueError(f"n must be an integer with 1 ≤ n ≤ {LARGEST_ORDER}; got {shown(n)}")
    return int(n)


def check_interval(a: Any, b: Any) -> tuple[float, float]:
    """The interval ends as finite floats, or ValueError."""
    ends = []
    for name, value in (("a", a), ("b", b)):
        end = math.nan
        if not isinstance(value, bool) and isinstance(value, numbers.Real):
            try:
                end = float(value)
            except OverflowError:  # an int or Fraction beyond the largest double, such as 10**400
                pass
        if not math.isfinite(end):
            raise ValueError(f"{name} must be a finite real number; got {shown(value)}")
        ends.append(end)
    return ends[0], ends[1]


def check_chunk(chunk: Any) -> int:
    if isinstance(chunk, bool) or not isinstance(chunk, numbers.Integral) or chunk < 1:
        raise ValueError(f"chunk must be a positive integer; got {shown(chunk)}")
    return int(chunk)


def half_length_and_midpoint(a: float, b: float) -> tuple[float, float]:
    # Halving first cannot overflow, and [-1, 1] maps to itself exactly.
    return b / 2 - a / 2, a / 2 + b / 2


def map_nodes(x: FloatArray, a: float, b: float) -> None:
    """Maps nodes on [-1, 1] to [a, b] in place."""
    half, mid = half_length_and_midpoint(a, b)
    x *= half
    x += mid


def map_to_interval(x: FloatArray, w: FloatArray, a: float, b: float) -> None:
    """Maps a rule on [-1, 1] to [a, b] in place; a > b gives negative weights."""
    map_nodes(x, a, b)
    w *= half_length_and_midpoint(a, b)[0]


def gauss_legendre(n: int, a: float = -1.0, b: float = 1.0, *, angles: bool = False) -> tuple[FloatArray, FloatArray]:
    """The n-point Gauss–Legendre rule on [a, b]: nodes in increasing order and weights.

    By the faithful evaluation (gauss_legendre_slice): on [-1, 1] x, w and theta each lie
    within a little over half an ulp of the exact values, mirrored nodes are exactly -x, and
    the middle node of an odd order is exactly 0. With angles=True, returns the node angles theta (x = cos theta on [-1, 1], in
    decreasing order) with the weights scaled to [a, b]. The angles keep full
    relative accuracy where x rounds to +-1, as it does near the ends of huge rules.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    if angles:
        # Only what is returned is made: the nodes are not.
        theta, w = gauss_legendre_angles_slice(n, 0, n)
        w *= half_length_and_midpoint(a, b)[0]
        return theta, w
    x, w = gauss_legendre_slice(n, 0, n)
    map_to_interval(x, w, a, b)
    return x, w


def rule_slices(n: int, start: int, stop: int, size: int, *,
                angles: bool = False) -> Iterator[tuple[FloatArray, ...]]:
    """Elements start <= i < stop of the n-point rule on [-1, 1], `size` at a time:
    (x, w), or (x, w, theta) with angles=True, as views of arrays that every slice
    overwrites, so memory stays at one slice whatever stop - start is.

    The faithful evaluation, as in gauss_legendre. The first slice's arrays are made by
    gauss_legendre_slice, which refuses with
    MemoryError arrays that cannot fit before it allocates them; later slices reuse them.
    """
    buffers: tuple[FloatArray, ...] = ()
    for first in range(start, stop, size):
        last = min(stop, first + size)
        if buffers:
            views = [buffer[: last - first] for buffer in buffers]
            yield gauss_legendre_slice(n, first, last, x=views[0], w=views[1],
                                       theta=views[2] if angles else None)
        else:
            buffers = gauss_legendre_slice(n, first, last, angles=angles)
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


def integrand_values(f: Callable[[FloatArray], Any], x: FloatArray) -> npt.NDArray[np.float64 | np.complex128]:
    """f(x) as float64 values, or complex128 for a complex f, one per node."""
    try:
        result = f(x)
    except TypeError as error:
        raise TypeError(f"f must take and return arrays: called with a float64 array of shape {x.shape}, it "
                        f"raised TypeError: {error}. A function of one number, such as math.exp, needs its "
                        "NumPy counterpart (np.exp) or np.vectorize.") from error
    values = np.asarray(result)
    try:
        # NumPy would read None as nan, and strings as the numbers they spell.
        if result is None or values.dtype.kind not in "biufcO":
            raise TypeError(f"dtype {values.dtype}")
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


def add_integrand_sums(f: Callable[[FloatArray], Any], n: int, start: int, stop: int, chunk: int, a: float, b: float,
                       real: ExactSum, imaginary: ExactSum, after_each: Callable[[], Any] = lambda: None) -> bool:
    """Adds the sum of w_i f(x_i) over each chunk of the elements start <= i < stop of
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
    for x, w in rule_slices(n, start, stop, chunk):
        map_nodes(x, a, b)
        values = integrand_values(f, x)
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


def integrate(f: Callable[[FloatArray], Any], a: float, b: float, n: int, *, chunk: int = DEFAULT_CHUNK,
              progress: bool = False) -> float | complex:
    """The n-point Gauss–Legendre approximation of the integral of f over [a, b], with
    the rule of the faithful evaluation (gauss_legendre).

    f takes an array of nodes and returns an array of values, real or complex (np.exp,
    not math.exp, which takes a single number: TypeError): the result is a float, or a
    complex when f returned complex values. The rule is made
    and summed chunk by chunk, so memory stays bounded by the chunk whatever n is (up
    to 4294967295); each chunk is summed pairwise and the chunk sums exactly, real and
    imaginary parts each, and the exact sum is rounded once and scaled by (b - a) / 2.
    Where values overflow or are inf or nan, the result is what IEEE arithmetic gives
    for the whole sum (inf, -inf or nan), the same for every chunk: a chunk whose
    pairwise sum is not finite is summed exactly instead.

    A chunk holds four float64 arrays of its length at once: x, w, f(x) and w f(x), 32
    bytes a node (a complex f, or one that makes temporaries, holds more). A chunk whose
    four arrays do not fit in the memory this process can get (the machine's or its
    cgroup's) raises MemoryError before anything is allocated.

    The array f receives is reused: the next chunk overwrites it. Copy it if f keeps it.

    With progress=True a tqdm progress bar shows the chunks done.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    real, imaginary = ExactSum(), ExactSum()
    if not progress:
        complex_values = add_integrand_sums(f, n, 0, n, chunk, a, b, real, imaginary)
        return integral_value(real, imaginary, complex_values, a, b)
    try:
        from tqdm import tqdm
    except ImportError as error:
        raise ImportError("progress=True needs tqdm: pip install 'kavlor[progress]'") from error
    with tqdm(total=-(-n // chunk), unit="chunk", desc="kavlor.integrate") as bar:
        complex_values = add_integrand_sums(f, n, 0, n, chunk, a, b, real, imaginary, bar.update)
    return integral_value(real, imaginary, complex_values, a, b)
