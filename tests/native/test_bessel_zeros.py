"""The core's zeros j_{alpha,k} of J_alpha and S_J(j) = 2 / (pi j J_{alpha+1}(j)^2) in double-double
(src/core/bessel_zeros.hpp, BesselZeroOf) against references of 45 digits, relative to the exact
values: j within J_LIMIT at every stored zero, S_J within the limit of its alpha's range (the
Neumann series and the product of (x/2)^alpha / Gamma(alpha + 1) round more as alpha grows).

The values come from build/native/bessel_zeros (tests/native/bessel_zeros.cpp, built with the
native tests: cmake -S . -B build/native -DKAVLOR_NATIVE_TESTS=ON) as the bits of hi and lo; the
references from tests/data/bessel_zeros_reference.csv (tools/gen_bessel_zeros_reference.py): every
zero k = 1..0.7 alpha + 10 of fifteen alphas from -0.9 to 100 and beyond, samples at 300 and 1000."""

from __future__ import annotations

import csv
import pathlib
import random
import re
import subprocess

import numpy as np
import pytest
from mpmath import mp, mpf

from tools import gen_bessel_zeros_reference as generator

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = ROOT / "build" / "native" / "bessel_zeros"
J_LIMIT = mpf("1e-31")
# S_J: the largest alpha of each range and its limit.
SPEED_LIMITS = ((100.0, mpf("1e-29")), (1000.0, mpf("1e-28")))


@pytest.fixture(scope="module")
def program():
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is built with the native tests")
    return PROGRAM


def native_zeros(program, pairs):
    """(j, S_J) as mpf hi + lo (exact at 50 digits), one pair of each (alpha, k) of pairs."""
    text = "".join(f"{alpha!r} {k}\n" for alpha, k in pairs)
    output = subprocess.run([program], input=text, capture_output=True, text=True, check=True).stdout
    bits = np.array([[int(h, 16) for h in line.split()] for line in output.splitlines()], dtype=np.uint64)
    values = bits.view(np.float64).reshape(len(pairs), 4)
    with mp.workdps(50):
        return [(mpf(j) + mpf(j_lo), mpf(s) + mpf(s_lo)) for j, j_lo, s, s_lo in values.tolist()]


def speed_limit(alpha):
    return next(limit for largest, limit in SPEED_LIMITS if alpha <= largest)


@pytest.fixture(scope="module")
def stored():
    with generator.FILE.open() as file:
        rows = [row for row in csv.reader(file) if not row[0].startswith("#")]
    assert rows[0] == generator.COLUMNS.split(",")
    return [(float(alpha), int(k), j, speed) for alpha, k, j, speed in rows[1:]]


def test_every_stored_zero(program, stored):
    got = native_zeros(program, [(alpha, k) for alpha, k, _, _ in stored])
    with mp.workdps(50):
        for (alpha, k, j, speed), (got_j, got_speed) in zip(stored, got):
            assert abs(got_j / mpf(j) - 1) <= J_LIMIT, (alpha, k, got_j, j)
            assert abs(got_speed / mpf(speed) - 1) <= speed_limit(alpha), (alpha, k, got_speed, speed)


@pytest.mark.parametrize("alpha, shift", [(0.5, 0), (-0.5, 0.5)])
def test_half_integer_orders_are_exact(program, alpha, shift):
    """J_{1/2} and J_{-1/2} are sin x and cos x over sqrt(pi x / 2): j = (k - shift) pi, S_J = 1."""
    ks = [1, 2, 3, 10, 1000, 10**6]
    with mp.workdps(50):
        for k, (j, speed) in zip(ks, native_zeros(program, [(alpha, k) for k in ks])):
            assert abs(j / ((k - shift) * mp.pi) - 1) <= J_LIMIT and speed == 1, (alpha, k)


def bessel_tables():
    """The core's tabulated zeros j_{0,i} and squares J_1(j_{0,i})^2 (src/core/bessel_tables.inc)."""
    text = (ROOT / "src" / "core" / "bessel_tables.inc").read_text()

    def array(name):
        body = re.search(rf"{name}\[\] = \{{(.*?)\}};", text, re.S).group(1)
        return [float(v) for v in body.replace("\n", " ").split(",") if v.strip()]

    with mp.workdps(50):
        zeros = [mpf(hi) + mpf(lo) for hi, lo in zip(array("BesselZeros0"), array("BesselZerosLo0"))]
        squares = [mpf(hi) + mpf(lo) for hi, lo in zip(array("BesselSquares0"), array("BesselSquaresLo0"))]
    return zeros, squares


def test_order_zero_agrees_with_the_core_tables(program):
    """The zeros of J_0 and J_1(j)^2 = 2 / (pi j S_J) within the tables' own hi + lo precision."""
    zeros, squares = bessel_tables()
    count = min(len(zeros), len(squares))
    got = native_zeros(program, [(0.0, k) for k in range(1, count + 1)])
    with mp.workdps(50):
        for k, (j, speed) in enumerate(got, start=1):
            assert abs(j / zeros[k - 1] - 1) <= mpf("1e-31"), k
            assert abs(2 / (mp.pi * j * speed) / squares[k - 1] - 1) <= mpf("1e-30"), k


def test_zeros_interlace_at_many_orders(program):
    """j_{a,k} < j_{a+1,k} < j_{a,k+1} (and j_{a,1} > a for a > 0) at random orders from -1 to 1000
    and their first zeros, where the starts are worst, and a few far ones: a zero found twice or
    a neighbour's found instead breaks the chain."""
    generator_of = random.Random(20261218)
    alphas = [-0.999, -0.75] + [generator_of.uniform(-1.0, 1000.0) for _ in range(40)]
    ks = list(range(1, 8)) + [20, 21, 300, 301]
    pairs = [(a + shift, k) for a in alphas for shift in (0.0, 1.0) for k in ks]
    zeros = dict(zip(pairs, (j for j, _ in native_zeros(program, pairs))))
    for a in alphas:
        assert a <= 0 or zeros[a, 1] > a, a
        for k, following in zip(ks, ks[1:]):
            if following == k + 1:
                assert zeros[a, k] < zeros[a + 1.0, k] < zeros[a, following], (a, k)


def test_outside_the_domain_is_nan(program):
    got = native_zeros(program, [(-1.0, 1), (-2.0, 3), (0.0, 0), (float("inf"), 1), (float("nan"), 2)])
    assert all(mp.isnan(j) and mp.isnan(speed) for j, speed in got)
