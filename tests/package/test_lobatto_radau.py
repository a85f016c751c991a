"""The Gauss-Lobatto and Gauss-Radau rules of the faithful evaluation: the bits of the prototype
in Python (tools/faithful_fixed_ends.py), every stored 40-digit reference node within 0.55 ulp,
the Lobatto end weights, errors in the package's words, integrate and the command line with these
rules. The properties every family has (exact ends, mirror images, exactness on polynomials,
slices, the same bits on any number of threads) are in tests/rules/test_properties.py.

Numbering: kavlor's element k (increasing x) is node n - k of the prototype and the references
(increasing angle, Radau with x = -1 fixed)."""

from __future__ import annotations

import os
import subprocess
import sys

import numpy as np
import pytest

import kavlor
from tools import faithful_fixed_ends as prototype
from tools import lobatto_radau as lr
from tools import precise

LARGEST = kavlor.LARGEST_ORDER


def node_of(family, n, k, end="a"):
    """kavlor's node k (increasing x) of order n."""
    return kavlor.gauss_lobatto_node(n, k) if family == lr.LOBATTO else kavlor.gauss_radau_node(n, k, end=end)


def sampled_nodes():
    """(n, element) pairs over every range: the tables, the switch to the expansion, both ends,
    the middle, and the largest orders; about 3000 nodes."""
    rng = np.random.default_rng(18)
    pairs = []
    for n in [
        2,
        3,
        4,
        5,
        7,
        50,
        99,
        100,
        101,
        102,
        103,
        150,
        400,
        1000,
        1001,
        10**4,
        123457,
        10**6 + 1,
        2**31,
        LARGEST - 1,
        LARGEST,
    ]:
        edge = list(range(min(n, 45))) + [n - 1 - k for k in range(min(n, 45))]
        middle = [n // 2 + d for d in range(-25, 26) if 0 <= n // 2 + d < n]
        random = rng.integers(0, n, 40).tolist()
        pairs += [(n, k) for k in sorted(set(edge + middle + random))]
    return pairs


SAMPLED = sampled_nodes()


@pytest.mark.parametrize("family", lr.FAMILIES)
def test_same_bits_as_the_prototype(family):
    """x, w and theta of each node, and the mirror rule's angle for Radau, bit for bit."""
    different = []
    for n, k in SAMPLED:
        if family == lr.LOBATTO and n < 2:
            continue
        theta, w, x = prototype.node(family, n, n - k)
        got = node_of(family, n, k)
        if (got.x, got.w, got.theta) != (x, w, theta):
            different.append((n, k, got, (x, w, theta)))
        if family == lr.RADAU:
            mirror = kavlor.gauss_radau_node(n, n - 1 - k, end="b")
            if (mirror.x, mirror.w, mirror.theta) != (-x, w, prototype.mirrored_radau_angle(n, n - k)):
                different.append((n, k, "end b", mirror))
    assert not different, different[:5]


@pytest.fixture(scope="module")
def reference_data():
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
    import reference_data

    return reference_data


@pytest.mark.parametrize("family", lr.FAMILIES)
def test_against_stored_reference(family, reference_data, capsys):
    """Every stored node: theta, the mirrored angle, w and x (relative) within 0.55 ulp; the count
    beyond half an ulp is reported."""
    path = reference_data.LOBATTO_FILE if family == lr.LOBATTO else reference_data.RADAU_FILE
    data = reference_data.load(path)
    got = {q: np.empty(len(data.n)) for q in reference_data.QUANTITIES}
    for row, (n, k) in enumerate(zip(data.n.tolist(), data.k.tolist())):
        node = node_of(family, n, n - k)
        mirror = (
            kavlor.gauss_lobatto_node(n, k - 1) if family == lr.LOBATTO else kavlor.gauss_radau_node(n, k - 1, end="b")
        )
        got["theta"][row], got["w"][row], got["x"][row] = node.theta, node.w, node.x
        got["pi_minus_theta"][row] = mirror.theta
    worst, beyond = {}, 0
    for quantity, values in got.items():
        errors = precise.ulps_of_split(values, *data.hi_lo(quantity))
        if family == lr.RADAU and quantity == "pi_minus_theta":
            # The mirror rule's fixed end has the angle 0 exactly, beyond the stored pi's reach.
            fixed = data.k == data.n
            assert (values[fixed] == 0.0).all()
            errors[fixed] = 0.0
        worst[quantity] = float(errors.max())
        beyond += int((errors > 0.5).sum())
    with capsys.disabled():
        print(
            f"\n{family} against the stored reference ({len(data.n)} nodes): worst ulps {worst}, "
            f"values beyond half an ulp {beyond}"
        )
    assert max(worst.values()) <= 0.55, worst


@pytest.mark.parametrize("n", [2, 3, 4, 101, 1000, 1001, LARGEST])
def test_lobatto_end_weights(n):
    """The weight of either end of Gauss-Lobatto, 2 / (n (n - 1)). (The exact ends and the mirror
    images of every family are in tests/rules/test_properties.py.)"""
    first, last = kavlor.gauss_lobatto_node(n, 0), kavlor.gauss_lobatto_node(n, n - 1)
    assert first.w == last.w == 2 / (n * (n - 1)) if n < 2**26 else first.w == last.w


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: kavlor.gauss_lobatto(1), "n must satisfy 2 ≤ n ≤ 4294967295; got n=1"),
        (lambda: kavlor.gauss_lobatto_node(1, 0), "n must satisfy 2 ≤ n ≤ 4294967295; got n=1"),
        (lambda: kavlor.gauss_lobatto_slice(1, 0, 1), "n must satisfy 2 ≤ n ≤ 4294967295; got n=1"),
        (lambda: kavlor.gauss_radau(0), "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_radau_node(0, 0), "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_radau_slice(0, 0, 0), "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (lambda: kavlor.gauss_radau(3, end="c"), "end must be 'a' or 'b'; got end='c'"),
        (lambda: kavlor.gauss_radau_node(3, 0, end=""), "end must be 'a' or 'b'; got end=''"),
        (lambda: kavlor.gauss_radau_slice(3, 0, 3, end="left"), "end must be 'a' or 'b'; got end='left'"),
        (lambda: kavlor.gauss_lobatto_node(4, 4), "k must satisfy 0 ≤ k ≤ n - 1 = 3; got k=4"),
    ],
)
def test_bad_input(call, message):
    with pytest.raises(ValueError) as error:
        call()
    assert str(error.value) == message


