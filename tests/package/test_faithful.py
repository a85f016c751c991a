"""The faithful evaluation: accuracy in ulps against 50-digit references, and bits that
depend on nothing but n and k. (Its symmetry, exactness and slices are checked with every
family's in tests/rules/test_properties.py.)

References: Newton's method on P_n in 256-bit fixed point (the generator's
exact_node) up to n = 10^5; above, the four-term expansion itself evaluated at
50 digits with the exact Bessel data, where its truncation (v^10) and the fit
error of its polynomials (scaled by v^2 <= 1e-10) lie far below 1e-20; the two
are compared at n = 10^5.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest
from mpmath import mp, mpf

import kavlor
import kavlor.classic
from kavlor import _native
from kavlor._native import gauss_legendre_slice
from tools import gen_faithful_tables as gen
from tools import gen_tables
from tools.gen_faithful_tables import sampled_ks
from tools.precise import ulps, ulps_of_split

ROOT = Path(__file__).resolve().parents[2]
INC = ROOT / "src" / "core" / "faithful_tables.inc"
NATIVE = ROOT / "build" / "native"
LARGEST = 4294967295


# The coefficient arrays of the checked-in tables.
TABLES = gen.checked_in_tables(INC)


def _polynomials(prefix):
    return [TABLES[f"{prefix}{m}"] for m in range(1, 5)]


def reference_node(n, k):
    """(theta, weight, x) of node k <= (n + 1) / 2 as 50-digit mpf."""
    return gen.reference_node(n, k, TABLES)


# Orders where every node is measured, where the truncation of the series matters most;
# then samples up to the largest order.
WHOLE = [101, 102, 103, 128, 151, 200, 257]
SAMPLED = [1000, 10_001, 100_000, 10**7, 2**31 - 1, 2**31 + 1, LARGEST - 1, LARGEST]

INCORRECTLY_ROUNDED: dict[str, int] = {}


def _measure(n, ks):
    """Worst errors in ulps of theta, pi - theta, w and x over nodes ks and their mirrors."""
    worst = {"theta": 0.0, "pi - theta": 0.0, "weight": 0.0, "x": 0.0}
    for k in ks:
        i = n - k  # element of node k
        x, w, theta = gauss_legendre_slice(n, i, i + 1, angles=True)
        mirror = n - 1 - i
        mx, mw, mtheta = gauss_legendre_slice(n, mirror, mirror + 1, angles=True)
        exact_theta, exact_w, exact_x = reference_node(n, k)
        with mp.workdps(gen.DPS):
            errors = {"theta": ulps(theta[0], exact_theta), "weight": ulps(w[0], exact_w)}
            if 2 * k - 1 != n:
                errors["pi - theta"] = ulps(mtheta[0], mp.pi - exact_theta)
                errors["x"] = ulps(x[0], exact_x)
        for name, error in errors.items():
            worst[name] = max(worst[name], error)
            if error > 0.5:
                INCORRECTLY_ROUNDED[name] = INCORRECTLY_ROUNDED.get(name, 0) + 1
    return worst


@pytest.mark.parametrize("n", WHOLE + SAMPLED)
def test_accuracy(n):
    ks = range(1, (n + 1) // 2 + 1) if n in WHOLE else sampled_ks(n)
    worst = _measure(n, ks)
    assert max(worst.values()) <= 0.55, f"n={n}: worst ulps {worst}"


@pytest.mark.parametrize("n", [2, 3, 4, 17, 50, 99, 100])
def test_tabulated_orders(n):
    """x, w, theta and the mirrored pi - theta of the tables, each within half an ulp."""
    x, w, theta = gauss_legendre_slice(n, 0, n, angles=True)
    with mp.workdps(gen_tables.DPS):
        thetas, weights, xs = gen_tables.gauss_legendre_half(n)
        for j, (t, wt, xx) in enumerate(zip(thetas, weights, xs)):
            k = n // 2 - j
            i, mirror = n - k, k - 1
            errors = [ulps(theta[i], t), ulps(theta[mirror], mp.pi - t), ulps(w[i], wt), ulps(x[i], xx)]
            assert max(errors) <= 0.5, (n, k, errors)


@pytest.fixture(scope="module")
def stored_reference():
    """The project's 40-digit reference nodes (tests/data), loaded once."""
    import reference_data

    return reference_data, reference_data.load()


def test_against_stored_reference(stored_reference, capsys):
    """Every stored node (n from 101 to 2^32 - 1): theta, pi - theta, w and x within 0.55 ulp;
    the count beyond half an ulp is reported, not asserted."""
    reference_data, data = stored_reference
    got = {q: np.empty(len(data.n)) for q in reference_data.QUANTITIES}
    for n in np.unique(data.n).tolist():
        rows = data.rows(n)
        for row in rows.tolist():
            k = int(data.k[row])
            x, w, theta = gauss_legendre_slice(n, n - k, n - k + 1, angles=True)
            _, _, mirrored = gauss_legendre_slice(n, k - 1, k, angles=True)
            got["theta"][row], got["w"][row], got["x"][row] = theta[0], w[0], x[0]
            got["pi_minus_theta"][row] = mirrored[0]
    worst, beyond = {}, {}
    for quantity, values in got.items():
        errors = ulps_of_split(values, *data.hi_lo(quantity))
        worst[quantity] = float(errors.max())
        beyond[quantity] = int((errors > 0.5).sum())
    with capsys.disabled():
        print(
            f"\nfaithful against the stored reference ({len(data.n)} nodes): worst ulps {worst}, "
            f"values beyond half an ulp {beyond}"
        )
    assert max(worst.values()) <= 0.55, worst


