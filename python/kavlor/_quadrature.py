"""Rules on any interval, and integration in chunks of bounded memory."""

from __future__ import annotations

import math
import numbers
from collections.abc import Callable, Iterator
from typing import Any

import numpy as np
import numpy.typing as npt

from kavlor._native import gauss_legendre_slice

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
        _, w, theta = gauss_legendre_slice(n, 0, n, angles=True)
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


class ExactSum:
    """A sum of doubles carried exactly in bounded memory and rounded once, at the end,
    to the same double as math.fsum of all the terms (inf and nan included)."""

    # Terms kept before they are folded into the few doubles that carry their exact sum.
    FOLD_AT = 1024

    def __init__(self, terms: list[float] | None = None) -> None:
        self.terms: list[float] = []
        for term in terms or ():
            self.add(term)

    def add(self, term: float) -> None:
        self.terms.append(term)
        if len(self.terms) >= self.FOLD_AT:
            self.terms = self.parts()

    def parts(self) -> list[float]:
        """Non-overlapping doubles whose exact sum is the exact sum of the terms.

        math.fsum rounds the exact sum once, so subtracting each rounded part and summing
        again peels off the next 53 bits; a sum of doubles is a multiple of 2**-1074 below
        2**1024, so this ends within 40 parts (usually one or two).
        """
        parts = [math.fsum(self.terms)]
        if not math.isfinite(parts[0]):
            return parts  # inf or nan, as fsum gives it for the whole sum
        while parts[-1] != 0.0:
            parts.append(math.fsum(self.terms + [-part for part in parts]))
        return parts[:-1] or [0.0]

    def __float__(self) -> float:
        return math.fsum(self.terms)


def integrand_values(f: Callable[[FloatArray], Any], x: FloatArray) -> npt.NDArray[np.float64 | np.complex128]:
    """f(x) as float64 values, or complex128 for a complex f, one per node."""
    values = np.asarray(f(x))
    values = values.astype(np.complex128 if np.iscomplexobj(values) else np.float64, copy=False)
    if values.shape != x.shape:
        raise ValueError(f"f must return one value per node: shape {x.shape}, got {values.shape}")
    return values


def add_integrand_sums(f: Callable[[FloatArray], Any], n: int, start: int, stop: int, chunk: int, a: float, b: float,
                       real: ExactSum, imaginary: ExactSum, after_each: Callable[[], Any] = lambda: None) -> bool:
    """Adds the sum of w_i f(x_i) over each chunk of the elements start <= i < stop of
    the rule on [-1, 1] mapped to [a, b], without the factor (b - a) / 2 on the weights,
    to `real` and `imaginary`, calling after_each after each chunk; True when f returned
    complex values for some chunk."""
    complex_values = False
    for x, w in rule_slices(n, start, stop, chunk):
        map_nodes(x, a, b)
        values = integrand_values(f, x)
        # NumPy sums contiguous arrays pairwise: an error growing like log(m), not m.
        # The parts are summed apart; w * complex would multiply by w + 0j, and 0 * inf is nan.
        real.add(float(np.sum(w * values.real)))
        if np.iscomplexobj(values):
            complex_values = True
            imaginary.add(float(np.sum(w * values.imag)))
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

    f takes an array of nodes and returns an array of values, real or complex: the
    result is a float, or a complex when f returned complex values. The rule is made
    and summed chunk by chunk, so memory stays bounded by the chunk whatever n is (up
    to 4294967295); each chunk is summed pairwise and the chunk sums exactly, real and
    imaginary parts each. A chunk larger than this machine's memory raises MemoryError
    before anything is allocated.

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
