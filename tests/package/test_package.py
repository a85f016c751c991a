"""The package kavlor: slices of rules, rules on [a, b], and chunked integration."""

import cmath
import inspect
import math
import sys
import tracemalloc
from fractions import Fraction

import numpy as np
import pytest

import kavlor
import kavlor.dask
from kavlor import gauss_legendre, gauss_legendre_slice, integrate
from kavlor._exact_sum import ExactSum
from kavlor.classic import GLPair, roots_legendre, roots_legendre_slice

LARGEST = 4294967295


def test_slice_of_the_largest_order():
    """The middle and both ends of the rule of 4294967295 nodes, without the rule."""
    middle = LARGEST // 2
    x, w, theta = roots_legendre_slice(LARGEST, middle - 1, middle + 2, angles=True)
    pairs = [GLPair(LARGEST, LARGEST - i) for i in range(middle - 1, middle + 2)]
    assert theta.tolist() == [p.theta for p in pairs] and w.tolist() == [p.weight for p in pairs]
    assert x.tolist() == [p.x() for p in pairs]
    _, _, ends = roots_legendre_slice(LARGEST, LARGEST - 14, LARGEST, angles=True)
    assert np.all(np.diff(ends) < 0) and ends[-1] == GLPair(LARGEST, 1).theta


def test_slice_writes_into_given_arrays():
    x, w, theta = np.empty(5), np.full(5, np.nan), np.empty(5)
    got = roots_legendre_slice(300, 100, 105, x=x, w=w, theta=theta)
    assert got[0] is x and got[1] is w and got[2] is theta
    want_x, want_w = roots_legendre(300)
    assert np.array_equal(x, want_x[100:105]) and np.array_equal(w, want_w[100:105])


@pytest.mark.parametrize(
    "args, kwargs, error",
    [
        ((0, 0, 0), {}, ValueError),
        ((LARGEST + 1, 0, 1), {}, ValueError),
        ((10, 5, 4), {}, ValueError),
        ((10, -1, 4), {}, ValueError),
        ((10, 0, 11), {}, ValueError),
        ((10, 0, 4), {"x": np.empty(5)}, ValueError),
        ((10, 0, 4), {"x": np.empty(4, dtype=np.float32)}, TypeError),
        ((10, 0, 4), {"x": np.empty(8)[::2]}, ValueError),
        ((10, 0, 4), {"x": np.empty(4), "w": None, "theta": None, "angles": "yes"}, TypeError),
    ],
)
def test_slice_rejects_bad_arguments(args, kwargs, error):
    with pytest.raises(error):
        roots_legendre_slice(*args, **kwargs)


def test_rule_too_large_for_memory_raises_memory_error():
    with pytest.raises(MemoryError):
        gauss_legendre(LARGEST)
    assert gauss_legendre(3)[1].tolist() == [5 / 9, 8 / 9, 5 / 9]


def test_slice_rejects_read_only_and_shared_outputs():
    read_only = np.empty(4)
    read_only.flags.writeable = False
    shared = np.empty(4)
    for kwargs in ({"x": read_only}, {"x": shared, "w": shared}):
        with pytest.raises(ValueError):
            roots_legendre_slice(10, 0, 4, **kwargs)


def faithful_rule(n):
    return gauss_legendre_slice(n, 0, n)


def mapped(x, a, b):
    """Node x of [-1, 1] on [a, b] as the package maps it, one node at a time in Python's
    floats: a + h (1 + x) near a, m + h x in the middle, b - h (1 - x) near b, with h and m
    the half-length and midpoint; the middle form kept between the other two's ends."""
    half, middle = (b - a) / 2, (a + b) / 2
    if x <= -0.5:
        return a + half * (1 + x)
    if x >= 0.5:
        return b - half * (1 - x)
    ends = sorted([a + half * 0.5, b - half * 0.5])
    return min(max(middle + half * x, ends[0]), ends[1])


@pytest.mark.parametrize("a, b", [(0.0, 1.0), (2.0, -3.0), (5.0, 5.0), (-1e300, 1e300), (0.1, 0.7)])
def test_gauss_legendre_maps_to_any_interval(a, b):
    x, w = gauss_legendre(50, a, b)
    want_x, want_w = faithful_rule(50)
    assert x.tolist() == [mapped(node, a, b) for node in want_x.tolist()]
    assert np.array_equal(w, want_w * ((b - a) / 2))
    assert math.fsum(w) == pytest.approx(b - a, rel=1e-15)


