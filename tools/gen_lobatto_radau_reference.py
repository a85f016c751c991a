#!/usr/bin/env python3
"""Generate tests/data/gauss_lobatto_reference.csv.xz and tests/data/gauss_radau_reference.csv.xz,
Gauss-Lobatto and Gauss-Radau nodes and weights to 40 digits.

What is computed
----------------
The rules and their node numbering are those of tools/lobatto_radau.py: node k by increasing
angle theta = arccos x, node 1 nearest x = +1.

* Gauss-Lobatto: nodes k <= (n + 1) / 2 (node n + 1 - k is -x with the same weight), the end
  node 1 (theta = 0, x = 1, w = 2 / (n (n - 1))) included; the middle of an odd order is exactly
  theta = pi/2, x = 0, with P_{n-1}(0) a ratio of gamma functions.
* Gauss-Radau with x = -1 fixed: every node k = 1..n of the whole orders, node n being x = -1
  (theta = pi, w = 2 / n^2); the rule with +1 fixed is its mirror image.

Each row holds n, k, theta, w and x, each rounded to DIGITS significant decimal digits from a
value good to about WORKING_DPS, for

* every node of every order n = 2..400 (Radau from n = 1), 1000, 1001 and 10^4;
* about 160 (Lobatto) or 310 (Radau) nodes of each of ten orders from 10^5 to 2^32 - 1
  (LARGE_ORDERS): k = 1..50 and the 30 nodes next to the middle, 50 log-spaced between and 30 at
  random (a fixed seed); for Radau the same again from the end x = -1.

How
---
mpmath at WORKING_DPS = 70 digits, Newton's method on the Legendre combinations whose zeros are
the free nodes, P_{n-2} - x P_{n-1} = (1 - x^2) P_{n-1}' / (n - 1) (Lobatto) and P_{n-1} + P_n
(Radau), from the asymptotic angle with its rho^-2 term (tools/lobatto_radau.py), stopping after a
step below 10^-40 / n; weights from P_{n-1} at the final node. Up to n = RECURRENCE_LARGEST the
Legendre values come from the three-term recurrence in binary fixed point with 256 fractional
bits (Newton in x); above, from Stieltjes' series or the terminating hypergeometric one, the
methods of the Gauss-Legendre reference data (tools/gen_reference.py), Newton in the angle.

`--verify` compares, at n = 101, 400, 1000, 1001 and 10^4 (both ends, the middle, the seam
n theta = 100 of the series, random nodes), the recurrence's nodes with Newton on the Jacobi
polynomials P^(1,1)_{n-2} and P^(0,1)_{n-1} from their own recurrence and with the series' nodes,
at the large orders Stieltjes' series with the hypergeometric one (n theta = 100, 300, 1000), and
near the ends of the large orders (k = 2, 21, 51, and Radau's n - 1 and n - 20) the relative error
of the angle implied by mpmath's own legendre, code independent of this one; all must be below
1e-45 (measured: 2.6e-65, 3.3e-61 and 1.7e-62 at most).

The generation takes about 5.5 minutes of processor time (328 s measured; 630 s on 2 processes
niced on a machine shared with other builds, load 8 to 14); --verify adds 20 s. The files are
2.6 MB (Lobatto, 41 thousand rows) and 5.5 MB (Radau, 102 thousand rows).

Usage (with the project's .venv, which has mpmath and gmpy2)
-----
    python tools/gen_lobatto_radau_reference.py            # (re)write both files
    python tools/gen_lobatto_radau_reference.py --verify   # check the methods first
    python tools/gen_lobatto_radau_reference.py --check    # exit 1 if a stored file is stale
"""

from __future__ import annotations

import math
import multiprocessing
import random
import time
from pathlib import Path

from mpmath import mp, mpf

from tools import lobatto_radau as lr
from tools import precise, reference_rows

DATA = Path(__file__).resolve().parent.parent / "tests" / "data"
OUT = {lr.LOBATTO: DATA / "gauss_lobatto_reference.csv.xz", lr.RADAU: DATA / "gauss_radau_reference.csv.xz"}

DIGITS = 40
WORKING_DPS = 70
RECURRENCE_LARGEST = 1001

