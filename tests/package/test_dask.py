"""kavlor.dask: rules as chunked Dask arrays and integration on a cluster of worker processes."""

import functools
import importlib
import math
import re
import sys

import dask
import numpy as np
import pytest
from distributed import Client, LocalCluster

import kavlor
import kavlor.dask as kd
from kavlor import LARGEST_ORDER
from kavlor._integration import FiniteRule


@pytest.fixture(scope="module")
def client():
    with (
        LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster,
        Client(cluster) as client,
    ):
        yield client


# The rule families as (rule, end): Gauss–Radau with either end a node.
FAMILIES = [("legendre", "a"), ("lobatto", "a"), ("radau", "a"), ("radau", "b")]
# The ends of [a, b] that are nodes of each family, so that the mapped rule must hit exactly.
FIXED_ENDS = {("legendre", "a"): "", ("lobatto", "a"): "ab", ("radau", "a"): "a", ("radau", "b"): "b"}


def lowest_order(rule):
    return 2 if rule == "lobatto" else 1


def for_each_family(cases, order_at=0):
    """(rule, end, *case) for every family and every case whose order (case[order_at]) it has."""
    return [(rule, end, *case) for rule, end in FAMILIES for case in cases if case[order_at] >= lowest_order(rule)]


def rule_function(module, rule, end, suffix=""):
    """module.gauss_<rule><suffix> with the end given for Gauss–Radau: kavlor's eager rules or
    slices, or kavlor.dask's lazy rules."""
    function = getattr(module, f"gauss_{rule}{suffix}")
    return functools.partial(function, end=end) if rule == "radau" else function


def eager_integral(f, a, b, n, chunk, rule, end):
    """kavlor.integrate with the rule, Gauss–Radau with the end `end` a node."""
    return kavlor.integrate(f, a, b, n, chunk=chunk, rule=rule, end=end)


def chunked_sum_of_eager_rule(f, a, b, n, chunk, rule, end):
    """What kavlor.integrate computes, from the whole eager rule, for an f whose sums stay finite:
    f called on the nodes on [a, b] a chunk at a time, w f(x) summed pairwise over each chunk with
    the weights on [-1, 1], the chunk sums added exactly (fsum) and multiplied by (b - a) / 2."""
    x = rule_function(kavlor, rule, end)(n, a, b)[0]
    w = rule_function(kavlor, rule, end)(n)[1]
    real, imaginary, complex_values = [], [], False
    for start in range(0, n, chunk):
        part = slice(start, start + chunk)
        values = np.asarray(f(x[part]))
        real.append(float(np.sum(w[part] * values.real)))
        if np.iscomplexobj(values):
            complex_values = True
            imaginary.append(float(np.sum(w[part] * values.imag)))
    half = (b - a) / 2
    if complex_values:
        return complex(math.fsum(real) * half, math.fsum(imaginary) * half)
    return math.fsum(real) * half


def assert_same_bits(got, want, label):
    same = got.shape == want.shape and np.array_equal(got.view(np.int64), want.view(np.int64))
    if not same:
        bad = np.flatnonzero(got != want) if got.shape == want.shape else []
        detail = ", ".join(f"[{i}] got {got[i]!r} want {want[i]!r}" for i in bad[:3])
        pytest.fail(f"{label}: shapes {got.shape} {want.shape}; {detail}")


@pytest.mark.parametrize(
    "rule, end, n, a, b, chunk, angles",
    for_each_family(
        [
            (1, -1.0, 1.0, 4, False),
            (2, 5.0, -1e-300, 1, False),  # a block for each node: the fixed ends alone in theirs
            (10, -1.0, 1.0, 5, False),  # a chunk boundary at the middle of the rule
            (11, 0.0, 3.0, 4, False),  # the middle node inside a chunk; 4 does not divide 11
            (1001, 2.0, -3.0, 100, False),  # reversed interval: negative weights
            (100_000, -7.5, 1e3, 30_000, False),
            (1001, 2.0, -3.0, 333, True),
            (7, 0.0, 1.0, 3, True),
        ]
    ),
)
def test_rule_equals_single_machine(client, rule, end, n, a, b, chunk, angles):
    got = dask.compute(*rule_function(kd, rule, end)(n, a, b, chunk=chunk, angles=angles))
    want = rule_function(kavlor, rule, end)(n, a, b, angles=angles)
    for name, g, w in zip(("theta" if angles else "x", "w"), got, want):
        assert_same_bits(g, w, f"{name} of {rule} (end {end}) for n={n} on [{a}, {b}] chunk={chunk}")
    if not angles:
        first_and_last = {"a": (got[0][0], a), "b": (got[0][-1], b)}
        for fixed in FIXED_ENDS[rule, end]:
            node, value = first_and_last[fixed]
            assert node == value, f"the end {fixed} of {rule} for n={n} on [{a}, {b}]: got {node!r}"