def test_gauss_legendre_angles():
    theta, w = gauss_legendre(7, 0.0, 4.0, angles=True)
    _, want_w, want_theta = gauss_legendre_slice(7, 0, 7, angles=True)
    assert np.array_equal(theta, want_theta) and np.array_equal(w, want_w * 2.0)


ORDER_RANGE = "n must satisfy 1 ≤ n ≤ 4294967295"


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: gauss_legendre(0), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: gauss_legendre(LARGEST + 1), ValueError, f"{ORDER_RANGE}; got n=4294967296"),
        (lambda: gauss_legendre(2.0), TypeError, "n must be an integer; got float"),
        (lambda: gauss_legendre(2.5), TypeError, "n must be an integer; got float"),
        (lambda: gauss_legendre("3"), TypeError, "n must be an integer; got str"),
        (lambda: gauss_legendre(3, math.inf), ValueError, "a must be a finite real number; got a=inf"),
        (lambda: gauss_legendre(3, 0.0, math.nan), ValueError, "b must be a finite real number; got b=nan"),
        (lambda: gauss_legendre(3, "a"), TypeError, "a must be a real number; got str"),
        (lambda: gauss_legendre(3, 0.0, True), TypeError, "b must be a real number; got bool"),
        (lambda: integrate(np.exp, 0.0, 1.0, 0), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: integrate(np.exp, 0.0, 1.0, 10.0), TypeError, "n must be an integer; got float"),
        (lambda: integrate(np.exp, 0.0, 1.0, 10, chunk=0), ValueError, "chunk must satisfy chunk ≥ 1; got chunk=0"),
        (lambda: integrate(np.exp, 0.0, 1.0, 10, chunk=2.0), TypeError, "chunk must be an integer; got float"),
        (lambda: kavlor.gauss_legendre_node(5, 5), ValueError, "k must satisfy 0 ≤ k ≤ n - 1 = 4; got k=5"),
        (lambda: kavlor.gauss_legendre_node(5, -1), ValueError, "k must satisfy 0 ≤ k ≤ n - 1 = 4; got k=-1"),
        (lambda: kavlor.gauss_legendre_node(0, 0), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: kavlor.gauss_legendre_node(5.0, 1), TypeError, "n must be an integer; got float"),
        (
            lambda: kavlor.gauss_legendre_slice(5, 0, 6),
            ValueError,
            "stop must satisfy start ≤ stop ≤ n, here 0 ≤ stop ≤ 5; got stop=6",
        ),
        (lambda: kavlor.gauss_legendre_slice("5", 0, 5), TypeError, "n must be an integer; got str"),
        # Orders, elements and chunks of every function.
        (lambda: kavlor.gauss_lobatto(1), ValueError, "n must satisfy 2 ≤ n ≤ 4294967295; got n=1"),
        (lambda: kavlor.gauss_radau(2.0), TypeError, "n must be an integer; got float"),
        (
            lambda: kavlor.gauss_lobatto_slice(5, 0, 6),
            ValueError,
            "stop must satisfy start ≤ stop ≤ n, here 0 ≤ stop ≤ 5; got stop=6",
        ),
        (lambda: kavlor.gauss_radau_node(3, 3), ValueError, "k must satisfy 0 ≤ k ≤ n - 1 = 2; got k=3"),
        (lambda: kavlor.dask.gauss_legendre(0), ValueError, f"{ORDER_RANGE}; got n=0"),
        (lambda: kavlor.dask.integrate(np.exp, 0.0, 1.0, "5"), TypeError, "n must be an integer; got str"),
        (
            lambda: kavlor.dask.integrate(np.exp, 0.0, 1.0, 5, chunk=0),
            ValueError,
            "chunk must satisfy chunk ≥ 1; got chunk=0",
        ),
        # Intervals.
        (lambda: kavlor.gauss_lobatto(3, 0.0, math.inf), ValueError, "b must be a finite real number; got b=inf"),
        (lambda: kavlor.gauss_radau(3, "0"), TypeError, "a must be a real number; got str"),
        (lambda: integrate(np.exp, None, 1.0, 3), TypeError, "a must be a real number; got NoneType"),
        (lambda: kavlor.dask.gauss_legendre(3, np.True_), TypeError, "a must be a real number; got bool"),
        # Yes-or-no arguments take True and False (np.True_ and np.False_ too) and nothing else,
        # checked before anything is computed: a rule of 2^32 - 1 nodes would raise MemoryError.
        (lambda: gauss_legendre(3, angles="no"), TypeError, "angles must be True or False; got str"),
        (lambda: kavlor.gauss_lobatto(3, angles="no"), TypeError, "angles must be True or False; got str"),
        (lambda: kavlor.gauss_radau(LARGEST, angles=1), TypeError, "angles must be True or False; got int"),
        (lambda: gauss_legendre(LARGEST, barycentric="yes"), TypeError, "barycentric must be True or False; got str"),
        (
            lambda: kavlor.gauss_lobatto(LARGEST, barycentric="yes"),
            TypeError,
            "barycentric must be True or False; got str",
        ),
        (
            lambda: kavlor.gauss_radau(LARGEST, barycentric=None),
            TypeError,
            "barycentric must be True or False; got NoneType",
        ),
        (lambda: gauss_legendre_slice(3, 0, 3, angles="yes"), TypeError, "angles must be True or False; got str"),
        (lambda: kavlor.gauss_lobatto_slice(3, 0, 3, angles=1), TypeError, "angles must be True or False; got int"),
        (
            lambda: kavlor.gauss_radau_slice(3, 0, 3, angles=None),
            TypeError,
            "angles must be True or False; got NoneType",
        ),
        (
            lambda: integrate(np.exp, 0.0, 1.0, LARGEST, chunk=LARGEST, progress="no"),
            TypeError,
            "progress must be True or False; got str",
        ),
        (lambda: kavlor.dask.gauss_legendre(3, angles="no"), TypeError, "angles must be True or False; got str"),
        # Strings that name a choice: TypeError for anything but a str, ValueError for another
        # string, a lone surrogate too.
        (lambda: kavlor.gauss_radau(3, end=None), TypeError, "end must be 'a' or 'b'; got NoneType"),
        (lambda: kavlor.gauss_radau_node(3, 0, end=1), TypeError, "end must be 'a' or 'b'; got int"),
        (lambda: kavlor.gauss_radau_slice(3, 0, 3, end=b"a"), TypeError, "end must be 'a' or 'b'; got bytes"),
        (lambda: kavlor.gauss_radau(3, end="\ud800"), ValueError, "end must be 'a' or 'b'; got end='\\ud800'"),
        (lambda: kavlor.gauss_radau_node(3, 0, end="\ud800"), ValueError, "end must be 'a' or 'b'; got end='\\ud800'"),
        (
            lambda: kavlor.gauss_radau_slice(3, 0, 3, end="\ud800"),
            ValueError,
            "end must be 'a' or 'b'; got end='\\ud800'",
        ),
        (
            lambda: integrate(np.exp, 0.0, 1.0, 3, rule=None),
            TypeError,
            "rule must be 'legendre', 'lobatto', 'radau', 'hermite' or 'laguerre'; got NoneType",
        ),
        (
            lambda: integrate(np.exp, 0.0, 1.0, 3, rule="\udfff"),
            ValueError,
            "rule must be 'legendre', 'lobatto', 'radau', 'hermite' or 'laguerre'; got rule='\\udfff'",
        ),
        (
            lambda: kavlor._native.barycentric_slice(5, 3, 0, 3),
            ValueError,
            "family must satisfy 0 ≤ family ≤ 2 (a kavlor._native.Family); got family=5",
        ),
        (lambda: kavlor._native.barycentric_slice("radau", 3, 0, 3), TypeError, "family must be an integer; got str"),
        (
            lambda: kavlor._native.barycentric_slice(kavlor._native.Family.RADAU, 3, 0, 3, "\ud800"),
            ValueError,
            "end must be 'a' or 'b'; got end='\\ud800'",
        ),
        (
            lambda: kavlor._native.rule_slice(kavlor._native.Family.LOBATTO, 3, 0, 3, end="a"),
            TypeError,
            "the lobatto rule has no end to fix; got end='a'",
        ),
        # Integrands: f(x, *args) with args a tuple, checked before anything is computed; values
        # that are numbers, in arrays of objects too.
        (lambda: integrate(None, 0.0, 1.0, LARGEST, chunk=LARGEST), TypeError, "f must be callable; got NoneType"),
        (
            lambda: integrate(np.exp, 0.0, 1.0, 3, args=[1.0]),
            TypeError,
            "args must be a tuple of extra arguments of f; got list",
        ),
        (lambda: kavlor.dask.integrate(None, 0.0, 1.0, 3), TypeError, "f must be callable; got NoneType"),
        (
            lambda: kavlor.dask.integrate(np.exp, 0.0, 1.0, 3, args=1.0),
            TypeError,
            "args must be a tuple of extra arguments of f; got float",
        ),
        (
            lambda: integrate(lambda x: np.full(x.shape, None, dtype=object), 0.0, 1.0, 3),
            TypeError,
            "f must return an array of real or complex numbers; it returned an array of dtype object and shape (3,)",
        ),
        (
            lambda: integrate(lambda x: np.full(x.shape, "1.5", dtype=object), 0.0, 1.0, 3),
            TypeError,
            "f must return an array of real or complex numbers; it returned an array of dtype object and shape (3,)",
        ),
    ],
)
def test_one_error_convention(call, error, message):
    """One check for each kind of argument, the same in every function and run before any
    work: a wrong type is TypeError; a value out of range is ValueError naming the argument,
    its value and the range, in the same words from Python and from the native module."""
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call",
    [
        lambda flag: gauss_legendre(5, angles=flag),
        lambda flag: kavlor.gauss_lobatto(5, barycentric=flag),
        lambda flag: kavlor.gauss_radau(5, end="b", angles=flag, barycentric=flag),
        lambda flag: gauss_legendre_slice(5, 1, 4, angles=flag),
        lambda flag: kavlor.gauss_lobatto_slice(5, 1, 4, angles=flag),
        lambda flag: kavlor.gauss_radau_slice(5, 1, 4, angles=flag),
        lambda flag: (integrate(np.exp, 0.0, 1.0, 5, progress=flag),),
        lambda flag: kavlor.dask.gauss_legendre(5, angles=flag)[0].compute(scheduler="synchronous")[None],
    ],
)
@pytest.mark.parametrize("flag", [True, False])
def test_numpy_booleans_are_booleans(call, flag):
    assert [a.tolist() if hasattr(a, "tolist") else a for a in call(np.bool_(flag))] == [
        a.tolist() if hasattr(a, "tolist") else a for a in call(flag)
    ]


