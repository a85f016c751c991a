"""The faithful Gauss-Hermite nodes of the native core against references of 40 digits and more,
in ulps: x (relative), the scaled weight and ln w within LIMIT ulp of the exact values at every
node; w within LIMIT ulp where the exact weight is a normal double, within LIMIT of the subnormal
spacing 2^-1074 where it is subnormal (so 0 only where the exact weight rounds to 0).

The nodes come from build/native/hermite_nodes (tests/native/hermite_nodes.cpp, built with the
native tests: cmake -S . -B build/native -DKAVLOR_NATIVE_TESTS=ON), the physicists' and the
probabilists' rule of each (n, k) as bits. The references: every row of
tests/data/gauss_hermite_reference.csv.xz (tests/reference_data.py), and nodes computed here by
tools/precise.py at 60 digits where the tables meet the expansion and where the weights underflow,
and at huge orders the expansion itself at 60 digits with exact terms."""

from __future__ import annotations

import pathlib
import subprocess

import numpy as np
import pytest
from mpmath import mp

from tests import reference_data
from tools import hermite_expansion, precise

PROGRAM = pathlib.Path(__file__).resolve().parents[2] / "build" / "native" / "hermite_nodes"
LIMIT = 0.55
QUANTITIES = ("x", "w", "w_scaled", "log_w")
SMALLEST_NORMAL = 2.0**-1022
SUBNORMAL_SPACING = 2.0**-1074


@pytest.fixture(scope="module")
def program():
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is built with the native tests")
    return PROGRAM


def native_nodes(program, pairs):
    """[(physicists' x, w, scaled, ln w), (probabilists' ...)] arrays of shape (len(pairs), 4)."""
    text = "".join(f"{n} {k}\n" for n, k in pairs)
    output = subprocess.run([program], input=text, capture_output=True, text=True, check=True).stdout
    bits = np.array([[int(h, 16) for h in line.split()] for line in output.splitlines()], dtype=np.uint64)
    values = bits.view(np.float64).reshape(len(pairs), 8)
    return values[:, :4], values[:, 4:]


def errors_in_ulps(got, hi, lo, weight: bool):
    """Errors of the doubles got against the exact values hi + lo (precise.split pairs), in ulps;
    for a weight whose exact value is below the normal doubles, in units of 2^-1074."""
    errors = precise.ulps_of_split(got, hi, lo)
    if weight:
        # got - hi is exact between subnormals and small normals.
        subnormal = np.abs((got - hi) - lo) / SUBNORMAL_SPACING
        errors = np.where(np.abs(hi) < SMALLEST_NORMAL, subnormal, errors)
    return errors


def split_columns(nodes):
    """(hi, lo) arrays of each quantity of mpf nodes (x, w, scaled, ln w)."""
    columns = []
    for i in range(4):
        pairs = [precise.split(node[i]) for node in nodes]
        columns.append((np.array([p[0] for p in pairs]), np.array([p[1] for p in pairs])))
    return columns


def assert_within_limit(pairs, got, exact_columns, rule):
    for i, name in enumerate(QUANTITIES):
        hi, lo = exact_columns[i]
        errors = errors_in_ulps(got[:, i], hi, lo, weight=name == "w")
        worst = int(np.argmax(errors))
        assert errors[worst] <= LIMIT, (rule, name, pairs[worst], float(errors[worst]))


def assert_both_rules(pairs, physicists, probabilists, exact):
    """Both rules' nodes within LIMIT of the exact physicists' nodes (mpf) and of their
    probabilists' images."""
    assert_within_limit(pairs, physicists, split_columns(exact), "physicists'")
    assert_within_limit(pairs, probabilists, split_columns([precise.probabilists(v) for v in exact]), "probabilists'")


@pytest.fixture(scope="module")
def stored():
    if not reference_data.HERMITE_FILE.exists():
        pytest.skip(f"{reference_data.HERMITE_FILE} is written by tools/gen_hermite_laguerre_reference.py")
    return reference_data.load(reference_data.HERMITE_FILE)


def test_every_stored_node(program, stored):
    """Every stored node, x >= 0, of both rules; the probabilists' exact values from the stored
    ones (precise.probabilists)."""
    pairs = list(zip(stored.n.tolist(), stored.k.tolist()))
    physicists, probabilists = native_nodes(program, pairs)
    with mp.workprec(reference_data.PRECISION_BITS):
        assert_both_rules(pairs, physicists, probabilists, list(zip(*(stored.mpf(name) for name in QUANTITIES))))


@pytest.mark.parametrize("n", [48, 49, 50, 51, 52, 64, 101])
def test_where_the_tables_meet_the_expansion(program, n):
    """Every node of orders on both sides of the tables' last, 49, against precise.hermite_rule;
    the nodes below 0 are the mirror images of those above."""
    pairs = [(n, k) for k in range(1, n + 1)]
    physicists, probabilists = native_nodes(program, pairs)
    with mp.workdps(precise.DPS):
        exact = precise.hermite_rule(n)
        assert_both_rules(pairs, physicists, probabilists, exact)
    assert np.all(physicists[:, 0] == -physicists[::-1, 0])
    assert physicists[:, 0][n // 2] == 0 or n % 2 == 0


@pytest.mark.parametrize("n", [10**6 + 1, 2**32 - 2])
def test_huge_orders(program, n):
    """The 25 largest nodes (where theta - sin theta cancels most), a geometric sample to the middle
    and the 5 nearest 0, against the expansion at 60 digits with six exact terms (tools/
    hermite_expansion.py), whose truncation lies below 1e-40 here: a check of the arithmetic."""
    ks = sorted({n + 1 - j for j in hermite_expansion.sampled_ks(n)})
    pairs = [(n, k) for k in ks]
    physicists, probabilists = native_nodes(program, pairs)
    with mp.workdps(precise.DPS):
        exact = []
        for k in ks:
            x, scaled, log_w = hermite_expansion.expansion_node(
                n, n + 1 - k, hermite_expansion.ORDERS + 1, hermite_expansion.exact_corrections
            )
            exact.append((x, mp.exp(log_w), scaled, log_w))
        assert_both_rules(pairs, physicists, probabilists, exact)


def test_outside_the_rule_is_nan(program):
    physicists, probabilists = native_nodes(program, [(0, 1), (5, 0), (5, 6), (2**32 - 2, 2**32 - 1)])
    assert np.isnan(physicists).all() and np.isnan(probabilists).all()


def test_weights_underflow_only_where_they_round_to_zero(program):
    """The 12 largest nodes of orders whose weights leave the normal doubles, against Newton's
    method at 60 digits from the native node: w normal, subnormal or 0 as the exact weight rounds."""
    pairs = [(n, k) for n in (370, 380, 390) for k in range(n - 11, n + 1)]
    physicists, probabilists = native_nodes(program, pairs)
    with mp.workdps(precise.DPS):
        exact = [precise.hermite_node(n, x) for (n, _), x in zip(pairs, physicists[:, 0])]
        assert all(abs(node[0] - x) < 1e-10 for node, x in zip(exact, physicists[:, 0]))
        assert_both_rules(pairs, physicists, probabilists, exact)
    w = physicists[:, 1]
    assert (w == 0).any() and ((0 < w) & (w < SMALLEST_NORMAL)).any() and (w >= SMALLEST_NORMAL).any()
