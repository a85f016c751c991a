"""Gauss–Legendre rules and integrals in chunks on Dask.

Every chunk is computed where it is needed, from (n, start, stop, a, b) alone: the
client ships no nodes or weights, so rules of any order up to 4294967295 stay lazy
until a block is asked for. An integral is at most MAX_TASKS tasks, each summing a
run of chunks in turn, whatever n and the chunk are.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import TYPE_CHECKING, Any

try:
    import dask.array as da
    from dask.base import compute
    from dask.delayed import Delayed, delayed
except ImportError as error:
    raise ImportError("kavlor.dask needs Dask: pip install 'kavlor[dask]'") from error
import numpy as np

from kavlor._quadrature import (
    DEFAULT_CHUNK,
    ExactSum,
    FloatArray,
    add_integrand_sums,
    check_chunk,
    check_interval,
    check_order,
    half_length_and_midpoint,
    integral_value,
    map_to_interval,
)
from kavlor._native import gauss_legendre_angles_slice, gauss_legendre_slice

if TYPE_CHECKING:
    from distributed import Client

__all__ = ["MAX_BLOCKS", "MAX_TASKS", "gauss_legendre", "integrate"]

# Tasks of one integral at most: enough to keep a large cluster busy, few enough that
# the client builds and the scheduler tracks the graph in well under a second.
MAX_TASKS = 1024
# Rules of more blocks than this are refused: each block is a task and a key of
# the graph, and the client already takes about a second to build 2^16 of them
# (half a minute for 2^20).
MAX_BLOCKS = 1 << 16


def _rule_block(n: int, a: float, b: float, angles: bool, block_info: dict[Any, Any] | None = None) -> FloatArray:
    """Rows x, w (theta, w with angles=True, the nodes not computed) of the elements
    start <= i < stop of the rule on [a, b], where dask passes [start, stop) as the
    block's location."""
    assert block_info is not None
    start, stop = block_info[None]["array-location"][1]
    block = np.empty((2, stop - start))
    if angles:
        gauss_legendre_angles_slice(n, start, stop, theta=block[0], w=block[1])
        block[1] *= half_length_and_midpoint(a, b)[0]
    else:
        gauss_legendre_slice(n, start, stop, x=block[0], w=block[1])
        # Element by element, as kavlor.gauss_legendre maps the whole rule: same bits.
        map_to_interval(block[0], block[1], a, b)
    return block


def gauss_legendre(n: int, a: float = -1.0, b: float = 1.0, *, chunk: int = DEFAULT_CHUNK,
                   angles: bool = False) -> tuple[da.Array, da.Array]:
    """The n-point Gauss–Legendre rule on [a, b] as two Dask arrays chunked by `chunk`.

    Computed, they equal kavlor.gauss_legendre(n, a, b, angles=angles) bit for bit, the
    rule of the faithful evaluation: nodes in increasing order (or the angles theta, in
    decreasing order) and weights. Each chunk is one task that computes its slice of the
    rule on the worker; a chunk that makes more than MAX_BLOCKS blocks raises ValueError
    naming one that works.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    if -(-n // chunk) > MAX_BLOCKS:
        raise ValueError(f"chunk={chunk} makes {-(-n // chunk)} blocks of the {n}-point rule, more than "
                         f"{MAX_BLOCKS}; use chunk >= {-(-n // MAX_BLOCKS)}")
    sizes = tuple(min(chunk, n - start) for start in range(0, n, chunk))
    blocks = da.map_blocks(_rule_block, n, a, b, angles, chunks=((2,), sizes), dtype=np.float64,
                           meta=np.empty((0, 0)), token="kavlor-rule-block")
    return blocks[0], blocks[1]


def run_sums(f: Callable[[FloatArray], Any], n: int, start: int, stop: int, chunk: int, a: float,
             b: float) -> tuple[ExactSum, ExactSum | None]:
    """The exact sums of w_i f(x_i) over the chunks of the elements start <= i < stop,
    real and imaginary (None for a real f), as kavlor.integrate adds them."""
    real, imaginary = ExactSum(), ExactSum()
    complex_values = add_integrand_sums(f, n, start, stop, chunk, a, b, real, imaginary)
    return real, imaginary if complex_values else None


def integration_tasks(f: Callable[[FloatArray], Any], a: float, b: float, n: int, chunk: int) -> list[Delayed]:
    """At most MAX_TASKS tasks, each summing a run of consecutive chunks of the rule."""
    chunks = -(-n // chunk)
    run = chunk * -(-chunks // min(chunks, MAX_TASKS))
    # f becomes one key of the graph, so it is shipped once rather than with every task.
    f_key = delayed(f)
    return [delayed(run_sums, pure=True)(f_key, n, start, min(n, start + run), chunk, a, b)
            for start in range(0, n, run)]


def integrate(f: Callable[[FloatArray], Any], a: float, b: float, n: int, *, chunk: int = DEFAULT_CHUNK,
              client: Client | None = None) -> float | complex:
    """The n-point Gauss–Legendre approximation of the integral of f over [a, b] on Dask.

    At most MAX_TASKS tasks each sum w_i f(x_i) over a run of chunks, one chunk at a
    time in the memory of one chunk (pairwise within a chunk), and return the exact sum
    of their chunk sums; the client adds those exactly and scales by (b - a) / 2, as
    kavlor.integrate does, so the two agree bit for bit for the same chunk, complex f
    included, and give the same inf, -inf or nan for every chunk where values overflow
    or are not finite. f must be picklable to run on distributed workers. Without a client, the
    current Dask scheduler is used.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    tasks = integration_tasks(f, a, b, n, chunk)
    if client is None:
        results = compute(*tasks)
    else:
        results = client.gather(client.compute(tasks))
    real, imaginary = ExactSum(), ExactSum()
    for run_real, run_imaginary in results:
        real.merge(run_real)
        if run_imaginary is not None:
            imaginary.merge(run_imaginary)
    complex_values = any(run_imaginary is not None for _, run_imaginary in results)
    return integral_value(real, imaginary, complex_values, a, b)