def test_integers_by_index_as_in_the_native_module():
    assert np.array_equal(gauss_legendre(np.int64(7))[0], gauss_legendre(7)[0])
    assert kavlor.gauss_legendre_node(np.uint32(7), np.int8(3)) == kavlor.gauss_legendre_node(7, 3)


# (f, a, b, exact) with the exact integral of f over [a, b].
INTEGRALS = [
    (np.exp, 0.0, 1.0, math.e - 1),
    (np.exp, 1.0, 0.0, 1 - math.e),
    (np.cos, 2.0, 2.0, 0.0),
    (lambda x: np.cos(1000 * x), -1.0, 1.0, 2 * math.sin(1000) / 1000),
    (lambda x: 1 / (1 + x * x), -3.0, 3.0, 2 * math.atan(3)),
]


@pytest.mark.parametrize("f, a, b, exact", INTEGRALS)
def test_integrate(f, a, b, exact):
    # cos(1000 x) turns the half-ulp rounding of each node into 1000 times that in f,
    # some 2e-15 in the sum: the bound leaves room for it.
    assert integrate(f, a, b, 2000) == pytest.approx(exact, rel=1e-14, abs=5e-15)


@pytest.mark.parametrize("n", [1, 2, 7, 1001])
def test_integrate_does_not_depend_much_on_chunks(n):
    """Chunks of 1 and 3 split every rule's middle; the sums differ only by rounding."""
    whole = integrate(np.exp, -1.0, 2.0, n, chunk=n)
    x, w = gauss_legendre(n, -1.0, 2.0)
    for chunk in (1, 3, 64):
        assert integrate(np.exp, -1.0, 2.0, n, chunk=chunk) == pytest.approx(whole, rel=4e-16)
    assert whole == pytest.approx(math.fsum(w * np.exp(x)), rel=4e-16)


