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
    Flag,
    FloatArray,
    add_integrand_sums,
    check_chunk,
    check_flag,
    check_integrand,
    check_interval,
    check_order,
    integral_value,
    map_to_interval,
)
from kavlor._native import gauss_legendre_angles_slice, gauss_legendre_slice, require_memory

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
    # Refused before NumPy grants memory that overcommit would let the fill die in, as the
    # slice functions refuse their new arrays.
    peak = 2 * (stop - start) * np.dtype(np.float64).itemsize
    try:
        require_memory(peak)
    except MemoryError as error:
        raise MemoryError(f"a block of {stop - start} nodes holds {peak:,} bytes (two rows); {error}") from None
    block = np.empty((2, stop - start))
    if angles:
        gauss_legendre_angles_slice(n, start, stop, theta=block[0], w=block[1])
    else:
        gauss_legendre_slice(n, start, stop, x=block[0], w=block[1])
    # Element by element, as kavlor.gauss_legendre maps the whole rule: same bits.
    map_to_interval(None if angles else block[0], block[1], a, b)
    return block


def gauss_legendre(n: int, a: float = -1.0, b: float = 1.0, *, chunk: int = DEFAULT_CHUNK,
                   angles: Flag = False) -> tuple[da.Array, da.Array]:
    """The n-point Gauss–Legendre rule on [a, b] as two lazy Dask arrays.

    Computed, they equal ``kavlor.gauss_legendre(n, a, b, angles=angles)`` bit for bit:
    the faithful rule, nodes in increasing order (decreasing for a > b, with negative
    weights) or the angles. Each chunk is one task that computes its slice of the rule
    where it runs, from (n, start, stop, a, b) alone: no nodes travel from the client.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    a, b : float, optional
        The interval, [-1, 1] by default.
    chunk : int, optional
        Nodes per block, 2**20 by default; at most MAX_BLOCKS (65536) blocks.
    angles : bool, optional
        Give the angles theta of the nodes on [-1, 1] in place of x.

    Returns
    -------
    x : dask.array.Array
        The nodes (or angles), float64, in blocks of `chunk`.
    w : dask.array.Array
        Their weights.

    Raises
    ------
    TypeError
        If n or chunk is not an integer, a, b not real numbers, or angles not True or
        False.
    ValueError
        If an argument is out of range, or the chunk makes more than MAX_BLOCKS blocks
        (the message names a chunk that works).
    MemoryError
        When a block is computed, if its two rows cannot fit in the memory of the
        process computing it; raised before they are allocated.

    Examples
    --------
    >>> import kavlor.dask
    >>> x, w = kavlor.dask.gauss_legendre(4294967295, chunk=1 << 20)
    >>> x.numblocks
    (4096,)
    >>> float(w[:3].sum().compute(scheduler="synchronous")) > 0
    True
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    angles = check_flag(angles, "angles")
    if -(-n // chunk) > MAX_BLOCKS:
        raise ValueError(f"chunk={chunk} makes {-(-n // chunk)} blocks of the {n}-point rule, more than "
                         f"{MAX_BLOCKS}; use chunk >= {-(-n // MAX_BLOCKS)}")
    sizes = tuple(min(chunk, n - start) for start in range(0, n, chunk))
    blocks = da.map_blocks(_rule_block, n, a, b, angles, chunks=((2,), sizes), dtype=np.float64,
                           meta=np.empty((0, 0)), token="kavlor-rule-block")
    return blocks[0], blocks[1]


def run_sums(integrand: tuple[Callable[..., Any], tuple[Any, ...]], n: int, start: int, stop: int, chunk: int,
             a: float, b: float) -> tuple[ExactSum, ExactSum | None]:
    """The exact sums of w_i f(x_i, *args) over the chunks of the elements start <= i < stop,
    for integrand = (f, args), real and imaginary (None for a real f), as kavlor.integrate
    adds them."""
    f, args = integrand
    real, imaginary = ExactSum(), ExactSum()
    complex_values = add_integrand_sums(f, args, n, start, stop, chunk, a, b, real, imaginary)
    return real, imaginary if complex_values else None


def integration_tasks(f: Callable[..., Any], a: float, b: float, n: int, chunk: int,
                      args: tuple[Any, ...] = ()) -> list[Delayed]:
    """At most MAX_TASKS tasks, each summing a run of consecutive chunks of the rule."""
    chunks = -(-n // chunk)
    run = chunk * -(-chunks // min(chunks, MAX_TASKS))
    # f with its arguments becomes one key of the graph, so that they are shipped once rather
    # than with every task (traverse=False: the tuple is one value, not a graph of its items).
    integrand = delayed((f, args), traverse=False)
    return [delayed(run_sums, pure=True)(integrand, n, start, min(n, start + run), chunk, a, b)
            for start in range(0, n, run)]


def integrate(f: Callable[..., Any], a: float, b: float, n: int, *, args: tuple[Any, ...] = (),
              chunk: int = DEFAULT_CHUNK, client: Client | None = None) -> float | complex:
    """The n-point Gauss–Legendre approximation of the integral of f from a to b, on Dask.

    At most MAX_TASKS (1024) tasks each sum ``w_i f(x_i)`` over a run of chunks, one
    chunk at a time in the memory of one chunk, and return the exact sum of their chunk
    sums; the client adds those exactly and rounds once, as `kavlor.integrate` does, so
    the two give the same bits for the same chunk, complex f included, and the same
    inf, -inf or nan for every chunk where values overflow or are not finite.

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns as many values, real
        or complex. It and args must be picklable to run on distributed workers.
    a, b : float
        The interval; for a > b the integral from a to b, of the opposite sign.
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    args : tuple, optional
        Extra arguments of f, as in `kavlor.integrate`.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    client : distributed.Client, optional
        The cluster to run on; without one, the current Dask scheduler.

    Returns
    -------
    float or complex
        The approximation: complex when f returned complex values.

    Raises
    ------
    TypeError
        If f is not callable, args not a tuple, n or chunk not an integer, or a, b not
        real numbers.
    ValueError
        If an argument is out of range, or f returns the wrong number of values.
    MemoryError
        If one chunk cannot fit in the memory of a process computing it.

    Examples
    --------
    >>> import numpy as np
    >>> import kavlor, kavlor.dask
    >>> import dask
    >>> with dask.config.set(scheduler="synchronous"):
    ...     value = kavlor.dask.integrate(np.exp, 0.0, 1.0, 1000, chunk=100)
    >>> value == kavlor.integrate(np.exp, 0.0, 1.0, 1000, chunk=100)
    True
    """
    args = check_integrand(f, args)
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    tasks = integration_tasks(f, a, b, n, chunk, args)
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
