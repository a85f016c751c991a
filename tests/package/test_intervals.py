"""Rules mapped to any finite interval [a, b]: the fixed ends are a and b bit for bit, every node
lies between a and b in the order of the rule, within 2 ulps of the exact image of its node on
[-1, 1], and the weights are w (b - a) / 2 rounded once, without overflow for any finite a and
b: for the whole rules, every chunk of integrate, the blocks of kavlor.dask and the slices
that the command line maps."""

import math
import sys
from fractions import Fraction

import dask
import numpy as np
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import kavlor
import kavlor.dask

LARGEST = kavlor.LARGEST_ORDER
LARGEST_DOUBLE = sys.float_info.max
LEAST_SUBNORMAL = math.ulp(0.0)

# Each family: its whole-rule function, least order, and which ends are nodes.
FAMILIES = {
    "legendre": (kavlor.gauss_legendre, 1, ()),
    "lobatto": (kavlor.gauss_lobatto, 2, ("a", "b")),
    "radau": (kavlor.gauss_radau, 1, ("a",)),
    "radau, end b": (lambda n, a, b: kavlor.gauss_radau(n, a, b, end="b"), 1, ("b",)),
}
ON_STANDARD_INTERVAL = {
    "legendre": lambda n: kavlor.gauss_legendre_slice(n, 0, n),
    "lobatto": lambda n: kavlor.gauss_lobatto_slice(n, 0, n),
    "radau": lambda n: kavlor.gauss_radau_slice(n, 0, n),
    "radau, end b": lambda n: kavlor.gauss_radau_slice(n, 0, n, end="b"),
}

finite = st.floats(allow_nan=False, allow_infinity=False)


def stepped(value, steps):
    """The double `steps` doubles above value (below for steps < 0)."""
    for _ in range(abs(steps)):
        value = math.nextafter(value, math.copysign(math.inf, steps))
    return value


@st.composite
def intervals(draw):
    """Finite a != b: any two doubles (Hypothesis favours zeros, subnormals and the largest
    doubles), or two doubles a few apart, where rounding decides everything."""
    a = draw(st.one_of(finite, st.sampled_from([LEAST_SUBNORMAL, -LARGEST_DOUBLE, LARGEST_DOUBLE, 1e-20])))
    b = draw(st.one_of(finite, st.integers(-4, 4).map(lambda steps: stepped(a, steps))))
    if a == b or not math.isfinite(b):
        b = stepped(a, 1 if a < LARGEST_DOUBLE else -1)
    return a, b


def bits(value):
    return np.float64(value).tobytes()


def check_mapped(x, a, b, on_standard_interval):
    """x is the nodes on_standard_interval mapped to [a, b]: in the order of the rule, between a
    and b, x = ±1 at b and a bit for bit, each node within 2 ulps of the largest end of its
    exact image a + (b - a) (1 + t) / 2."""
    low, high = min(a, b), max(a, b)
    assert np.all((low <= x) & (x <= high)), (a, b, x)
    ordered = x[1:] >= x[:-1] if a < b else x[1:] <= x[:-1]
    assert ordered.all(), (a, b, x)
    tolerance = 2 * Fraction(math.ulp(max(abs(a), abs(b))))
    for node, t in zip(x.tolist(), on_standard_interval.tolist()):
        if t in (-1.0, 1.0):
            assert bits(node) == bits(a if t == -1.0 else b), (a, b, t, node)
        exact = Fraction(a) + (Fraction(b) - Fraction(a)) * (1 + Fraction(t)) / 2
        assert abs(Fraction(node) - exact) <= tolerance, (a, b, t, node)


@settings(max_examples=400, deadline=None)
@given(family=st.sampled_from(sorted(FAMILIES)), n=st.integers(1, 40), interval=intervals())
@example(family="lobatto", n=4, interval=(0.1, 0.7))
@example(family="lobatto", n=4, interval=(1e-20, 1.0))
@example(family="radau", n=10, interval=(1e-200, 1.0))
@example(family="legendre", n=7, interval=(-LARGEST_DOUBLE, LARGEST_DOUBLE))
@example(family="lobatto", n=7, interval=(LARGEST_DOUBLE, -LARGEST_DOUBLE))
@example(family="lobatto", n=5, interval=(-0.0, 1.0))
@example(family="lobatto", n=9, interval=(0.0, 3 * LEAST_SUBNORMAL))
def test_rules_on_any_interval(family, n, interval):
    rule, least_order, fixed_ends = FAMILIES[family]
    n = max(n, least_order)
    a, b = interval
    # A weight beyond the largest double (2 times 1.7e308 for n = 1 on [-1.7e308, 1.7e308]) is
    # inf, as IEEE multiplication gives it, with NumPy's warning of the overflow.
    with np.errstate(over="ignore"):
        x, w = rule(n, a, b)
        t, standard_w = ON_STANDARD_INTERVAL[family](n)
        want_w = standard_w * float((Fraction(b) - Fraction(a)) / 2)
    check_mapped(x, a, b, t)
    assert np.array_equal(w, want_w)
    if "a" in fixed_ends:
        assert bits(x[0]) == bits(a)
    if "b" in fixed_ends:
        assert bits(x[-1]) == bits(b)


