"""Whole rules: roots_legendre, roots_legendre_brute and the arrays they return. The properties
every rule has (mirror image, exactness, nodes, threads) are in tests/rules/test_properties.py."""

import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from _kavlor import roots_legendre, roots_legendre_brute

EPS = np.finfo(np.float64).eps
MIDDLE = 6.123233995736766e-17  # cos of the double nearest pi/2


def brute_weight_tolerance(n):
    """Relative error of the Newton weights: they use P_n' at the iterate before the
    root, up to 1e-15 away, and |P_n''/P_n'| grows like n^2."""
    return max(4 * EPS, 2e-15 * n * n)


ROOTS_LEGENDRE_DOC = """roots_legendre(n: int) -> tuple


Return all Gauss–Legendre nodes and weights for order *n*.

Returns
-------
(theta, weight) : tuple(ndarray, ndarray)
    Two 1‑D NumPy arrays of length *n* (zero‑copy).

"""
ROOTS_LEGENDRE_BRUTE_DOC = """roots_legendre_brute(n: int) -> tuple

Return (x, w) as NumPy arrays for Gauss–Legendre rule of order n.
"""


def test_docstrings():
    assert roots_legendre.__doc__ == ROOTS_LEGENDRE_DOC
    assert roots_legendre_brute.__doc__ == ROOTS_LEGENDRE_BRUTE_DOC


@pytest.mark.parametrize(
    "n, x, w",
    [
        (1, [MIDDLE], [2.0]),
        (2, [-0.5773502691896257, 0.5773502691896257], [1.0, 1.0]),
        (
            3,
            [-0.7745966692414833, MIDDLE, 0.7745966692414834],
            [0.5555555555555556, 0.8888888888888888, 0.5555555555555556],
        ),
        (4, [-0.8611363115940525, -0.3399810435848562, 0.3399810435848563, 0.8611363115940526], None),
    ],
)
def test_small_rules_exact(n, x, w):
    got_x, got_w = roots_legendre(n)
    assert got_x.tolist() == x
    if w is not None:
        assert got_w.tolist() == w


@pytest.mark.parametrize("function", [roots_legendre, roots_legendre_brute])
def test_order_zero_gives_empty_arrays(function):
    for a in function(0):
        assert a.dtype == np.float64 and a.shape == (0,)


def test_brute_order_one():
    x, w = roots_legendre_brute(1)
    assert (x.tolist(), w.tolist()) == ([0.0], [2.0])
    assert not np.signbit(x[0])


