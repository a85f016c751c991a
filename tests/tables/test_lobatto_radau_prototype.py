"""The faithful Gauss-Lobatto and Gauss-Radau prototype (tools/faithful_fixed_ends.py, double
operations only) against the stored 40-digit references: the tables and fitted expansions reach
0.55 ulp in theta, pi - theta, w and x at every node of a selection of orders, and the ends are
exact."""

import math

import numpy as np
import pytest
import reference_data

from tools import faithful_fixed_ends as faithful
from tools import lobatto_radau as lr
from tools import precise

FILES = {lr.LOBATTO: reference_data.LOBATTO_FILE, lr.RADAU: reference_data.RADAU_FILE}
# Tabulated orders at both ends of the tables, the first orders of the expansion (its largest
# corrections), and every stored node of the larger orders.
ORDERS = [2, 3, 4, 5, 99, 100, 101, 102, 103, 151, 400, 1001, 10**4, 10**5, 10**7 + 1, 2**31 + 1, 2**32 - 1]


@pytest.mark.parametrize("n", ORDERS)
@pytest.mark.parametrize("family", lr.FAMILIES)
def test_within_055_ulp(family, n):
    data = reference_data.load(FILES[family])
    rows = data.rows(n)
    got = {q: np.empty(len(rows)) for q in reference_data.QUANTITIES}
    for j, k in enumerate(data.k[rows].tolist()):
        theta, w, x = faithful.node(family, n, k)
        got["theta"][j], got["w"][j], got["x"][j] = theta, w, x
        got["pi_minus_theta"][j] = (
            faithful.node(family, n, n + 1 - k)[0] if family == lr.LOBATTO else faithful.mirrored_radau_angle(n, k)
        )
    # The fixed end x = -1 of Radau: the mirror rule's angle there is exactly 0 (the stored
    # 40-digit pi leaves pi - theta a rounding error, no value to measure against).
    end = data.k[rows] == n if family == lr.RADAU else np.zeros(len(rows), dtype=bool)
    assert np.all(got["pi_minus_theta"][end] == 0.0)
    worst = {}
    for q, values in got.items():
        hi, lo = data.hi_lo(q)
        errors = precise.ulps_of_split(values, hi[rows], lo[rows])
        worst[q] = float(errors[~end].max() if q == "pi_minus_theta" else errors.max())
    assert max(worst.values()) <= 0.55, (family, n, worst)


@pytest.mark.parametrize("n", [2, 3, 101, 102, 2**32 - 1])
def test_ends_and_symmetry_exact(n):
    pi = faithful.pi_dd()[0]
    assert faithful.node(lr.LOBATTO, n, 1)[::2] == (0.0, 1.0) and faithful.node(lr.LOBATTO, n, n)[::2] == (pi, -1.0)
    assert faithful.node(lr.RADAU, n, n)[::2] == (pi, -1.0)
    for k in (2, n // 2, (n + 1) // 2):
        if 1 < k < n:
            theta, w, x = faithful.node(lr.LOBATTO, n, k)
            mirror_theta, mirror_w, mirror_x = faithful.node(lr.LOBATTO, n, n + 1 - k)
            assert (mirror_w, mirror_x) == (w, -x), (n, k)
    if n % 2:
        theta, _, x = faithful.node(lr.LOBATTO, n, (n + 1) // 2)
        assert (theta, x) == (math.pi / 2, 0.0)
