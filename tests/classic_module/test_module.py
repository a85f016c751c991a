"""The module _kavlor as Python sees it: import, docstrings, QuadPair and GLPair."""

import math
import os
import shutil
import subprocess

import pytest

import _kavlor
from _kavlor import GLPair, QuadPair

PI = 3.141592653589793

GLPAIR_DOC = """
Return the *k*-th Gauss–Legendre node/weight pair for *n* points.

Parameters
----------
n : int
    Quadrature order (number of nodes).
k : int
    1-based index of the desired node (1 ≤ k ≤ n).

Returns
-------
QuadPair
"""

QUADPAIR_DOC = """
A single Gauss–Legendre node/weight pair.

Attributes
----------
theta : float   – angle in radians  (0 <= theta <= pi)
weight: float   – quadrature weight
"""

QUADPAIR_INIT_DOC = """__init__(*args, **kwargs)
Overloaded function.

1. __init__(self: _kavlor.QuadPair, theta: float, weight: float) -> None

Create a QuadPair from (theta, weight).

2. __init__(self: _kavlor.QuadPair) -> None
"""


def test_module_docstring_and_registration_order():
    assert _kavlor.__doc__ == "Python bindings for Kavlor (Gauss-Legendre utilities)"
    public = [name for name in vars(_kavlor) if not name.startswith("__")]
    assert public == ["QuadPair", "GLPair", "roots_legendre", "roots_legendre_brute"]


def signed(signature, doc):
    """A function's __doc__ as pybind11 writes it: its signature line, a blank line, the docstring."""
    return f"{signature}\n\n{doc}\n"


@pytest.mark.parametrize(
    "obj, doc",
    [
        (GLPair, signed("GLPair(n: int, k: int) -> _kavlor.QuadPair", GLPAIR_DOC)),
        (QuadPair, QUADPAIR_DOC),
        (QuadPair.__init__, QUADPAIR_INIT_DOC),
        (QuadPair.theta, "Angle theta of the node (radians)."),
        (QuadPair.weight, "Quadrature weight for this node."),
        (QuadPair.x, signed("x(self: _kavlor.QuadPair) -> float", "Return cos(theta): the node mapped to x-space.")),
    ],
)
def test_docstrings(obj, doc):
    assert obj.__doc__ == doc


@pytest.mark.parametrize("doc, characters, octets", [(GLPAIR_DOC, 223, 229), (QUADPAIR_DOC, 157, 163)])
def test_docstring_lengths(doc, characters, octets):
    assert (len(doc), len(doc.encode())) == (characters, octets)


@pytest.mark.parametrize(
    "n, k, theta, weight",
    [
        (1, 1, 1.5707963267948966, 2.0),
        (2, 1, 0.9553166181245093, 1.0),
        (2, 2, 2.186276035465284, 1.0),
        (3, 1, 0.684719203002283, 0.5555555555555556),
        (3, 2, 1.5707963267948966, 0.8888888888888888),
        (3, 3, 2.4568734505875103, 0.5555555555555556),
        (29, 15, 1.5707963267948966, 0.10647938171831425),
        (59, 30, 1.5707963267948966, 0.05279801262199043),
        (99, 50, 1.5707963267948966, 0.031573396892175656),
        (100, 50, 1.5551667060340237, 0.031255423453863354),
        (100, 51, 1.5864259475557694, 0.031255423453863354),
        (100, 1, 0.023928513799576872, 0.0007346344905056717),
        (100, 100, 3.1176641397902163, 0.0007346344905056717),
    ],
)
def test_tabulated_pairs_exact(n, k, theta, weight):
    p = GLPair(n, k)
    assert (p.theta, p.weight) == (theta, weight), f"GLPair({n}, {k}) = {p.theta!r}, {p.weight!r}"


# Reference values of the expansion: theta bit for bit; the weight may move by an ulp
# or two with a sine that is not correctly rounded.
@pytest.mark.parametrize(
    "n, k, theta, weight",
    [
        (101, 1, 0.02369276681165102, 0.0007202317064018636),
        (101, 20, 0.6113124311515366, 0.017763820455611815),
        (101, 21, 0.6422629911544193, 0.018539692682293357),
        (101, 22, 0.6732136378974871, 0.019297805217917633),
        (101, 51, 1.5707963267948966, 0.03095127623975655),
        (1000000, 1, 2.4048243552834945e-06, 7.420753950655385e-12),
    ],
)
def test_expansion_reference_values(n, k, theta, weight):
    p = GLPair(n, k)
    assert p.theta == theta, f"GLPair({n}, {k}).theta = {p.theta!r}, want {theta!r}"
    assert abs(p.weight - weight) <= 2 * math.ulp(weight), f"weight {p.weight!r}, want {weight!r}"


