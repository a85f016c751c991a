"""The zeros of J_alpha at high precision (tools/precise.py's bessel_zeros and bessel_speed) and
their stored 45-digit references, tests/data/bessel_zeros_reference.csv: the file's form and
coverage, the counting against mpmath's besseljzero, and some alphas' rows computed again byte
for byte."""

from __future__ import annotations

import mpmath
import pytest
from mpmath import mp, mpf

from tools import gen_bessel_zeros_reference as generator
from tools import precise


@pytest.fixture(scope="module")
def lines():
    return generator.FILE.read_text().splitlines()


def test_form_and_coverage(lines):
    """The header names the generator; the rows of every alpha, in order, are the zeros asked for."""
    assert "tools/gen_bessel_zeros_reference.py" in lines[0] and "do not edit" in lines[0]
    assert lines[1] == generator.COLUMNS
    rows = [line.split(",") for line in lines[2:]]
    expected = [(repr(alpha), str(k)) for alpha in generator.ALPHAS for k in generator.ks(alpha)]
    assert [(alpha, k) for alpha, k, _, _ in rows] == expected
    assert all(len(j.split("e")[0].replace(".", "")) == generator.DIGITS for _, _, j, _ in rows)


@pytest.mark.parametrize("alpha", [-0.3, 1 / 3, 20.0])
def test_rows_computed_again(lines, alpha):
    rows = [",".join(map(str, row)) for row in generator.rows_of(alpha)]
    assert rows == [line for line in lines[2:] if line.split(",")[0] == repr(alpha)]


@pytest.mark.parametrize("alpha", [0, 2.5, 1 / 3, 50])
def test_counted_zeros_are_mpmaths(alpha):
    """The grid's sign changes number the zeros as mpmath's besseljzero does."""
    with mp.workdps(precise.DPS):
        zeros = precise.bessel_zeros(alpha, 12)
        for k in (1, 2, 7, 12):
            assert abs(zeros[k - 1] / mpmath.besseljzero(mpf(alpha), k) - 1) < mpf(10) ** (5 - precise.DPS), k


@pytest.mark.parametrize("alpha, shift", [(0.5, 0), (-0.5, mpf(1) / 2)])
def test_half_integer_orders(alpha, shift):
    """J_{1/2} and J_{-1/2} vanish at (k - shift) pi, where S_J = 1."""
    with mp.workdps(precise.DPS):
        for k, j in enumerate(precise.bessel_zeros(alpha, 5), start=1):
            assert abs(j / ((k - shift) * mp.pi) - 1) < mpf(10) ** (5 - precise.DPS)
            assert abs(precise.bessel_speed(alpha, j) - 1) < mpf(10) ** (5 - precise.DPS)