@pytest.mark.parametrize("rule", ["legendre", "lobatto", "radau"])
def test_integrate_passes_args_to_f(rule):
    """f(x, *args), as in SciPy's fixed_quad and quad: the same sum as f with its arguments bound."""
    got = integrate(lambda x, k, shift: np.cos(k * x) + shift, 0.0, 2.0, 30, args=(3.0, 1.0), rule=rule)
    assert got == integrate(lambda x: np.cos(3.0 * x) + 1.0, 0.0, 2.0, 30, rule=rule)
    assert got == pytest.approx(math.sin(6.0) / 3 + 2.0, rel=1e-14)
    assert integrate(lambda x, *rest: x * len(rest), 0.0, 1.0, 3, args=()) == 0.0
    assert inspect.signature(integrate).parameters["args"].default == ()


def test_integrate_with_a_progress_bar(capsys):
    assert integrate(np.exp, 0.0, 1.0, 1000, chunk=100, progress=True) == integrate(np.exp, 0.0, 1.0, 1000, chunk=100)
    assert "10/10" in capsys.readouterr().err


def test_weights_at_the_end_of_the_largest_order():
    """The last 2^22 weights of the rule of 4294967295 nodes cover [cos theta, 1]."""
    x, w = roots_legendre_slice(LARGEST, LARGEST - 2**22, LARGEST)
    assert math.fsum(w) == pytest.approx(1 - math.cos(2**22 * math.pi / (LARGEST + 0.5)), rel=1e-6)


