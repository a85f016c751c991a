"""The generalised Gauss-Laguerre expansions of tools/laguerre_expansion.py: their exact terms,
the normalisation that cancels, and nodes within 0.05 ulp of Newton's method on the recurrence
from the measured N0 on."""

from fractions import Fraction

import pytest
from mpmath import mp, mpf

from tools import laguerre_expansion as le
from tools import precise


def test_first_terms():
    # u_1 = (1 + tau^2)^2 (1 + 2 tau^2 + 5 tau^4 - 4 a2) / (8 tau^2),
    # Phi_1 = (4 a2 - 1) / (8 tau) + tau / 4 + 5 tau^3 / 24.
    factor = le._one_plus_tau2_power(2)
    inner = {(-2, 0): Fraction(1, 8), (0, 0): Fraction(1, 4), (2, 0): Fraction(5, 8), (-2, 1): Fraction(-1, 2)}
    assert le.wkb_corrections(1)[0] == le._mul(factor, inner)
    # With L = x+: u_1 = (1 + tau^2)^2 (5 tau^4 + 2 tau^2 - 3) / (8 tau^2) + (1 - a2)(1 + tau^2) / (2 tau^2),
    # Phi_1 the same plus (a2 - 1) phi / 4.
    schwarzian = le._mul(factor, {(-2, 0): Fraction(-3, 8), (0, 0): Fraction(1, 4), (2, 0): Fraction(5, 8)})
    pole = le._mul(le._one_plus_tau2_power(1), {(-2, 0): Fraction(1, 2), (-2, 1): Fraction(-1, 2)})
    assert le.wkb_corrections(1, True)[0] == le._add(schwarzian, pole)
    assert le.SHIFTED_ANGLE_TERM == {0: Fraction(-1, 4), 1: Fraction(1, 4)}
    for shifted in (False, True):
        assert le.phase_corrections(1, shifted)[0] == {
            (-1, 1): Fraction(1, 2),
            (-1, 0): Fraction(-1, 8),
            (1, 0): Fraction(1, 4),
            (3, 0): Fraction(5, 24),
        }


@pytest.mark.parametrize("shifted", [False, True])
def test_phase_terms_are_odd_laurent_polynomials(shifted):
    for m, phi in enumerate(le.phase_corrections(le.ORDER, shifted), 1):
        powers = {i for i, _ in phi}
        assert all(i % 2 for i in powers) and min(powers) == 1 - 2 * m and max(powers) == 6 * m - 3
        assert max(j for _, j in phi) == m  # degree m in alpha^2


@pytest.mark.parametrize("alpha", [0, Fraction(5, 2), 50])
def test_normalisation_is_one(alpha):
    with mp.workdps(40):
        assert abs(le.Expansion(alpha, shifted=False).log_normalisation(1000)) < mpf(10) ** -35


# The measured N0 of each alpha, and the zeros where its expansions meet.
CASES = [
    (Fraction(0), 12, [1, 5, 6, 7, 12]),
    (Fraction(1, 2), 5, [1, 3, 5]),
    (Fraction(-1, 2), 7, [1, 4, 7]),
    (Fraction(5, 2), 7, [1, 3, 4, 7]),
    (Fraction(0), 10**4, [1, 10, 11, 5000, 9990, 9991, 10**4]),
]


@pytest.mark.parametrize(("alpha", "n", "ks"), CASES)
def test_within_target(alpha, n, ks):
    with mp.workdps(40):
        expansion = le.Expansion(alpha)
        for k in ks:
            _, *errors = le.node_errors(expansion, n, k)
            assert max(errors) <= le.TARGET_ULPS, (alpha, n, k, errors)


def test_expansions_agree_at_the_largest_order():
    n = 2**32 - 1
    with mp.workdps(50):
        expansion = le.Expansion(0)
        middle = [expansion.bulk_node(n, n // 2), expansion.bessel_node(n, n // 2), expansion.airy_node(n, n // 2)]
        for other in middle[1:]:
            assert max(abs(a / b - 1) for a, b in zip(other, middle[0])) < mpf(10) ** -40
        x, scaled, log_w = expansion.node(n, 1)
        assert abs(x * (4 * n + 2) / mpf("2.404825557695772768621631879326454643124244909145") ** 2 - 1) < 1e-18
        assert precise.ulps(log_w, mp.log(scaled) - x) < 1e-10
