"""Rules on any interval, and integration in chunks of bounded memory."""

from __future__ import annotations

import math
import numbers
from collections.abc import Callable
from typing import Any

import numpy as np
import numpy.typing as npt

from kavlor._native import roots_legendre_slice

LARGEST_ORDER = 4294967295
DEFAULT_CHUNK = 1 << 20

FloatArray = npt.NDArray[np.float64]


def check_order(n: Any) -> int:
    """n as an int in 1..LARGEST_ORDER, or ValueError."""
    if isinstance(n, bool) or not isinstance(n, numbers.Integral) or not 1 <= int(n) <= LARGEST_ORDER:
        raise ValueError(f"n must be an integer with 1 ≤ n ≤ {LARGEST_ORDER}; got {n!r}")
    return int(n)


def check_interval(a: Any, b: Any) -> tuple[float, float]:
    """The interval ends as finite floats, or ValueError."""
    ends = []
    for name, value in (("a", a), ("b", b)):
        if isinstance(value, bool) or not isinstance(value, numbers.Real) or not math.isfinite(value):
            raise ValueError(f"{name} must be a finite real number; got {value!r}")
        ends.append(float(value))
    return ends[0], ends[1]


def check_chunk(chunk: Any) -> int:
    if isinstance(chunk, bool) or not isinstance(chunk, numbers.Integral) or chunk < 1:
        raise ValueError(f"chunk must be a positive integer; got {chunk!r}")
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

    With angles=True, returns the node angles theta (x = cos theta on [-1, 1], in
    decreasing order) with the weights scaled to [a, b]. The angles keep full
    relative accuracy where x rounds to +-1, as it does near the ends of huge rules.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    if angles:
        _, w, theta = roots_legendre_slice(n, 0, n, angles=True)
        w *= half_length_and_midpoint(a, b)[0]
        return theta, w
    x, w = roots_legendre_slice(n, 0, n)
    map_to_interval(x, w, a, b)
    return x, w


def chunk_sum(f: Callable[[FloatArray], Any], n: int, start: int, stop: int, a: float, b: float,
              x: FloatArray | None = None, w: FloatArray | None = None) -> float:
    """Sum of w_i f(x_i) over the elements start <= i < stop of the rule on [-1, 1]
    mapped to [a, b], without the factor (b - a) / 2 on the weights."""
    x, w = roots_legendre_slice(n, start, stop, x=x, w=w)
    map_nodes(x, a, b)
    values = np.asarray(f(x), dtype=np.float64)
    if values.shape != x.shape:
        raise ValueError(f"f must return one value per node: shape {x.shape}, got {values.shape}")
    # NumPy sums contiguous arrays pairwise: an error growing like log(m), not m.
    return float(np.sum(w * values))


def chunk_bounds(n: int, chunk: int) -> list[tuple[int, int]]:
    return [(start, min(n, start + chunk)) for start in range(0, n, chunk)]


def integrate(f: Callable[[FloatArray], Any], a: float, b: float, n: int, *, chunk: int = DEFAULT_CHUNK,
              progress: bool = False) -> float:
    """The n-point Gauss–Legendre approximation of the integral of f over [a, b].

    f takes an array of nodes and returns an array of values. The rule is made and
    summed chunk by chunk, so memory stays bounded by the chunk whatever n is (up to
    4294967295); each chunk is summed pairwise and the chunk sums exactly (math.fsum).
    With progress=True a tqdm progress bar shows the chunks done.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    bounds = chunk_bounds(n, chunk)
    if progress:
        from tqdm import tqdm

        bounds = tqdm(bounds, unit="chunk", desc="kavlor.integrate")
    size = min(n, chunk)
    x, w = np.empty(size), np.empty(size)
    sums = [chunk_sum(f, n, start, stop, a, b, x[: stop - start], w[: stop - start]) for start, stop in bounds]
    return math.fsum(sums) * half_length_and_midpoint(a, b)[0]