@pytest.mark.parametrize(
    "rule, end, n, chunk, blocks",
    for_each_family([(1, 4, 1), (2, 4, 1), (10, 3, 4), (1000, 100, 10), (LARGEST_ORDER, 1 << 20, 4096)]),
)
def test_one_task_per_chunk(rule, end, n, chunk, blocks):
    x, w = rule_function(kd, rule, end)(n, chunk=chunk)
    assert x.chunks == w.chunks and x.numblocks == (blocks,)
    graph = dict(x.__dask_graph__()) | dict(w.__dask_graph__())
    computing = [key for key in graph if key[0].startswith("kavlor-rule-block-")]
    assert len(computing) == blocks
    # Besides those, only the selection of one row per block for x and for w.
    assert len(graph) == 3 * blocks


@pytest.mark.parametrize("rule, end", FAMILIES)
def test_largest_order_blocks(client, rule, end):
    """The first, middle and last blocks, the last one short, of the largest rule: its slices."""
    n, chunk = LARGEST_ORDER, 1 << 20
    x, w = rule_function(kd, rule, end)(n, chunk=chunk)
    assert x.shape == w.shape == (n,)
    indices = (0, (n // 2) // chunk, x.numblocks[0] - 1)
    got = dask.compute(*[(x.blocks[i], w.blocks[i]) for i in indices])
    for (gx, gw), i in zip(got, indices):
        start, stop = i * chunk, min(n, (i + 1) * chunk)
        want_x, want_w = rule_function(kavlor, rule, end, "_slice")(n, start, stop)
        assert_same_bits(gx, want_x, f"x of block {i}")
        assert_same_bits(gw, want_w, f"w of block {i}")


@pytest.mark.parametrize(
    "f, a, b, n, chunk",
    [
        (np.exp, 0.0, 1.0, 1000, 64),
        (np.cos, 3.0, -2.0, 12_345, 1000),
        (lambda x: 1 / (1 + x * x), -4.0, 4.0, 200_001, 1 << 16),
        (np.sin, 1.5, 1.5, 100, 7),
        (np.exp, -1.0, 1.0, 20_000, 3),  # 6667 chunks: runs of 7 chunks a task
        (lambda x: np.exp(1j * x), 0.0, 2.0, 12_345, 100),
        (lambda x: np.exp(3 * x), -1.0, 2.0, 5, 2),  # few nodes: each rule and end its own error
    ],
)
@pytest.mark.parametrize("rule, end", FAMILIES)
@pytest.mark.parametrize("use_client", [True, False])
def test_integrate_equals_single_machine(client, rule, end, f, a, b, n, chunk, use_client):
    got = kd.integrate(f, a, b, n, rule=rule, end=end, chunk=chunk, client=client if use_client else None)
    want = chunked_sum_of_eager_rule(f, a, b, n, chunk, rule, end)
    label = f"{rule} (end {end}), n={n} on [{a}, {b}] chunk={chunk}"
    assert (type(got), got) == (type(want), want), f"{label}: got {got!r} want {want!r}"
    if end == "a":  # the rules kavlor.integrate takes: its bits, which the sum above makes too
        assert (type(got), got) == (type(want), kavlor.integrate(f, a, b, n, chunk=chunk, rule=rule)), label
    if a == b:
        assert got == 0.0


@pytest.mark.parametrize("rule, end", FAMILIES)
def test_rule_of_too_many_blocks_names_a_chunk_that_works(rule, end):
    rule_arrays = rule_function(kd, rule, end)
    with pytest.raises(ValueError, match=f"use chunk >= {-(-LARGEST_ORDER // kd.MAX_BLOCKS)}$"):
        rule_arrays(LARGEST_ORDER, chunk=64)
    x, _ = rule_arrays(LARGEST_ORDER, chunk=-(-LARGEST_ORDER // kd.MAX_BLOCKS))
    assert x.numblocks == (kd.MAX_BLOCKS,)


@pytest.mark.parametrize("n, chunk", [(1, 1), (10, 3), (10_000, 1), (LARGEST_ORDER, 64), (LARGEST_ORDER, 1)])
def test_integral_graph_is_bounded(n, chunk):
    tasks = kd.integration_tasks(np.exp, FiniteRule("legendre", "a", 0.0, 1.0), n, chunk)
    chunks = -(-n // chunk)
    assert len(tasks) == chunks if chunks <= kd.MAX_TASKS else kd.MAX_TASKS / 2 < len(tasks) <= kd.MAX_TASKS
    graph = {}
    for task in tasks:
        graph.update(task.__dask_graph__())
    assert len(graph) == len(tasks) + 1  # and f, once


@pytest.mark.parametrize("use_client", [True, False])
def test_integrate_passes_args_to_f(client, use_client):
    """f(x, *args) on the workers, shipped once: the bits of kavlor.integrate with the same args."""
    f = lambda x, k, phase: np.exp(1j * (k * x + phase))  # noqa: E731
    got = kd.integrate(f, -1.0, 2.0, 5000, chunk=300, args=(7.0, 0.5), client=client if use_client else None)
    want = kavlor.integrate(f, -1.0, 2.0, 5000, chunk=300, args=(7.0, 0.5))
    assert type(got) is complex and (got.real, got.imag) == (want.real, want.imag)
    tasks = kd.integration_tasks(f, FiniteRule("legendre", "a", -1.0, 2.0), 5000, 1, (7.0, 0.5))
    graph = {}
    for task in tasks:
        graph.update(task.__dask_graph__())
    assert len(graph) == len(tasks) + 1  # f and args, once


def test_integrate_in_few_long_runs(client, monkeypatch):
    """Two tasks of 1250 chunks each: each task folds its chunk sums exactly."""
    monkeypatch.setattr(kd, "MAX_TASKS", 2)
    f = lambda x: np.cos(40 * x) + 1j * np.sin(40 * x)  # noqa: E731
    got = kd.integrate(f, -1.0, 3.0, 5000, chunk=2, client=client)
    want = kavlor.integrate(f, -1.0, 3.0, 5000, chunk=2)
    assert type(got) is complex and (got.real, got.imag) == (want.real, want.imag)


def test_import_without_dask_names_the_extra(monkeypatch):
    dask_modules = [name for name in sys.modules if name.split(".")[0] in ("dask", "distributed")]
    for name in dask_modules + ["kavlor.dask"]:
        monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "dask", None)
    with pytest.raises(ImportError, match=r"^kavlor.dask needs Dask: pip install 'kavlor\[dask\]'$"):
        importlib.import_module("kavlor.dask")


@pytest.mark.parametrize(
    "f, n",
    [
        (lambda x: np.full(x.shape, 1e308), 4),  # the sum, 2e308, overflows
        (lambda x: np.where(x < 0, -math.inf, math.inf), 4),
        (lambda x: np.where(x == 0, math.nan, 1.0), 5),
        # w f(x) = (5/9, 8/9, -5/9) times the largest double: finite, but not summed in order.
        (lambda x: np.where(x > 0.5, -sys.float_info.max, sys.float_info.max), 3),
    ],
    ids=["overflow", "inf and -inf", "nan", "overflow within the sum"],
)
@pytest.mark.parametrize("rule, end", FAMILIES)
def test_integrate_where_values_overflow_does_not_depend_on_chunk(client, f, n, rule, end):
    """inf, nan or the exact sum's double as kavlor.integrate gives them, for every chunk."""
    want = eager_integral(f, -1.0, 1.0, n, 1, rule, end)
    got = [kd.integrate(f, -1.0, 1.0, n, rule=rule, end=end, chunk=chunk, client=client) for chunk in range(1, n + 1)]
    assert [repr(value) for value in got] == [repr(want)] * n


def test_integrate_default_scheduler_without_cluster():
    with dask.config.set(scheduler="threads"):
        got = kd.integrate(np.exp, -1.0, 2.0, 5000, chunk=999)
    assert got == kavlor.integrate(np.exp, -1.0, 2.0, 5000, chunk=999)
    assert math.isclose(got, math.e**2 - 1 / math.e, rel_tol=1e-15)


@pytest.mark.parametrize(
    "n, a, b, chunk, error",
    [
        (0, -1.0, 1.0, 10, ValueError),
        (LARGEST_ORDER + 1, -1.0, 1.0, 10, ValueError),
        (2.5, -1.0, 1.0, 10, TypeError),
        ("5", -1.0, 1.0, 10, TypeError),
        (5, math.nan, 1.0, 10, ValueError),
        (5, -1.0, math.inf, 10, ValueError),
        (5, "0", 1.0, 10, TypeError),
        (5, -1.0, 1.0, 0, ValueError),
        (5, -1.0, 1.0, 1.5, TypeError),
    ],
)
@pytest.mark.parametrize("rule, end", FAMILIES)
def test_bad_arguments(n, a, b, chunk, error, rule, end):
    """The package's convention: TypeError for the wrong type, ValueError out of range."""
    with pytest.raises(error):
        rule_function(kd, rule, end)(n, a, b, chunk=chunk)
    with pytest.raises(error):
        kd.integrate(np.exp, a, b, n, rule=rule, end=end, chunk=chunk)


@pytest.mark.parametrize(
    "lazy, eager",
    [
        (lambda: kd.gauss_lobatto(1), lambda: kavlor.gauss_lobatto(1)),
        (lambda: kd.gauss_lobatto(1.5), lambda: kavlor.gauss_lobatto(1.5)),
        (
            lambda: kd.integrate(np.exp, 0.0, 1.0, 1, rule="lobatto"),
            lambda: kavlor.integrate(np.exp, 0.0, 1.0, 1, rule="lobatto"),
        ),
        (lambda: kd.gauss_radau(0, end="b"), lambda: kavlor.gauss_radau(0, end="b")),
        (lambda: kd.gauss_radau(3, end="c"), lambda: kavlor.gauss_radau(3, end="c")),
        (lambda: kd.gauss_radau(3, end=1), lambda: kavlor.gauss_radau(3, end=1)),
        (lambda: kd.gauss_radau(3, end="A"), lambda: kavlor.gauss_radau(3, end="A")),
        (lambda: kd.integrate(np.exp, 0.0, 1.0, 3, rule="radau", end="c"), lambda: kavlor.gauss_radau(3, end="c")),
        (lambda: kd.integrate(np.exp, 0.0, 1.0, 3, rule="radau", end=None), lambda: kavlor.gauss_radau(3, end=None)),
        (
            lambda: kd.integrate(np.exp, 0.0, 1.0, 3, rule="gauss"),
            lambda: kavlor.integrate(np.exp, 0.0, 1.0, 3, rule="gauss"),
        ),
        (
            lambda: kd.integrate(np.exp, 0.0, 1.0, 3, rule=None),
            lambda: kavlor.integrate(np.exp, 0.0, 1.0, 3, rule=None),
        ),
        (lambda: kd.gauss_radau(3, angles="yes"), lambda: kavlor.gauss_radau(3, angles="yes")),
    ],
)
def test_errors_are_those_of_the_eager_functions(lazy, eager):
    with pytest.raises((TypeError, ValueError)) as want:
        eager()
    with pytest.raises(want.type, match=f"^{re.escape(str(want.value))}$"):
        lazy()


@pytest.mark.parametrize("rule", ["legendre", "lobatto"])
@pytest.mark.parametrize("integrate", [kd.integrate, kavlor.integrate])
def test_end_b_is_for_gauss_radau_only(integrate, rule):
    """As on the command line: a rule without a fixed end refuses one rather than ignore it."""
    with pytest.raises(ValueError, match=f"^end is for rule='radau' only; got end='b' with rule='{rule}'$"):
        integrate(np.exp, 0.0, 1.0, 3, rule=rule, end="b")


@pytest.mark.parametrize(
    "rule, end, angles",
    [
        ("legendre", "a", False),
        ("legendre", "a", True),
        ("lobatto", "a", True),  # the angles without the nodes, for every family
        ("radau", "b", True),
    ],
)
def test_block_asks_for_the_memory_of_its_two_rows(monkeypatch, rule, end, angles):
    def refuse(size):
        raise MemoryError(f"{size} bytes refused")

    monkeypatch.setattr(kd, "require_memory", refuse)
    x, _ = rule_function(kd, rule, end)(10, chunk=4, angles=angles)
    size = 2 * 4 * 8
    message = rf"^a block of 4 nodes holds {size} bytes \(two rows\); {size} bytes refused$"
    with pytest.raises(MemoryError, match=message):
        x.blocks[1].compute(scheduler="synchronous")


# The rules on infinite intervals: (lazy, eager) functions of the same arguments.
INFINITE = [
    (lambda **k: kd.gauss_hermite(1000, **k), lambda **k: kavlor.gauss_hermite(1000, **k), {}),
    (lambda **k: kd.gauss_hermite(1001, **k), lambda **k: kavlor.gauss_hermite(1001, **k), {"probabilists": True}),
    (lambda **k: kd.gauss_laguerre(700, 2.5, **k), lambda **k: kavlor.gauss_laguerre(700, 2.5, **k), {}),
    (lambda **k: kd.gauss_laguerre(5, **k), lambda **k: kavlor.gauss_laguerre(5, **k), {}),
]


@pytest.mark.parametrize(("lazy", "eager", "keywords"), INFINITE)
@pytest.mark.parametrize(
    ("weights", "min_weight", "chunk"), [("plain", None, 300), ("log", 0.0, 77), ("scaled", 1e-100, 1)]
)
def test_infinite_rules_equal_single_machine(lazy, eager, keywords, weights, min_weight, chunk):
    got = dask.compute(*lazy(weights=weights, min_weight=min_weight, chunk=chunk, **keywords), scheduler="synchronous")
    want = eager(weights=weights, min_weight=min_weight, **keywords)
    for name, g, w in zip(("x", "w"), got, want):
        assert_same_bits(g, w, f"{name} with weights={weights}, min_weight={min_weight}, chunk={chunk}")


def test_the_largest_hermite_rule_cut_is_a_few_blocks():
    x, w = kd.gauss_hermite(LARGEST_ORDER, min_weight=1e-300, chunk=1 << 20)
    run = kavlor.gauss_hermite_range(LARGEST_ORDER, min_weight=1e-300)
    assert x.shape == (len(run),) and x.numblocks == (-(-len(run) // (1 << 20)),)
    assert_same_bits(
        x[:3].compute(scheduler="synchronous"),
        kavlor.gauss_hermite_slice(LARGEST_ORDER, run.start, run.start + 3)[0],
        "x",
    )


@pytest.mark.parametrize(
    ("f", "a", "b", "n", "keywords"),
    [
        (np.cos, -math.inf, math.inf, 3000, {"rule": "hermite"}),
        (lambda x: np.exp(1j * x), -math.inf, math.inf, 2000, {"rule": "hermite", "probabilists": True}),
        (lambda x: 1 / np.cosh(x), -math.inf, math.inf, 2000, {"rule": "hermite", "weighted": False}),
        (np.sin, 1.0, math.inf, 900, {"rule": "laguerre", "alpha": 0.5}),
        (np.sin, -math.inf, 1.0, 900, {"rule": "laguerre", "weighted": False}),
    ],
)
@pytest.mark.parametrize("use_client", [True, False])
def test_integrate_on_infinite_intervals_equals_single_machine(client, f, a, b, n, keywords, use_client):
    got = kd.integrate(f, a, b, n, chunk=97, client=client if use_client else None, **keywords)
    want = kavlor.integrate(f, a, b, n, chunk=97, **keywords)
    assert type(got) is type(want) and got == want


@pytest.mark.parametrize(
    "lazy, eager",
    [
        (lambda: kd.gauss_hermite(0), lambda: kavlor.gauss_hermite(0)),
        (lambda: kd.gauss_hermite(3, weights="exp"), lambda: kavlor.gauss_hermite(3, weights="exp")),
        (lambda: kd.gauss_hermite(3, probabilists=1), lambda: kavlor.gauss_hermite(3, probabilists=1)),
        (lambda: kd.gauss_hermite(3, min_weight=-1.0), lambda: kavlor.gauss_hermite(3, min_weight=-1.0)),
        (lambda: kd.gauss_laguerre(2**32), lambda: kavlor.gauss_laguerre(2**32)),
        (lambda: kd.gauss_laguerre(3, -1.0), lambda: kavlor.gauss_laguerre(3, -1.0)),
        (lambda: kd.gauss_laguerre(3, "1"), lambda: kavlor.gauss_laguerre(3, "1")),
        (
            lambda: kd.integrate(np.exp, 0.0, 1.0, 3, rule="hermite"),
            lambda: kavlor.integrate(np.exp, 0.0, 1.0, 3, rule="hermite"),
        ),
        (
            lambda: kd.integrate(np.exp, 0.0, math.inf, 3, rule="laguerre", probabilists=True),
            lambda: kavlor.integrate(np.exp, 0.0, math.inf, 3, rule="laguerre", probabilists=True),
        ),
    ],
)
def test_errors_of_the_infinite_rules_are_those_of_the_eager_functions(lazy, eager):
    with pytest.raises((TypeError, ValueError)) as want:
        eager()
    with pytest.raises(want.type, match=f"^{re.escape(str(want.value))}$"):
        lazy()