@pytest.mark.parametrize("n", [1, 2, 3, 4, 99, 100, 101, 102, 1001, 4294967294, 4294967295])
def test_mirroring(n):
    for k in {1, max(1, n // 2), (n + 1) // 2}:
        p, q = GLPair(n, k), GLPair(n, n + 1 - k)
        assert q.weight == p.weight
        if 2 * k - 1 < n:
            assert q.theta == PI - p.theta, (n, k)


def test_order_101_uses_the_expansion_and_mirrors():
    middle, below, above = GLPair(101, 51), GLPair(101, 50), GLPair(101, 52)
    assert middle.theta == 1.5707963267948966
    assert (above.theta, above.weight) == (PI - below.theta, below.weight)


def test_largest_orders():
    n = 4294967295
    middle = GLPair(n, 2147483648)
    assert abs(middle.theta - math.pi / 2) <= 2 * math.ulp(math.pi / 2)
    assert middle.weight == pytest.approx(math.pi / (n + 0.5), rel=1e-12)
    for order, k in [(4294967294, 1), (4294967294, 2147483647), (n, 1), (n, n)]:
        p = GLPair(order, k)
        assert 0 < p.theta < PI and 0 < p.weight < 1e-9, (order, k, p)


@pytest.mark.parametrize("n, k", [(0, 0), (0, 1), (1, 0), (5, 6), (101, 102), (4294967294, 4294967295)])
def test_glpair_outside_domain_raises_value_error(n, k):
    with pytest.raises(ValueError, match=r"n ≥ 1 and 1 ≤ k ≤ n"):
        GLPair(n, k)


@pytest.mark.parametrize(
    "args",
    [(2, 1.0), (2.0, 1), (-1, 1), (4294967296, 1), (2, "1"), (2,), (2, 1, 3)],
)
def test_glpair_rejects_unconvertible_arguments(args):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        GLPair(*args)


def test_glpair_keywords_index_and_fresh_objects():
    class Index:
        def __index__(self):
            return 2

    a, b = GLPair(n=2, k=1), GLPair(Index(), 1)
    assert a is not b
    assert (a.theta, a.weight) == (b.theta, b.weight) == (0.9553166181245093, 1.0)
    assert (GLPair(3, 1).x(), GLPair(1, 1).x()) == (math.cos(0.684719203002283), 6.123233995736766e-17)


@pytest.mark.parametrize(
    "args, text",
    [
        ((0.5, 0.25), "<QuadPair theta=0.500000, weight=0.250000>"),
        ((3.141592653589793, 1e-7), "<QuadPair theta=3.141593, weight=0.000000>"),
        ((-0.5, 2), "<QuadPair theta=-0.500000, weight=2.000000>"),
        ((1e20, 1.0), "<QuadPair theta=100000000000000000000.000000, weight=1.000000>"),
        ((1e300, -0.0), f"<QuadPair theta={1e300:f}, weight=-0.000000>"),
        ((math.inf, -math.inf), "<QuadPair theta=inf, weight=-inf>"),
        ((math.nan, -math.nan), "<QuadPair theta=nan, weight=-nan>"),
    ],
)
def test_quadpair_text_form(args, text):
    q = QuadPair(*args)
    assert repr(q) == str(q) == text


def test_quadpair_values_and_x():
    q = QuadPair(theta=3.141592653589793, weight=1e-7)
    assert (q.theta, q.weight, q.x()) == (3.141592653589793, 1e-7, -1.0)
    assert QuadPair(0.0, 1.0).x() == 1.0
    assert QuadPair(10.0, -1.0).x() == math.cos(10.0)
    empty = QuadPair()
    assert (empty.theta, empty.weight) == (0.0, 0.0)
    assert GLPair(3, 2).__repr__() == "<QuadPair theta=1.570796, weight=0.888889>"


def test_quadpair_is_read_only():
    q = QuadPair(0.5, 0.25)
    for name in ("theta", "weight", "name"):
        with pytest.raises(AttributeError):
            setattr(q, name, 1.0)
    with pytest.raises(AttributeError):
        del q.theta
    assert (q.theta, q.weight) == (0.5, 0.25)
    assert not hasattr(q, "__dict__")


@pytest.mark.parametrize("call", [lambda: QuadPair("0.5", 1.0), lambda: QuadPair(0.5), lambda: QuadPair(1, 2).x(1)])
def test_quadpair_rejects_bad_arguments(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


def test_import_refused_by_other_python(tmp_path):
    """The built library, loaded by CPython 3.13, refuses to initialise."""
    pyenv_root = subprocess.run(["pyenv", "root"], capture_output=True, text=True, check=True).stdout.strip()
    python313 = os.path.join(pyenv_root, "versions", "3.13.0", "bin", "python3.13")
    if not os.path.exists(python313):
        pytest.skip("pyenv's CPython 3.13 is not installed")
    shutil.copy(_kavlor.__file__, tmp_path / "_kavlor.so")
    # Lazy binding, so that the library's init function can run and refuse: with
    # immediate binding the loader stops first at a 3.12-only C-API symbol.
    script = (
        "import os, sys\nsys.setdlopenflags(os.RTLD_LAZY)\n"
        "try:\n import _kavlor\nexcept ImportError as e:\n print(e)\n print(sys.version)"
    )
    out = subprocess.run([python313, "-c", script], cwd=tmp_path, capture_output=True, text=True, check=True).stdout
    message, version = out.split("\n", 1)
    want = "Python version mismatch: module was compiled for Python 3.12, but the interpreter version is incompatible: "
    assert message == want + version.rstrip("\n") + "."
    assert version.startswith("3.13")