@settings(max_examples=60, deadline=None)
@given(
    family=st.sampled_from(["legendre", "lobatto", "radau"]),
    n=st.integers(2, 40),
    chunk=st.integers(1, 40),
    interval=intervals(),
)
def test_every_chunk_is_mapped_as_the_whole_rule(family, n, chunk, interval):
    """integrate (every rule) and kavlor.dask.gauss_legendre hand out the nodes of the whole
    rule, bit for bit, whatever the chunks."""
    a, b = interval
    seen = []

    def f(x):
        seen.append(x.copy())
        return np.zeros_like(x)

    with np.errstate(over="ignore"):
        kavlor.integrate(f, a, b, n, chunk=chunk, rule=family)
        x = FAMILIES[family][0](n, a, b)[0]
        assert bits(np.concatenate(seen)) == bits(x)
        if family == "legendre":
            got = dask.compute(*kavlor.dask.gauss_legendre(n, a, b, chunk=chunk), scheduler="synchronous")
            assert bits(got[0]) == bits(x) and bits(got[1]) == bits(kavlor.gauss_legendre(n, a, b)[1])


class Enough(Exception):
    pass


@pytest.mark.parametrize("a, b", [(0.0, 1.0), (1e-20, 1.0), (3.0, -1e300), (-LARGEST_DOUBLE, LARGEST_DOUBLE)])
def test_nodes_of_the_largest_order_that_round_to_the_ends(a, b):
    """The first and last nodes of the rule of 4294967295 nodes round to x = -1 and +1: in the
    first chunk of integrate and the last block of kavlor.dask they go to a and b exactly."""
    standard_first, _ = kavlor.gauss_legendre_slice(LARGEST, 0, 64)
    standard_last, _ = kavlor.gauss_legendre_slice(LARGEST, LARGEST - 64, LARGEST)
    assert standard_first[0] == -1.0 and standard_last[-1] == 1.0
    first = []

    def f(x):
        first.append(x.copy())
        raise Enough

    with pytest.raises(Enough):
        kavlor.integrate(f, a, b, LARGEST, chunk=64)
    x, _ = kavlor.dask.gauss_legendre(LARGEST, a, b, chunk=1 << 20)
    last = x.blocks[-1].compute(scheduler="synchronous")[-64:]
    check_mapped(first[0], a, b, standard_first)
    check_mapped(last, a, b, standard_last)


def test_command_line_maps_with_the_one_map():
    """The command line's slices go through kavlor._rules.map_to_interval, which gives
    the whole rule's bits."""
    x, w = kavlor.gauss_lobatto_slice(6, 0, 6)
    kavlor._rules.map_to_interval(x, w, 0.1, 0.7)
    want_x, want_w = kavlor.gauss_lobatto(6, 0.1, 0.7)
    assert bits(x) == bits(want_x) and bits(w) == bits(want_w) and x[0] == 0.1 and x[-1] == 0.7


@pytest.mark.parametrize(
    "f, a, b, rule, exact",
    [
        (lambda x: x**-0.5, 1e-20, 1.0, "lobatto", 2.0),
        (np.log, 1e-200, 1.0, "radau", -1.0),
        (lambda x: 1 / x, 1e-300, 1.0, "lobatto", 690.8),
    ],
    ids=["x^-1/2 at a = 1e-20", "log x at a = 1e-200", "1/x at a = 1e-300"],
)
def test_integrands_singular_near_a_fixed_end(f, a, b, rule, exact):
    """The fixed end is a itself, not 0: f is finite there, and so is the sum (far from the
    integral, which the rule cannot resolve, but finite)."""
    value = kavlor.integrate(f, a, b, 10, rule=rule)
    assert math.isfinite(value) and value * exact > 0