WHOLE_ORDERS = {
    lr.LOBATTO: list(range(2, 401)) + [1000, 1001, 10**4],
    lr.RADAU: list(range(1, 401)) + [1000, 1001, 10**4],
}
LARGE_ORDERS = [
    10**5,
    10**6,
    10**7 + 1,
    10**8,
    10**9 + 1,
    2**31 - 1,
    2**31 + 1,
    3 * 10**9,
    2**32 - 2,
    2**32 - 1,
]


def sampled_nodes(family, n):
    """The node numbers stored for a large order, the same on every run: for Radau, whose ends
    differ, a second sample counted from x = -1."""
    ks = reference_rows.sampled_from_end(n, n)
    if family == lr.RADAU:
        ks |= {n + 1 - k for k in reference_rows.sampled_from_end(n, n + 1)}
    return sorted(ks)


def nodes_of(family, n):
    if n in LARGE_ORDERS:
        return sampled_nodes(family, n)
    return list(range(1, (n + 1) // 2 + 1) if family == lr.LOBATTO else range(1, n + 1))


def reference_node(family, n, k):
    """(theta, w, x) of node k of order n as mpf at WORKING_DPS."""
    mp.dps = WORKING_DPS
    ends = lr.end_nodes(family, n)
    if k in ends:
        return ends[k]
    if family == lr.LOBATTO and n % 2 == 1 and 2 * k - 1 == n:
        # P_{n-1}(0) = (-1)^h Gamma(h + 1/2) / (sqrt(pi) h!) with n - 1 = 2h.
        h = (n - 1) // 2
        p = mp.gammaprod([h + mpf(1) / 2], [h + 1]) / mp.sqrt(mp.pi)
        return mp.pi / 2, lr.weight(family, n, mpf(0), p), mpf(0)
    if n <= RECURRENCE_LARGEST:
        return lr.node_by_legendre_recurrence(family, n, k)
    return lr.node_by_series(family, n, k, WORKING_DPS)


def rows_task(task):
    family, n, ks = task
    return family, [(n, k, *(reference_rows.decimal(v, DIGITS) for v in reference_node(family, n, k))) for k in ks]


def _cost(n):
    """Seconds per node, roughly: the recurrence grows with n, a series node costs about 15 ms."""
    return 0.001 + 1.5e-5 * n if n <= RECURRENCE_LARGEST else 0.015


def tasks():
    """Work in pieces of about two seconds, the largest first, so the processes end together."""
    pieces = []
    for family in lr.FAMILIES:
        for n in WHOLE_ORDERS[family] + LARGE_ORDERS:
            ks = nodes_of(family, n)
            per_piece = max(1, int(2 / _cost(n)))
            pieces += [(family, n, ks[i : i + per_piece]) for i in range(0, len(ks), per_piece)]
    return sorted(pieces, key=lambda piece: -_cost(piece[1]) * len(piece[2]))


def generate(processes):
    """The text of each file: header, column names, one row per node."""
    start = time.perf_counter()
    rows = {family: [] for family in lr.FAMILIES}
    with multiprocessing.Pool(processes) as pool:
        for family, found in pool.imap_unordered(rows_task, tasks()):
            rows[family] += found
    print(f"{sum(map(len, rows.values()))} rows in {time.perf_counter() - start:.0f} s on {processes} processes")
    texts = {}
    for family in lr.FAMILIES:
        which = "nodes k <= (n+1)/2" if family == lr.LOBATTO else "x = -1 fixed, nodes by increasing angle"
        texts[family] = reference_rows.text(
            f"# Generated by tools/gen_lobatto_radau_reference.py, do not edit. Gauss-{family.capitalize()} "
            f"{which}, mpmath at {WORKING_DPS} digits, rounded to {DIGITS} significant digits.",
            sorted(rows[family]),
        )
    return texts


# --- verification ---------------------------------------------------------------------------


def series_node_with_seam(family, n, k, seam):
    """The node by series, with Stieltjes' series from n theta = seam on (0: everywhere it
    converges fast enough here; inf: the hypergeometric one everywhere)."""
    saved = precise.STIELTJES_FROM
    precise.STIELTJES_FROM = seam
    try:
        return lr.node_by_series(family, n, k, WORKING_DPS)
    finally:
        precise.STIELTJES_FROM = saved


def compare_methods(task):
    """Largest relative difference of (theta, w, x) between the Legendre recurrence and each of the
    Jacobi recurrence and the series, or between the two series."""
    family, n, k, method = task
    mp.dps = WORKING_DPS
    if method == "recurrence":
        legendre = lr.node_by_legendre_recurrence(family, n, k)
        difference = max(
            reference_rows.relative_difference(legendre, lr.node_by_recurrence(family, n, k)),
            reference_rows.relative_difference(legendre, lr.node_by_series(family, n, k, WORKING_DPS)),
        )
    else:
        difference = reference_rows.relative_difference(
            series_node_with_seam(family, n, k, 0), series_node_with_seam(family, n, k, math.inf)
        )
    return family, n, k, method, difference


def implied_angle_error(task):
    """At a large order, the relative error of the stored node's angle (from its end) implied by
    mpmath's own legendre, code independent of this one: |f / (df/dphi)| / phi with f the
    Legendre combination whose zero the node is."""
    family, n, k, method = task
    mp.dps = WORKING_DPS
    theta, _, x = reference_node(family, n, k)
    end, _ = lr.side_of(family, n, k)
    phi = theta if end == 1 else mp.pi - theta
    with mp.workdps(WORKING_DPS + 20):
        y, s = mp.cos(phi), mp.sin(phi)
        if family == lr.LOBATTO:
            m = n - 1
            p, previous = mp.legendre(m, y), mp.legendre(m - 1, y)
            value, derivative = previous - y * p, (m + 1) * p * s
        else:
            p, p1, p2 = mp.legendre(n, y), mp.legendre(n - 1, y), mp.legendre(n - 2, y)
            dp, dp1 = n * (y * p - p1) / s, (n - 1) * (y * p1 - p2) / s
            value, derivative = (p1 + p, dp1 + dp) if end == 1 else (p1 - p, dp1 - dp)
        return family, n, k, method, abs(value / derivative) / phi


def verify(processes):
    start = time.perf_counter()
    checks = []
    for family in lr.FAMILIES:
        for n in (101, 400, 1000, 1001, 10**4):
            seam = int(precise.STIELTJES_FROM / math.pi)
            free = set(lr.free_nodes(family, n))
            ks = {2, 3, 4, 5, seam - 1, seam, seam + 1, (n + 1) // 2 - 1, (n + 1) // 2, n - 2, n - 1}
            ks |= set(random.Random(n).sample(sorted(free), 5))
            if family == lr.LOBATTO:
                ks = {min(k, n + 1 - k) for k in ks}
                if n % 2:
                    ks.discard((n + 1) // 2)
            checks += [(family, n, k, "recurrence") for k in sorted(ks & free)]
        for n in LARGE_ORDERS:
            for a in (100, 300, 1000):
                k = int(a / math.pi)
                checks.append((family, n, k, "series"))
                if family == lr.RADAU:
                    checks.append((family, n, n - k, "series"))
    independent = []
    for family in lr.FAMILIES:
        for n in LARGE_ORDERS:
            ks = [2, 21, 51] + ([n - 1, n - 20] if family == lr.RADAU else [])
            independent += [(family, n, k, "legendre") for k in ks]
    with multiprocessing.Pool(processes) as pool:
        results = list(pool.imap_unordered(compare_methods, checks))
        results += list(pool.imap_unordered(implied_angle_error, independent))
    found = [
        reference_rows.largest(results, method, label)
        for method, label in (
            ("recurrence", "Legendre recurrence against Jacobi recurrence and Legendre series, n = 101..10^4"),
            ("series", "Stieltjes against hypergeometric, large n, n theta = 100, 300, 1000"),
            ("legendre", "angle error implied by mpmath's legendre, large n, near the ends"),
        )
    ]
    print(f"verification: {time.perf_counter() - start:.0f} s")
    return max(found) < mpf(10) ** -45


def main():
    reference_rows.main(
        __doc__, verify, lambda processes: {OUT[family]: text for family, text in generate(processes).items()}
    )


if __name__ == "__main__":
    main()