@pytest.mark.parametrize(
    "rule, end, n",
    [("lobatto", "a", 7), ("radau", "a", 6), ("radau", "b", 6), ("lobatto", "a", 100001), ("radau", "b", 100001)],
)
def test_integrate_with_the_rule(rule, end, n):
    """integrate(rule=..., end=...) sums the rule's own nodes and weights, chunk by chunk."""
    x, w = kavlor.gauss_lobatto(n, 0.0, 2.0) if rule == "lobatto" else kavlor.gauss_radau(n, 0.0, 2.0, end=end)
    got = kavlor.integrate(np.cos, 0.0, 2.0, n, rule=rule, end=end, chunk=4096)
    assert got == pytest.approx(float(np.sin(2.0)), rel=1e-14 if n > 7 else 1e-5)
    assert got == pytest.approx(float(w @ np.cos(x)), rel=1e-15)
    with pytest.raises(ValueError, match="rule must be 'legendre', .* or 'laguerre'; got rule='gauss'"):
        kavlor.integrate(np.cos, 0.0, 1.0, 5, rule="gauss")


def test_command_line_rule():
    out = subprocess.run(
        [sys.executable, "-m", "kavlor", "4", "--rule", "radau", "--a", "0", "--b", "1"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.splitlines()
    x, w = kavlor.gauss_radau(4, 0.0, 1.0)
    assert out[0] == "# 4-point Gauss-Radau rule on [0.0, 1.0]: x w"
    assert out[1:] == [f"{xi!r} {wi!r}" for xi, wi in zip(x.tolist(), w.tolist())]