def newton_rule(n):
    """The Newton rule one root at a time, each operation as the core performs it."""
    x, w = [0.0] * n, [0.0] * n
    for i in range((n + 1) // 2):
        z = math.cos(((i + 0.75) * 3.141592653589793) / (0.5 + n))
        while True:
            p, previous = 1.0, 0.0
            for j in range(1, n + 1):
                j = float(j)
                p, previous = (((j + j) - 1.0) * z * p - previous * (j - 1.0)) / j, p
            d = ((z * p - previous) * n) / (z * z - 1.0)
            root = z - p / d
            if not abs(root - z) > 1e-15:
                break
            z = root
        w[i] = w[n - 1 - i] = 2.0 / (((1.0 - root * root) * d) * d)
        # The middle root of an odd order is 0 by symmetry, its weight as computed.
        if 2 * i + 1 == n:
            root = 0.0
        x[i], x[n - 1 - i] = -root, root
    return x, w


def test_brute_matches_one_root_at_a_time():
    for n in list(range(1, 40)) + [64, 101, 257, 400]:
        x, w = roots_legendre_brute(n)
        assert (x.tolist(), w.tolist()) == newton_rule(n), n


@pytest.mark.parametrize("n", [1, 2, 3, 5, 64, 99, 100, 101, 150, 1000, 3000])
def test_generators_agree(n):
    """Nodes within a few ulps; weights within the error of the Newton weights."""
    x, w = roots_legendre(n)
    xb, wb = roots_legendre_brute(n)
    assert np.max(np.abs(x - xb)) <= 4 * EPS
    assert np.max(np.abs(w - wb) / w) <= brute_weight_tolerance(n)


def test_zero_copy_arrays_share_a_capsule():
    a, b = roots_legendre(4)
    assert a.base is b.base and type(a.base).__name__ == "PyCapsule"
    for array in (a, b):
        assert (array.dtype, array.shape, array.strides) == (np.float64, (4,), (8,))
        assert not array.flags.owndata and array.flags.writeable


def test_one_array_outlives_the_other():
    a, b = roots_legendre(1000)
    view = b[10:20]
    del a, b
    assert view.tolist() == roots_legendre(1000)[1][10:20].tolist()
    view[0] = -1.0
    assert roots_legendre(1000)[1][10] > 0


def test_write_changes_only_that_element():
    x, w = roots_legendre(5)
    before = w.copy()
    w[0] = 42.0
    assert w.tolist() == [42.0] + before[1:].tolist()
    assert roots_legendre(5)[1].tolist() == before.tolist()


def test_brute_arrays_own_their_data():
    for a in roots_legendre_brute(4):
        assert a.flags.owndata and a.base is None and a.flags.writeable and a.flags.c_contiguous


@pytest.mark.parametrize(
    "call",
    [
        lambda: roots_legendre(-1),
        lambda: roots_legendre(4294967296),
        lambda: roots_legendre(2.0),
        lambda: roots_legendre("3"),
        lambda: roots_legendre(),
        lambda: roots_legendre_brute(2147483648),
        lambda: roots_legendre_brute(-2147483649),
        lambda: roots_legendre_brute(3.0),
    ],
)
def test_unconvertible_arguments_raise_type_error(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


@pytest.mark.parametrize("n", [-1, -2147483648])
def test_brute_negative_order_raises_length_error(n):
    with pytest.raises(ValueError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        roots_legendre_brute(n)


def test_keywords():
    assert roots_legendre(n=3)[1].tolist() == roots_legendre(3)[1].tolist()
    assert roots_legendre_brute(n=3)[1].tolist() == roots_legendre_brute(3)[1].tolist()


def run_python(code, **env):
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env={**os.environ, **env},
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_rule_too_large_for_memory_raises_memory_error():
    """Overcommitted memory would kill the process while it zero-fills; the check refuses first."""
    code = """
        import os
        from _kavlor import roots_legendre, roots_legendre_brute
        memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
        for function, largest in ((roots_legendre, 2**32 - 1), (roots_legendre_brute, 2**31 - 1)):
            n = min(largest, memory // 32 + 1)
            try:
                function(n)
            except MemoryError:
                print("MemoryError", end=" ")
        print(roots_legendre(3)[1].tolist() == [5 / 9, 8 / 9, 5 / 9] or roots_legendre(3)[1].tolist())
    """
    assert run_python(code) == "MemoryError MemoryError True\n"


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.parametrize("function, n, calls", [(roots_legendre, 200_000, 300), (roots_legendre_brute, 1000, 300)])
def test_repeated_calls_do_not_leak(function, n, calls):
    for _ in range(20):
        function(n)
    before = resident_bytes()
    for _ in range(calls):
        x, w = function(n)
        del x, w
    growth = resident_bytes() - before
    assert growth < 4 * 2**20, f"resident memory grew by {growth} bytes"


@pytest.mark.parametrize("module", ["_kavlor", "kavlor._native"])
def test_library_has_no_fused_multiply_add(module):
    """A contracted a * b + c rounds once, not twice, and changes last bits. The one place
    allowed fused operations is the faithful evaluation's SIMD kernels (the batches of every
    faithful family), whose exact two-products use them (and give the bits of
    Dekker's splitting)."""
    import importlib
    import re
    import shutil

    if shutil.which("objdump") is None:
        pytest.skip("objdump is not installed")
    path = importlib.import_module(module).__file__
    listing = subprocess.run(["objdump", "-d", path], capture_output=True, text=True, check=True).stdout
    fused, function = set(), None
    for line in listing.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
        elif "vfmadd" in line or "vfmsub" in line or "vfnm" in line:
            fused.add(function)
    # BatchOf<simd::Avx2 or simd::Avx512, family>, for every family but the classic one.
    kernels = r"_ZN6kavlor6detail7BatchOfINS0_4simd(4Avx2|6Avx512)E"
    assert all(re.match(kernels, name or "") and "ClassicLegendre" not in name for name in fused), fused
