"""Gauss–Legendre, Gauss–Lobatto, Gauss–Radau, Gauss–Hermite and Gauss–Laguerre rules and integrals in chunks on Dask.

Every chunk is computed where it is needed, from (n, start, stop, a, b) and the rule alone:
the client ships no nodes or weights, so rules of any order up to 4294967295 stay lazy
until a block is asked for. An integral is at most MAX_TASKS tasks, each summing a
run of chunks in turn, whatever n and the chunk are.
"""

from __future__ import annotations

from collections.abc import Callable
from typing import TYPE_CHECKING, Any, cast

try:
    import dask.array as da
    from dask.base import compute
    from dask.delayed import Delayed, delayed
except ImportError as error:
    raise ImportError("kavlor.dask needs Dask: pip install 'kavlor[dask]'") from error
import numpy as np

from kavlor._arguments import (
    LARGEST_ORDER,
    Flag,
    FloatArray,
    check_choice,
    check_chunk,
    check_end,
    check_flag,
    check_integrand,
    check_interval,
    check_order,
    check_real,
    check_rule_order,
)
from kavlor._exact_sum import ExactSum
from kavlor._families import BY_NAME
from kavlor._integration import (
    DEFAULT_CHUNK,
    Quadrature,
    Weights,
    add_integrand_sums,
    checked_quadrature,
    integral_value,
)
from kavlor._native import (
    gauss_hermite_range,
    gauss_hermite_slice,
    gauss_laguerre_range,
    gauss_laguerre_slice,
    require_memory,
    rule_slice,
)
from kavlor._rules import map_to_interval

if TYPE_CHECKING:
    from distributed import Client

__all__ = [
    "MAX_BLOCKS",
    "MAX_TASKS",
    "gauss_hermite",
    "gauss_laguerre",
    "gauss_legendre",
    "gauss_lobatto",
    "gauss_radau",
    "integrate",
]

# Tasks of one integral at most: enough to keep a large cluster busy, few enough that
# the client builds and the scheduler tracks the graph in well under a second.
MAX_TASKS = 1024
# Rules of more blocks than this are refused: each block is a task and a key of
# the graph, and the client already takes about a second to build 2^16 of them
# (half a minute for 2^20).
MAX_BLOCKS = 1 << 16


def _rule_block(
    rule: str, end: str, n: int, a: float, b: float, angles: bool, block_info: dict[Any, Any] | None = None
) -> FloatArray:
    """Rows x, w (theta, w with angles=True) of the elements start <= i < stop of the rule
    family `rule` (Gauss–Radau with the end `end` a node) on [a, b], where dask passes
    [start, stop) as the block's location."""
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
    family = BY_NAME[rule]
    fixed_end = end if family.has_end else None
    if angles:
        # The angles alone: the nodes are neither made nor computed.
        rule_slice(family.native, n, start, stop, end=fixed_end, nodes=False, w=block[1], theta=block[0])
    else:
        rule_slice(family.native, n, start, stop, end=fixed_end, x=block[0], w=block[1])
    # Element by element, as kavlor.gauss_legendre (gauss_lobatto, gauss_radau) maps the
    # whole rule: same bits, the fixed ends exactly a and b.
    map_to_interval(None if angles else block[0], block[1], a, b)
    return block