@pytest.mark.parametrize(
    "f, kwargs, error",
    [
        (np.exp, {"chunk": 0}, ValueError),
        (np.exp, {"chunk": 1.5}, TypeError),
        (lambda x: 1.0, {}, ValueError),
        (lambda x: x[:-1], {}, ValueError),
    ],
)
def test_integrate_rejects_bad_arguments(f, kwargs, error):
    with pytest.raises(error):
        integrate(f, 0.0, 1.0, 10, **kwargs)


def test_rejects_interval_ends_beyond_the_doubles():
    for a, b in [(10**400, 1.0), (0.0, -(10**400)), (Fraction(10**400, 3), 1.0), (0.0, 10**5000)]:
        with pytest.raises(ValueError, match=r"^(a|b) must be a finite real number; got "):
            gauss_legendre(3, a, b)
        with pytest.raises(ValueError, match=r"^(a|b) must be a finite real number; got "):
            integrate(np.exp, a, b, 3)
    with pytest.raises(ValueError, match="^n must satisfy 1 ≤ n ≤ 4294967295; got an integer of 16610 bits$"):
        gauss_legendre(10**5000)


def chunk_sums(f, a, b, n, chunk):
    """Each chunk's sum of w_i f(x_i) in one NumPy sum, with the weights of [-1, 1]."""
    w = faithful_rule(n)[1]
    x = gauss_legendre(n, a, b)[0]
    return [np.sum(w[i : i + chunk] * f(x[i : i + chunk])) for i in range(0, n, chunk)]


@pytest.mark.parametrize(
    "f, a, b, n, chunk",
    [
        (np.exp, 0.0, 1.0, 1001, 64),
        (lambda x: np.cos(300 * x), -2.0, 5.0, 5000, 3),  # more chunk sums than ExactSum keeps unfolded
        (lambda x: np.where(x < 0, -1e300, 1e-300), -1.0, 1.0, 4001, 2),  # cancelling across chunks
    ],
)
def test_integrate_rounds_the_exact_sum_of_the_chunk_sums_once(f, a, b, n, chunk):
    want = math.fsum(chunk_sums(f, a, b, n, chunk)) * ((b - a) / 2)
    got = integrate(f, a, b, n, chunk=chunk)
    assert (type(got), got) == (float, want)


@pytest.mark.parametrize("chunk", [1, 5, 1000])
@pytest.mark.parametrize(
    "f, a, b, exact",
    [
        (lambda x: 1j * x, 0.0, 1.0, 0.5j),
        (lambda x: np.exp(1j * x), 0.0, 1.0, (cmath.exp(1j) - 1) / 1j),
        (lambda x: np.exp(1j * x).astype(np.complex64), 0.0, 1.0, (cmath.exp(1j) - 1) / 1j),
        (lambda x: np.full(x.shape, complex(2.0, math.inf)), 0.0, 3.0, complex(6.0, math.inf)),
    ],
)
def test_integrate_complex(f, a, b, exact, chunk):
    got = integrate(f, a, b, 40, chunk=chunk)
    assert type(got) is complex
    assert got.real == pytest.approx(exact.real, rel=1e-6 if f(np.ones(1)).dtype == np.complex64 else 1e-15)
    assert got.imag == pytest.approx(exact.imag, rel=1e-6 if f(np.ones(1)).dtype == np.complex64 else 1e-15)


