"""The classic evaluation's fitted polynomials (src/core/classic_expansion.hpp) against the
functions they approximate, derived in tools/gen_classic_fits.py; and that derivation against
Newton's nodes."""

import mpmath
import pytest
from mpmath import mp, mpf

from tools import gen_classic_fits as fits
from tools import gen_faithful_tables


def test_each_polynomial_within_its_bound():
    """A few values of alpha over the whole range, the ends among them."""
    for name, (_, units) in fits.measure(fits.sample(6)).items():
        assert units <= fits.BOUNDS[name], (name, units)


@pytest.mark.parametrize("k", [1, 20, 51])
def test_expansions_give_newton_nodes(k):
    """theta and the weight from F1..F4 and G1..G4 at n = 101, the largest v, agree with the nodes
    by Newton's method to their v^10 term (measured: 3e-21 and 3e-20 at most; without F4 and G4,
    4e-19 to 3e-17)."""
    n = 101
    with mp.workdps(fits.DPS):
        v = 1 / (mpf(n) + mpf(1) / 2)
        j = mpmath.besseljzero(0, k)
        c = mpmath.besselj(1, j) ** 2
        alpha = j * v
        F, G = fits.expansions(alpha)
        theta = alpha + sum(F[m] * v ** (2 * m) for m in range(1, fits.ORDERS + 1))
        weight = 2 * v * mp.sin(alpha) / (c * j * sum(G[m] * v ** (2 * m) for m in range(fits.ORDERS + 1)))
        exact_theta, exact_weight = gen_faithful_tables.exact_node(n, k, v, alpha)
        assert abs(theta / exact_theta - 1) < 1e-19
        assert abs(weight / exact_weight - 1) < 1e-19
