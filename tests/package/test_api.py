"""The package's face: the faithful functions at the top, roots_legendre as SciPy's drop-in,
single nodes as values, the classic evaluation in kavlor.classic, and one version."""

import copy
import importlib.metadata
import inspect
import math
import pickle
import subprocess
import sys
import sysconfig
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest
import scipy.special

import kavlor
import kavlor.classic
from kavlor import Node, gauss_legendre, gauss_legendre_node, gauss_legendre_slice

LARGEST = 4294967295


def same_bits(got, want):
    return got.shape == want.shape and np.array_equal(got.view(np.int64), want.view(np.int64))


# --- roots_legendre, SciPy's drop-in


def test_roots_legendre_has_scipys_signature():
    """The same parameters, kinds and defaults; kavlor's are annotated as well."""

    def parameters(function):
        return [(p.name, p.kind, p.default) for p in inspect.signature(function).parameters.values()]

    assert parameters(kavlor.roots_legendre) == parameters(scipy.special.roots_legendre)


@pytest.mark.parametrize("n", [1, 2, 5, 5.0, np.float32(7), np.int8(9), True, Fraction(10, 2), Decimal(6),
                               np.array(5), 100, 1001])  # fmt: skip
def test_roots_legendre_takes_what_scipy_takes(n):
    x, w = kavlor.roots_legendre(n)
    want_x, want_w = scipy.special.roots_legendre(n)
    faithful_x, faithful_w = gauss_legendre(int(n))
    assert same_bits(x, faithful_x) and same_bits(w, faithful_w)
    assert x.dtype == want_x.dtype == np.float64 and x.shape == want_x.shape
    assert np.allclose(x, want_x, rtol=0, atol=1e-14) and np.allclose(
        w, want_w, rtol=1e-6, atol=0
    )  # SciPy's end weights lose digits


@pytest.mark.parametrize("n", [0, -1, 2.5, "10", None, math.nan, math.inf, 5 + 0j, np.array([5])], ids=repr)
def test_roots_legendre_raises_scipys_errors(n):
    with pytest.raises(Exception) as want:
        scipy.special.roots_legendre(n)
    with pytest.raises(Exception) as got:
        kavlor.roots_legendre(n)
    assert (type(got.value), str(got.value)) == (type(want.value), str(want.value))


def test_roots_legendre_mu():
    x, w, mu = kavlor.roots_legendre(5, mu=True)
    assert (type(mu), mu) == (float, 2.0) == (type(scipy.special.roots_legendre(5, mu=True)[2]), 2.0)
    assert len(kavlor.roots_legendre(5, True)) == 3 and len(kavlor.roots_legendre(5, mu=False)) == 2


def test_roots_legendre_beyond_the_largest_order_names_the_range():
    with pytest.raises(ValueError, match=r"^n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296$"):
        kavlor.roots_legendre(LARGEST + 1)


