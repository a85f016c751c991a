"""kavlor.dask: rules as chunked Dask arrays and integration on a cluster of worker processes."""

import importlib
import math
import sys

import dask
import numpy as np
import pytest
from distributed import Client, LocalCluster

import kavlor
import kavlor.dask as kd
from kavlor import LARGEST_ORDER, gauss_legendre_slice


@pytest.fixture(scope="module")
def client():
    with (
        LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster,
        Client(cluster) as client,
    ):
        yield client


def assert_same_bits(got, want, label):
    same = got.shape == want.shape and np.array_equal(got.view(np.int64), want.view(np.int64))
    if not same:
        bad = np.flatnonzero(got != want) if got.shape == want.shape else []
        detail = ", ".join(f"[{i}] got {got[i]!r} want {want[i]!r}" for i in bad[:3])
        pytest.fail(f"{label}: shapes {got.shape} {want.shape}; {detail}")


@pytest.mark.parametrize(
    "n, a, b, chunk, angles",
    [
        (1, -1.0, 1.0, 4, False),
        (10, -1.0, 1.0, 5, False),  # a chunk boundary at the middle of the rule
        (11, 0.0, 3.0, 4, False),  # the middle node inside a chunk; 4 does not divide 11
        (1001, 2.0, -3.0, 100, False),  # reversed interval: negative weights
        (100_000, -7.5, 1e3, 30_000, False),
        (1001, 2.0, -3.0, 333, True),
    ],
)
def test_rule_equals_single_machine(client, n, a, b, chunk, angles):
    got = dask.compute(*kd.gauss_legendre(n, a, b, chunk=chunk, angles=angles))
    want = kavlor.gauss_legendre(n, a, b, angles=angles)
    for name, g, w in zip(("theta" if angles else "x", "w"), got, want):
        assert_same_bits(g, w, f"{name} for n={n} on [{a}, {b}] chunk={chunk}")


@pytest.mark.parametrize("n, chunk, blocks", [(1, 4, 1), (10, 3, 4), (1000, 100, 10), (LARGEST_ORDER, 1 << 20, 4096)])
def test_one_task_per_chunk(n, chunk, blocks):
    x, w = kd.gauss_legendre(n, chunk=chunk)
    assert x.chunks == w.chunks and x.numblocks == (blocks,)
    graph = dict(x.__dask_graph__()) | dict(w.__dask_graph__())
    computing = [key for key in graph if key[0].startswith("kavlor-rule-block-")]
    assert len(computing) == blocks
    # Besides those, only the selection of one row per block for x and for w.
    assert len(graph) == 3 * blocks


def test_largest_order_blocks(client):
    n, chunk = LARGEST_ORDER, 1 << 20
    x, w = kd.gauss_legendre(n, chunk=chunk)
    assert x.shape == w.shape == (n,)
    middle = (n // 2) // chunk
    got = dask.compute(x.blocks[0], w.blocks[0], x.blocks[middle], w.blocks[middle])
    for (gx, gw), i in zip((got[:2], got[2:]), (0, middle)):
        start, stop = i * chunk, min(n, (i + 1) * chunk)
        want_x, want_w = gauss_legendre_slice(n, start, stop)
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
    ],
)
@pytest.mark.parametrize("use_client", [True, False])
def test_integrate_equals_single_machine(client, f, a, b, n, chunk, use_client):
    got = kd.integrate(f, a, b, n, chunk=chunk, client=client if use_client else None)
    want = kavlor.integrate(f, a, b, n, chunk=chunk)
    assert (type(got), got) == (type(want), want), f"n={n} on [{a}, {b}] chunk={chunk}: got {got!r} want {want!r}"
    if a == b:
        assert got == 0.0


def test_rule_of_too_many_blocks_names_a_chunk_that_works():
    with pytest.raises(ValueError, match=f"use chunk >= {-(-LARGEST_ORDER // kd.MAX_BLOCKS)}$"):
        kd.gauss_legendre(LARGEST_ORDER, chunk=64)
    x, _ = kd.gauss_legendre(LARGEST_ORDER, chunk=-(-LARGEST_ORDER // kd.MAX_BLOCKS))
    assert x.numblocks == (kd.MAX_BLOCKS,)


@pytest.mark.parametrize("n, chunk", [(1, 1), (10, 3), (10_000, 1), (LARGEST_ORDER, 64), (LARGEST_ORDER, 1)])
def test_integral_graph_is_bounded(n, chunk):
    tasks = kd.integration_tasks(np.exp, 0.0, 1.0, n, chunk)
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
    tasks = kd.integration_tasks(f, -1.0, 2.0, 5000, 1, (7.0, 0.5))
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
def test_integrate_where_values_overflow_does_not_depend_on_chunk(client, f, n):
    """inf, nan or the exact sum's double as kavlor.integrate gives them, for every chunk."""
    want = kavlor.integrate(f, -1.0, 1.0, n, chunk=n)
    got = [kd.integrate(f, -1.0, 1.0, n, chunk=chunk, client=client) for chunk in range(1, n + 1)]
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
def test_bad_arguments(n, a, b, chunk, error):
    """The package's convention: TypeError for the wrong type, ValueError out of range."""
    with pytest.raises(error):
        kd.gauss_legendre(n, a, b, chunk=chunk)
    with pytest.raises(error):
        kd.integrate(np.exp, a, b, n, chunk=chunk)
