"""Gauss–Legendre rules and integrals in chunks on Dask.

Every chunk is computed where it is needed, from (n, start, stop, a, b) alone: the
client builds a graph of one small task per chunk and ships no nodes or weights, so
rules of any order up to 4294967295 stay lazy until a block is asked for.
"""

from __future__ import annotations

import math
from collections.abc import Callable
from typing import TYPE_CHECKING, Any

import dask.array as da
import numpy as np
from dask.base import compute
from dask.delayed import delayed

from kavlor._quadrature import (
    DEFAULT_CHUNK,
    FloatArray,
    check_chunk,
    check_interval,
    check_order,
    chunk_bounds,
    chunk_sum,
    half_length_and_midpoint,
    map_to_interval,
)
from kavlor._native import roots_legendre_slice

if TYPE_CHECKING:
    from distributed import Client

__all__ = ["gauss_legendre", "integrate"]


def _rule_block(n: int, a: float, b: float, angles: bool, block_info: dict[Any, Any] | None = None) -> FloatArray:
    """Rows x, w (and theta with angles=True) of the elements start <= i < stop of the
    rule on [a, b], where dask passes [start, stop) as the block's location."""
    assert block_info is not None
    start, stop = block_info[None]["array-location"][1]
    block = np.empty((3 if angles else 2, stop - start))
    if angles:
        roots_legendre_slice(n, start, stop, angles=True, x=block[0], w=block[1], theta=block[2])
        block[1] *= half_length_and_midpoint(a, b)[0]
    else:
        roots_legendre_slice(n, start, stop, x=block[0], w=block[1])
        # Element by element, as kavlor.gauss_legendre maps the whole rule: same bits.
        map_to_interval(block[0], block[1], a, b)
    return block


def gauss_legendre(n: int, a: float = -1.0, b: float = 1.0, *, chunk: int = DEFAULT_CHUNK,
                   angles: bool = False) -> tuple[da.Array, da.Array]:
    """The n-point Gauss–Legendre rule on [a, b] as two Dask arrays chunked by `chunk`.

    Computed, they equal kavlor.gauss_legendre(n, a, b, angles=angles) bit for bit:
    nodes in increasing order (or the angles theta, in decreasing order) and weights.
    Each chunk is one task that computes its slice of the rule on the worker.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    rows = 3 if angles else 2
    sizes = tuple(stop - start for start, stop in chunk_bounds(n, chunk))
    blocks = da.map_blocks(_rule_block, n, a, b, angles, chunks=((rows,), sizes), dtype=np.float64,
                           meta=np.empty((0, 0)), token="kavlor-rule-block")
    return (blocks[2] if angles else blocks[0]), blocks[1]


def integrate(f: Callable[[FloatArray], Any], a: float, b: float, n: int, *, chunk: int = DEFAULT_CHUNK,
              client: Client | None = None) -> float:
    """The n-point Gauss–Legendre approximation of the integral of f over [a, b] on Dask.

    One task per chunk sums w_i f(x_i) over its slice of the rule (pairwise); the client
    adds the chunk sums exactly (math.fsum) and scales by (b - a) / 2, as
    kavlor.integrate does, so the two agree bit for bit for the same chunk. f must be
    picklable to run on distributed workers. Without a client, the current Dask
    scheduler is used.
    """
    n = check_order(n)
    a, b = check_interval(a, b)
    chunk = check_chunk(chunk)
    # f becomes one key of the graph, so it is shipped once rather than with every task.
    f_key = delayed(f)
    tasks = [delayed(chunk_sum, pure=True)(f_key, n, start, stop, a, b) for start, stop in chunk_bounds(n, chunk)]
    if client is None:
        sums = compute(*tasks)
    else:
        sums = client.gather(client.compute(tasks))
    return math.fsum(sums) * half_length_and_midpoint(a, b)[0]