def rule_arrays(
    rule: str, n: Any, a: Any, b: Any, chunk: Any, angles: Any, end: Any = "a"
) -> tuple[da.Array, da.Array]:
    """The n-point rule of a family on [a, b] as two lazy Dask arrays, every argument
    checked, in the order of the eager functions, before the graph is built."""
    n = check_rule_order(n, rule)
    a, b = check_interval(a, b)
    end = check_end(end)
    chunk = check_chunk(chunk)
    angles = check_flag(angles, "angles")
    if -(-n // chunk) > MAX_BLOCKS:
        raise ValueError(
            f"chunk={chunk} makes {-(-n // chunk)} blocks of the {n}-point rule, more than "
            f"{MAX_BLOCKS}; use chunk >= {-(-n // MAX_BLOCKS)}"
        )
    sizes = tuple(min(chunk, n - start) for start in range(0, n, chunk))
    blocks = da.map_blocks(
        _rule_block,
        rule,
        end,
        n,
        a,
        b,
        angles,
        chunks=((2,), sizes),
        dtype=np.float64,
        meta=np.empty((0, 0)),
        token="kavlor-rule-block",
    )
    return blocks[0], blocks[1]


# The end of every rule function's docstring: what a block may raise, and the examples.
RULE_DOC_END = """    MemoryError
        When a block is computed, if its rows cannot fit in the memory of the process
        computing it; raised before they are allocated.

    See Also
    --------
    kavlor.gauss_{rule} : the whole rule in this process.

    Examples
    --------
    >>> import kavlor.dask
{examples}"""

# The docstrings of the three rule functions, assembled from what they share.
RULE_DOC = (
    """The n-point {title} rule on [a, b] as two lazy Dask arrays.

    Computed, they equal ``kavlor.gauss_{rule}(n, a, b{end_argument}, angles=angles)``
    bit for bit: the faithful rule, nodes in increasing order (decreasing for a > b, with
    negative weights) or the angles. Each chunk is one task that computes its slice of
    the rule where it runs, from (n, start, stop, a, b) alone: no nodes travel from the
    client.{fixed_ends}

    Parameters
    ----------
    n : int
        The number of nodes, {lowest} ≤ n ≤ 4294967295.
    a, b : float, optional
        The interval, [-1, 1] by default.
{end_parameter}    chunk : int, optional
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
        False{end_type}.
    ValueError
        If an argument is out of range{end_value}, or the chunk makes more than
        MAX_BLOCKS blocks (the message names a chunk that works).
"""
    + RULE_DOC_END
)

END_TEXT = dict(
    end_argument=", end=end",
    end_parameter='    end : {"a", "b"}, optional\n        The end of the interval that is a node, a by default.\n',
    end_type=", or end not a string",
    end_value=' (end not "a" or "b")',
)
NO_END_TEXT = dict(end_argument="", end_parameter="", end_type="", end_value="")


def rule_doc(rule: str, fixed_ends: str, examples: str) -> str:
    """The docstring of a family's rule function, from the shared text and the family's row."""
    family = BY_NAME[rule]
    return RULE_DOC.format(
        title=family.title,
        rule=rule,
        lowest=family.smallest_order,
        fixed_ends=fixed_ends,
        examples=examples,
        **(END_TEXT if family.has_end else NO_END_TEXT),
    )


def gauss_legendre(
    n: int, a: float = -1.0, b: float = 1.0, *, chunk: int = DEFAULT_CHUNK, angles: Flag = False
) -> tuple[da.Array, da.Array]:
    return rule_arrays("legendre", n, a, b, chunk, angles)


gauss_legendre.__doc__ = rule_doc(
    "legendre",
    "",
    """\
    >>> x, w = kavlor.dask.gauss_legendre(4294967295, chunk=1 << 20)
    >>> x.numblocks
    (4096,)
    >>> float(w[:3].sum().compute(scheduler="synchronous")) > 0
    True
""",
)


def gauss_lobatto(
    n: int, a: float = -1.0, b: float = 1.0, *, chunk: int = DEFAULT_CHUNK, angles: Flag = False
) -> tuple[da.Array, da.Array]:
    return rule_arrays("lobatto", n, a, b, chunk, angles)


gauss_lobatto.__doc__ = rule_doc(
    "lobatto",
    "\n    The first node is exactly a, the last exactly b.",
    """\
    >>> x, w = kavlor.dask.gauss_lobatto(10, 0.0, 2.0, chunk=4)
    >>> x.numblocks, x[[0, -1]].compute(scheduler="synchronous").tolist()
    ((3,), [0.0, 2.0])
""",
)


def gauss_radau(
    n: int, a: float = -1.0, b: float = 1.0, *, end: str = "a", chunk: int = DEFAULT_CHUNK, angles: Flag = False
) -> tuple[da.Array, da.Array]:
    return rule_arrays("radau", n, a, b, chunk, angles, end)


gauss_radau.__doc__ = rule_doc(
    "radau",
    '\n    The node at the fixed end is exactly a (b with end="b").',
    """\
    >>> x, w = kavlor.dask.gauss_radau(10, 0.0, 2.0, end="b", chunk=4)
    >>> x.numblocks, float(x[-1].compute(scheduler="synchronous"))
    ((3,), 2.0)
""",
)


def _infinite_block(
    rule: str,
    alpha: float,
    probabilists: bool,
    weights: str,
    n: int,
    first: int,
    block_info: dict[Any, Any] | None = None,
) -> FloatArray:
    """Rows x, w of the elements first + start <= i < first + stop of the Gauss–Hermite or
    Gauss–Laguerre rule, where dask passes [start, stop) as the block's location."""
    assert block_info is not None
    start, stop = (first + end for end in block_info[None]["array-location"][1])
    peak = 2 * (stop - start) * np.dtype(np.float64).itemsize
    try:
        require_memory(peak)
    except MemoryError as error:
        raise MemoryError(f"a block of {stop - start} nodes holds {peak:,} bytes (two rows); {error}") from None
    block = np.empty((2, stop - start))
    form = cast(Weights, weights)
    if rule == "hermite":
        gauss_hermite_slice(n, start, stop, probabilists=probabilists, weights=form, x=block[0], w=block[1])
    else:
        gauss_laguerre_slice(n, start, stop, alpha, weights=form, x=block[0], w=block[1])
    return block


def infinite_rule_arrays(
    rule: str, n: Any, alpha: Any, probabilists: Any, weights: Any, min_weight: Any, chunk: Any
) -> tuple[da.Array, da.Array]:
    """The Gauss–Hermite or Gauss–Laguerre rule (the run of weights above min_weight, unless
    None) as two lazy Dask arrays, every argument checked before the graph is built."""
    n = check_order(n)
    alpha = check_real(alpha, "alpha", -1.0)
    probabilists = check_flag(probabilists, "probabilists")
    weights = check_choice(weights, "weights", ("plain", "scaled", "log"))
    chunk = check_chunk(chunk)
    if min_weight is None:
        elements = range(n)
    else:
        threshold = check_real(min_weight, "min_weight", 0.0, strict=False)
        if rule == "hermite":
            elements = gauss_hermite_range(n, probabilists=probabilists, min_weight=threshold)
        else:
            elements = gauss_laguerre_range(n, alpha, min_weight=threshold)
    count = len(elements)
    if -(-count // chunk) > MAX_BLOCKS:
        raise ValueError(
            f"chunk={chunk} makes {-(-count // chunk)} blocks of {count} nodes, more than "
            f"{MAX_BLOCKS}; use chunk >= {-(-count // MAX_BLOCKS)}"
        )
    sizes = tuple(min(chunk, count - start) for start in range(0, count, chunk)) or (0,)
    blocks = da.map_blocks(
        _infinite_block,
        rule,
        alpha,
        probabilists,
        weights,
        n,
        elements.start,
        chunks=((2,), sizes),
        dtype=np.float64,
        meta=np.empty((0, 0)),
        token=f"kavlor-{rule}-block",
    )
    return blocks[0], blocks[1]


INFINITE_RULE_DOC = (
    """The n-point {title} rule as two lazy Dask arrays.

    Computed, they equal ``kavlor.gauss_{rule}(n{argument}, weights=weights,
    min_weight=min_weight)`` bit for bit: the nodes in increasing order and their weights
    in the form asked for. Each chunk is one task that computes its slice of the rule where
    it runs, from (n, start, stop) alone: no nodes travel from the client. With
    min_weight, only the run of nodes whose plain weight is above it, found in O(1) on the
    client before the graph is built.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ {largest}.
{parameter}    weights : {{"plain", "scaled", "log"}}, optional
        The weights w (the default), w / W(x) with W the weight function, or ln w.
    min_weight : float, optional
        Only the nodes whose plain weight is above min_weight, 0 ≤ min_weight < inf;
        every node with None (the default).
    chunk : int, optional
        Nodes per block, 2**20 by default; at most MAX_BLOCKS (65536) blocks.

    Returns
    -------
    x : dask.array.Array
        The nodes, float64, in blocks of `chunk`.
    w : dask.array.Array
        Their weights.

    Raises
    ------
    TypeError
        If an argument has the wrong type; the message names it.
    ValueError
        If an argument is out of range (the message names it, its value and the range),
        or the chunk makes more than MAX_BLOCKS blocks (the message names a chunk that
        works).
"""
    + RULE_DOC_END
)


def gauss_hermite(
    n: int,
    *,
    probabilists: Flag = False,
    weights: str = "plain",
    min_weight: float | None = None,
    chunk: int = DEFAULT_CHUNK,
) -> tuple[da.Array, da.Array]:
    return infinite_rule_arrays("hermite", n, 0.0, probabilists, weights, min_weight, chunk)


gauss_hermite.__doc__ = INFINITE_RULE_DOC.format(
    title="Gauss–Hermite",
    rule="hermite",
    argument=", probabilists=probabilists",
    largest=LARGEST_ORDER,
    parameter="    probabilists : bool, optional\n        The weight function e^(-x²/2) instead of e^(-x²).\n",
    examples="""\
    >>> x, w = kavlor.dask.gauss_hermite(4294967295, min_weight=0.0, chunk=1 << 20)
    >>> x.numblocks, float(w[:3].sum().compute(scheduler="synchronous")) > 0
    ((2,), True)
""",
)


def gauss_laguerre(
    n: int,
    alpha: float = 0.0,
    *,
    weights: str = "plain",
    min_weight: float | None = None,
    chunk: int = DEFAULT_CHUNK,
) -> tuple[da.Array, da.Array]:
    return infinite_rule_arrays("laguerre", n, alpha, False, weights, min_weight, chunk)


gauss_laguerre.__doc__ = INFINITE_RULE_DOC.format(
    title="generalised Gauss–Laguerre",
    rule="laguerre",
    argument=", alpha",
    largest=LARGEST_ORDER,
    parameter="    alpha : float, optional\n"
    "        The exponent of the weight function x^alpha e^(-x), -1 < alpha < inf; 0 by default.\n",
    examples="""\
    >>> x, w = kavlor.dask.gauss_laguerre(1000, 2.5, weights="log", chunk=300)
    >>> x.numblocks, bool((w.compute(scheduler="synchronous") < 0).any())
    ((4,), True)
""",
)


def run_sums(
    integrand: tuple[Callable[..., Any], tuple[Any, ...]],
    quadrature: Quadrature,
    n: int,
    start: int,
    stop: int,
    chunk: int,
) -> tuple[ExactSum, ExactSum | None]:
    """The exact sums of w_i f(x_i, *args) over the chunks of the elements start <= i < stop,
    for integrand = (f, args), real and imaginary (None for a real f), as kavlor.integrate
    adds them."""
    f, args = integrand
    real, imaginary = ExactSum(), ExactSum()
    complex_values = add_integrand_sums(f, args, quadrature, n, start, stop, chunk, real, imaginary)
    return real, imaginary if complex_values else None


def integration_tasks(
    f: Callable[..., Any], quadrature: Quadrature, n: int, chunk: int, args: tuple[Any, ...] = ()
) -> list[Delayed]:
    """At most MAX_TASKS tasks, each summing a run of consecutive chunks of the elements of
    the rule that count."""
    elements = quadrature.elements(n)
    chunks = max(1, -(-len(elements) // chunk))
    run = chunk * -(-chunks // min(chunks, MAX_TASKS))
    # f with its arguments becomes one key of the graph, so that they are shipped once rather
    # than with every task (traverse=False: the tuple is one value, not a graph of its items).
    integrand = delayed((f, args), traverse=False)
    return [
        delayed(run_sums, pure=True)(integrand, quadrature, n, start, min(elements.stop, start + run), chunk)
        for start in range(elements.start, elements.stop, run)
    ]


def integrate(
    f: Callable[..., Any],
    a: float,
    b: float,
    n: int,
    *,
    rule: str = "legendre",
    end: str = "a",
    args: tuple[Any, ...] = (),
    chunk: int = DEFAULT_CHUNK,
    client: Client | None = None,
    alpha: float = 0.0,
    probabilists: Flag = False,
    weighted: Flag = True,
) -> float | complex:
    """The n-point Gauss–Legendre (or Lobatto, Radau, Hermite, Laguerre) approximation of the integral of f, on Dask.

    At most MAX_TASKS (1024) tasks each sum ``w_i f(x_i)`` over a run of chunks, one
    chunk at a time in the memory of one chunk, and return the exact sum of their chunk
    sums; the client adds those exactly and rounds once, as `kavlor.integrate` does, so
    the two give the same bits for the same rule and chunk, complex f included, and the
    same inf, -inf or nan for every chunk where values overflow or are not finite.

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns as many values, real
        or complex. It and args must be picklable to run on distributed workers.
    a, b : float
        The interval; for a > b the integral from a to b, of the opposite sign.
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295 (2 ≤ n for Gauss–Lobatto).
    rule : {"legendre", "lobatto", "radau", "hermite", "laguerre"}, optional
        The rule: `gauss_legendre` (the default), `gauss_lobatto` (f evaluated at a and b
        too), `gauss_radau` (f evaluated at the end `end`), or on infinite intervals
        `gauss_hermite` (a, b = -inf, inf) and `gauss_laguerre` ([a, inf) or (-inf, b]),
        as in `kavlor.integrate`.
    end : {"a", "b"}, optional
        With rule="radau" only: the end of the interval that is a node, a by default.
    args : tuple, optional
        Extra arguments of f, as in `kavlor.integrate`.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    client : distributed.Client, optional
        The cluster to run on; without one, the current Dask scheduler.
    alpha, probabilists, weighted
        With rule="laguerre", "hermite": as in `kavlor.integrate` (weighted=True: f is
        multiplied by the weight function, and only the nodes whose weight is not 0 are
        summed).

    Returns
    -------
    float or complex
        The approximation: complex when f returned complex values.

    Raises
    ------
    TypeError
        If f is not callable, args not a tuple, n or chunk not an integer, a, b not
        real numbers, or rule or end not a string.
    ValueError
        If an argument is out of range, end is "b" with a rule other than "radau", or f
        returns the wrong number of values.
    MemoryError
        If one chunk cannot fit in the memory of a process computing it.

    Examples
    --------
    >>> import numpy as np
    >>> import kavlor, kavlor.dask
    >>> import dask
    >>> with dask.config.set(scheduler="synchronous"):
    ...     value = kavlor.dask.integrate(np.exp, 0.0, 1.0, 1000, chunk=100)
    ...     radau = kavlor.dask.integrate(lambda x: x**4, 0.0, 1.0, 3, rule="radau", end="b")
    >>> value == kavlor.integrate(np.exp, 0.0, 1.0, 1000, chunk=100), radau  # exact to degree 2n - 2
    (True, 0.2)
    """
    args = check_integrand(f, args)
    quadrature, n = checked_quadrature(rule, end, n, a, b, alpha, probabilists, weighted)
    chunk = check_chunk(chunk)
    tasks = integration_tasks(f, quadrature, n, chunk, args)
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
    return integral_value(real, imaginary, complex_values, quadrature.factor)