@pytest.mark.parametrize("n", [5, 101, 1001, 100_001])
def test_middle_node_is_zero_and_the_rule_symmetric(n):
    x, w = kavlor.roots_legendre(n)
    assert x[n // 2] == 0.0 and np.array_equal(x[::-1], -x) and same_bits(w[::-1], w)


# --- gauss_legendre_node


@pytest.mark.parametrize("n", [1, 2, 3, 7, 100, 101, 1000, 1001, 54321])
def test_node_is_the_element_of_the_whole_rule(n):
    x, w = gauss_legendre(n)
    _, _, theta = gauss_legendre_slice(n, 0, n, angles=True)
    for k in sorted({0, 1, n // 2, (n - 1) // 2, n - 2, n - 1} & set(range(n))):
        node = gauss_legendre_node(n, k)
        assert (node.x, node.w, node.theta) == (x[k], w[k], theta[k]), (n, k)


def test_node_of_the_largest_order():
    middle, first = gauss_legendre_node(LARGEST, LARGEST // 2), gauss_legendre_node(LARGEST, 0)
    assert (middle.x, middle.theta) == (0.0, 1.5707963267948966)
    last = gauss_legendre_node(LARGEST, LARGEST - 1)
    assert (last.x, last.w) == (-first.x, first.w) and first.x == -1.0
    x, w, theta = gauss_legendre_slice(LARGEST, LARGEST - 1, LARGEST, angles=True)
    assert (last.x, last.w, last.theta) == (x[0], w[0], theta[0])


@pytest.mark.parametrize(
    "a, b, equal",
    [
        ((0.5, 0.25, 1.0), (0.5, 0.25, 1.0), True),
        ((0.0, 1.0, 1.5), (-0.0, 1.0, 1.5), True),
        ((0.5, 0.25, 1.0), (0.5, 0.25, 1.0000000000000002), False),
        ((0.5, 0.25, 1.0), (0.25, 0.5, 1.0), False),
        ((math.nan, 1.0, 1.0), (math.nan, 1.0, 1.0), False),
    ],
)
def test_node_equality_and_hash_by_value(a, b, equal):
    p, q = Node(*a), Node(*b)
    assert (p == q, p != q) == (equal, not equal)
    if equal:
        assert hash(p) == hash(q)


def test_node_is_an_immutable_value():
    node = gauss_legendre_node(LARGEST, 7)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        copied = pickle.loads(pickle.dumps(node, protocol))
        assert type(copied) is Node and copied is not node and copied == node
    assert copy.copy(node) == node == copy.deepcopy(node) == Node(x=node.x, w=node.w, theta=node.theta)
    assert node != (node.x, node.w, node.theta) and len({node, copy.copy(node)}) == 1
    for name in ("x", "w", "theta", "other"):
        with pytest.raises(AttributeError):
            setattr(node, name, 1.0)


@pytest.mark.parametrize(
    "node",
    [
        gauss_legendre_node(LARGEST, 0),
        gauss_legendre_node(1001, 500),
        Node(1e-5, 5e-324, math.pi),
        Node(-0.0, math.inf, math.nan),
    ],
    ids=repr,
)
def test_node_repr_is_exact(node):
    assert repr(node) == f"Node(x={node.x!r}, w={node.w!r}, theta={node.theta!r})"
    if node == node:
        assert eval(repr(node), {"Node": Node}) == node


# --- The classic evaluation and the version


def test_classic_functions_live_in_their_submodule():
    assert kavlor.classic.__all__ == [
        "GLPair",
        "QuadPair",
        "roots_legendre",
        "roots_legendre_brute",
        "roots_legendre_slice",
    ]
    assert not any(
        hasattr(kavlor, name) for name in ("GLPair", "QuadPair", "roots_legendre_brute", "roots_legendre_slice")
    )
    x, _ = kavlor.classic.roots_legendre(5)
    assert x[2] == math.cos(kavlor.classic.GLPair(5, 3).theta) != 0.0


def test_one_version():
    assert kavlor.__version__ == importlib.metadata.version("kavlor")
    command = Path(sysconfig.get_path("scripts")) / "kavlor"  # the installed command
    out = subprocess.run([command, "--version"], capture_output=True, text=True, check=True).stdout
    assert out == f"kavlor {kavlor.__version__}\n"


# --- What `import kavlor` loads


def run_python(code):
    """The standard output of a fresh interpreter running code."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout


def test_import_reads_no_metadata_and_loads_submodules_on_first_use():
    """The version is written at build time: no importlib.metadata (some 50 ms). kavlor.classic
    and kavlor.dask load when first used, as SciPy's submodules do, and dir(kavlor) lists them."""
    out = run_python(
        "import sys, kavlor\n"
        "print([m for m in ('importlib.metadata', 'kavlor.classic', 'kavlor.dask', 'dask') if m in sys.modules])\n"
        "print({'classic', 'dask'} <= set(dir(kavlor)), kavlor.classic.GLPair(3, 1).weight > 0,\n"
        "      kavlor.classic is sys.modules['kavlor.classic'], kavlor.dask.MAX_TASKS)\n"
        "try:\n"
        "    kavlor.elsewhere\n"
        "except AttributeError as error:\n"
        "    print(error)\n"
    )
    assert out == "[]\nTrue True True 1024\nmodule 'kavlor' has no attribute 'elsewhere'\n"


def test_dask_missing_is_an_error_only_where_kavlor_dask_is_used():
    """Without Dask, kavlor works, help(kavlor) too (dir leaves kavlor.dask out, so that pydoc
    does not fetch it), and kavlor.dask raises the ImportError that names the extra."""
    out = run_python(
        "import pydoc, sys\n"
        "sys.modules['dask'] = None\n"
        "import kavlor\n"
        "print(kavlor.gauss_legendre(3)[1].sum(), 'dask' in dir(kavlor), 'gauss_radau' in pydoc.render_doc(kavlor))\n"
        "try:\n"
        "    kavlor.dask\n"
        "except ImportError as error:\n"
        "    print(error)\n"
    )
    assert out == "2.0 False True\nkavlor.dask needs Dask: pip install 'kavlor[dask]'\n"