def test_reports_values_not_correctly_rounded(capsys):
    """Not asserted: the count of values beyond half an ulp in the runs above."""
    with capsys.disabled():
        print(f"\nfaithful values not correctly rounded: {INCORRECTLY_ROUNDED or 'none'}")


@pytest.mark.parametrize("n,k", [(100_000, 1), (100_000, 21), (100_000, 5000), (100_000, 50_000)])
def test_references_agree(n, k):
    """The expansion at 50 digits, the reference above 10^5, agrees with Newton's nodes."""
    with mp.workdps(gen.DPS):
        newton = reference_node(n, k)
        theta, weight = gen.expansion_node(n, k, _polynomials("AngleP"), _polynomials("WeightQ"))
        assert abs(theta / newton[0] - 1) < mpf(10) ** -25
        assert abs(weight / newton[1] - 1) < mpf(10) ** -25


@pytest.mark.parametrize(
    "n,start,stop",
    [
        (1, 0, 1),
        (99, 0, 99),
        (101, 3, 99),
        (1001, 0, 1001),
        (600001, 1, 600001),
        (LARGEST, LARGEST // 2 - 100, LARGEST // 2 + 100),
    ],
)
def test_angles_without_nodes_are_the_same_bits(n, start, stop):
    """The slice of angles and weights alone writes what the slice with nodes writes, into
    new arrays or the caller's, in one block or several (600001 nodes)."""
    _, w, theta = gauss_legendre_slice(n, start, stop, angles=True)
    legendre = _native.Family.LEGENDRE
    got = _native.rule_slice(legendre, n, start, stop, nodes=False)
    given = np.empty(stop - start), np.empty(stop - start)
    into = _native.rule_slice(legendre, n, start, stop, nodes=False, theta=given[0], w=given[1])
    assert into[0] is given[0] and into[1] is given[1]
    for angles, weights in (got, into):
        assert np.array_equal(angles, theta) and np.array_equal(weights, w)


def test_classic_functions_unchanged():
    """The classic rule is still cos of its angle, not the faithful x."""
    x, _ = kavlor.classic.roots_legendre(5)
    assert x[2] == 6.123233995736766e-17


def _bits(executable, *orders, env=None):
    run = subprocess.run(
        [str(executable), *map(str, orders)],
        capture_output=True,
        text=True,
        check=True,
        env={**os.environ, **(env or {})},
    )
    return run.stdout


ORDERS = [101, 1000, 1001, 54321, 10**6 + 1]
CLONES = {0: None, 1: "x86-64-v3", 2: "x86-64-v4"}


def _supported(level):
    if level is None:
        return True
    code = f'int main() {{ return !__builtin_cpu_supports("{level}"); }}'
    probe = NATIVE / f"probe_{level}"
    if not probe.exists():
        subprocess.run(["c++", "-x", "c++", "-", "-o", str(probe)], input=code, text=True, check=True)
    return subprocess.run([str(probe)]).returncode == 0


@pytest.fixture(scope="module")
def baseline_bits():
    executable = NATIVE / "faithful_bits_clone0"
    if not executable.exists():
        pytest.skip("build/native is built by scripts/test")
    return _bits(executable, *ORDERS)


@pytest.mark.parametrize("clone", [1, 2])
def test_bits_same_in_every_instruction_set_version(baseline_bits, clone):
    if not _supported(CLONES[clone]):
        pytest.skip(f"this processor does not run {CLONES[clone]}")
    assert _bits(NATIVE / f"faithful_bits_clone{clone}", *ORDERS) == baseline_bits


@pytest.mark.parametrize("threads", ["1", "2", "3"])
@pytest.mark.parametrize("clone", [0, 1, 2])
def test_bits_same_for_any_thread_count(baseline_bits, clone, threads):
    if not _supported(CLONES[clone]):
        pytest.skip(f"this processor does not run {CLONES[clone]}")
    got = _bits(NATIVE / f"faithful_bits_clone{clone}", *ORDERS, env={"OMP_NUM_THREADS": threads})
    assert got == baseline_bits


def test_bits_same_with_other_libm_variant(baseline_bits):
    """No libm: switching glibc's sin/cos variants changes nothing."""
    env = {"GLIBC_TUNABLES": "glibc.cpu.hwcaps=-AVX2,-FMA"}
    for clone in CLONES:
        if _supported(CLONES[clone]):
            assert _bits(NATIVE / f"faithful_bits_clone{clone}", *ORDERS, env=env) == baseline_bits