@pytest.mark.parametrize("chunk", [1, 7, 5000])
def test_complex_parts_are_summed_as_real_integrands(chunk):
    got = integrate(lambda x: np.cos(9 * x) + 1j * np.sin(9 * x), -1.0, 2.0, 4999, chunk=chunk)
    want = complex(
        integrate(lambda x: np.cos(9 * x), -1.0, 2.0, 4999, chunk=chunk),
        integrate(lambda x: np.sin(9 * x), -1.0, 2.0, 4999, chunk=chunk),
    )
    assert (got.real, got.imag) == (want.real, want.imag)


def test_integrate_complex_in_some_chunks_only():
    """The second chunk holds the positive nodes, and only there is f complex."""
    got = integrate(lambda x: x + 1j * x if x[0] > 0 else x, -1.0, 1.0, 10, chunk=5)
    x, w = faithful_rule(10)
    assert type(got) is complex and (got.real, got.imag) == (
        integrate(lambda x: x, -1.0, 1.0, 10, chunk=5),
        float(np.sum(w[5:] * x[5:])),
    )


WIDE_RANGE = [(-1) ** i * 10.0 ** (i % 600 - 300) * (1 + i / 7) for i in range(5000)]
LARGEST_DOUBLE = sys.float_info.max


@pytest.mark.parametrize(
    "terms, want",
    [
        ([], 0.0),
        ([-0.0, -0.0], -0.0),
        ([-0.0, 0.0, -0.0], 0.0),
        ([1e308, 1e308, -1e308, -1e308, 1.0], 1.0),
        ([1e308, -1e308, 1e308, -1e308, 1.0], 1.0),
        ([2.0**-1074, 1.0, 2.0**-1074, -1.0], 2.0**-1073),
        (WIDE_RANGE, math.fsum(WIDE_RANGE)),
        ([LARGEST_DOUBLE, 2.0**969], LARGEST_DOUBLE),  # below half an ulp past the largest double
        ([LARGEST_DOUBLE, 2.0**970], math.inf),  # half an ulp: rounds to even, beyond the doubles
        ([1e308, 1e308], math.inf),
        ([-1e308, -1e308, 1e308, -1e308, 5e-324], -math.inf),
        ([1.0] * 3000 + [math.inf], math.inf),
        ([-math.inf, 1e308, 1e308], -math.inf),
        ([math.inf, 1.0, -math.inf], math.nan),
        ([math.nan] + [1.0] * 2000, math.nan),
    ],
    ids=[
        "empty",
        "negative zeros",
        "zeros of both signs",
        "overflowing giants",
        "cancelling giants",
        "tiny beside one",
        "wide range",
        "just below overflow",
        "just overflowing",
        "beyond the largest double",
        "below the least double",
        "inf",
        "-inf",
        "inf - inf",
        "nan",
    ],
)
def test_exact_sum_rounds_as_ieee_sums(terms, want):
    """The exact sum rounded once (math.fsum's double where fsum gives one), inf, -inf or nan as
    IEEE addition gives them where fsum raises, however the terms are split and merged."""
    try:
        # CPython 3.12's fsum gives 0.0 for negative zeros alone, IEEE addition -0.0.
        assert math.fsum(terms) == want or want == 0 or want != want
    except (ValueError, OverflowError):  # inf - inf; a sum beyond the largest double
        pass
    whole = ExactSum(terms)
    array = ExactSum()
    array.add_array(np.array(terms, dtype=np.float64))
    merged = ExactSum()
    for part in (terms[:1], terms[1:3], terms[3:]):
        half = ExactSum(part[: len(part) // 2])
        half.add_array(np.array(part[len(part) // 2 :], dtype=np.float64))
        merged.merge(half)
    assert [repr(float(total)) for total in (whole, array, merged)] == [repr(want)] * 3


LARGEST_DOUBLE_3 = [LARGEST_DOUBLE, LARGEST_DOUBLE, -LARGEST_DOUBLE]


def exact_integral(f, a, b, n):
    """What IEEE arithmetic gives for sum(w_i f(x_i)) * (b - a) / 2 with the sum exact."""
    w = faithful_rule(n)[1]
    terms = (w * f(gauss_legendre(n, a, b)[0])).tolist()
    if any(math.isnan(t) for t in terms) or {math.inf, -math.inf} <= set(terms):
        return math.nan
    half = (b - a) / 2
    if math.inf in terms or -math.inf in terms:
        return math.inf * half if math.inf in terms else -math.inf * half
    total = sum(map(Fraction, terms))
    try:
        return float(total) * half
    except OverflowError:
        return (math.inf if total > 0 else -math.inf) * half


NON_FINITE_INTEGRANDS = pytest.mark.parametrize(
    "f, a, b, n",
    [
        (lambda x: np.full(x.shape, 1e308), -1.0, 1.0, 4),  # the sum, 2e308, overflows
        (lambda x: np.full(x.shape, -1e308), 0.0, 1.0, 5),
        (lambda x: np.where(x < 0, -math.inf, math.inf), -1.0, 1.0, 4),
        (lambda x: np.where(x < 0, 1.0, math.inf), -1.0, 1.0, 5),
        (lambda x: np.where(x < 0, -1e308, math.inf), 3.0, -1.0, 6),
        (lambda x: np.where(x == 0, math.nan, 1.0), -1.0, 1.0, 5),
        # x, w f(x) = (5/9, 8/9, -5/9) times the largest double: the first two overflow, the
        # exact sum does not.
        (lambda x: np.where(x > 0.5, -LARGEST_DOUBLE, LARGEST_DOUBLE), -1.0, 1.0, 3),
    ],
    ids=[
        "overflow",
        "negative overflow",
        "inf and -inf",
        "inf",
        "inf with a reversed interval",
        "nan",
        "overflow within the sum",
    ],
)


@NON_FINITE_INTEGRANDS
def test_integrate_where_values_overflow_does_not_depend_on_chunk(f, a, b, n):
    want = exact_integral(f, a, b, n)
    got = [integrate(f, a, b, n, chunk=chunk) for chunk in range(1, n + 1)]
    assert [repr(value) for value in got] == [repr(want)] * n


@pytest.mark.parametrize(
    "f, error, message",
    [
        (
            math.exp,
            TypeError,
            r"^f must take and return arrays: called with a float64 array of shape \(10,\), "
            r"it raised TypeError: .*\(np.exp\) or np.vectorize\.$",
        ),
        (lambda x: None, TypeError, r"^f must return an array of real or complex numbers; it returned NoneType None$"),
        (lambda x: ["a"] * 10, TypeError, r"^f must return an array of real or complex numbers; it returned list "),
        (
            lambda x: 1.0,
            ValueError,
            r"^f must return one value per node, an array of shape \(10,\); it returned "
            r"float 1.0$",
        ),
        (
            lambda x: x[:-1],
            ValueError,
            r"^f must return one value per node, an array of shape \(10,\); it returned "
            r"an array of dtype float64 and shape \(9,\)$",
        ),
    ],
    ids=["math.exp", "None", "strings", "a number", "too few values"],
)
def test_integrand_that_does_not_take_and_return_arrays(f, error, message):
    with pytest.raises(error, match=message):
        integrate(f, 0.0, 1.0, 10)


class Enough(Exception):
    pass


def test_integrate_with_chunks_of_one_node_of_the_largest_order():
    """Memory stays at one chunk: no list of 4294967295 chunk bounds, no list of sums."""
    calls = 0

    def f(x):
        nonlocal calls
        assert x.shape == (1,)
        calls += 1
        if calls == 3000:  # past a fold of the chunk sums
            raise Enough
        return np.exp(x)

    tracemalloc.start()
    try:
        with pytest.raises(Enough):
            integrate(f, 0.0, 1.0, LARGEST, chunk=1)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 100_000, peak


def test_integrate_refuses_a_chunk_larger_than_memory_before_calling_f():
    def f(x):
        raise AssertionError("f called")

    with pytest.raises(MemoryError):
        integrate(f, 0.0, 1.0, LARGEST, chunk=LARGEST)
    assert integrate(np.exp, 0.0, 1.0, 10, chunk=2**70) == integrate(np.exp, 0.0, 1.0, 10, chunk=10)


def test_progress_without_tqdm_names_the_extra(monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm", None)
    with pytest.raises(ImportError, match=r"pip install 'kavlor\[progress\]'"):
        integrate(np.exp, 0.0, 1.0, 10, progress=True)
