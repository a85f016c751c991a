#!/usr/bin/env python3
"""Generate tests/data/gauss_legendre_reference.csv.xz, Gauss–Legendre nodes to 40 digits.

What is computed
----------------
Node k of the n-point rule is the k-th zero x_k = cos(theta_k) of the Legendre polynomial P_n,
numbered by increasing angle (k = 1 is the one nearest x = +1), with the weight

    w_k = 2 / ((1 - x_k^2) P_n'(x_k)^2) = 2 (1 - x_k^2) / (n^2 P_{n-1}(x_k)^2),

the second form from (1 - x^2) P_n' = n (P_{n-1} - x P_n) at a zero of P_n. Only the nodes
k <= (n + 1) / 2 are stored: node n + 1 - k has the angle pi - theta_k, the node -x_k and the
same weight. Each row holds n, k, theta_k, w_k and x_k, each rounded to DIGITS significant
decimal digits from a value good to about WORKING_DPS, for

* every node of every order n = 101..400;
* every node of n = 1000, 1001, 10^4 and 10^4 + 1;
* about 160 nodes of each of ten orders from 10^5 to 2^32 - 1 (LARGE_ORDERS): k = 1..50,
  the 30 nodes next to the middle, 50 log-spaced between, and 30 at random (a fixed seed).

How
---
Newton's method from the library's own double angle (`_kavlor.GLPair(n, k).theta`, a few ulps
off), until a step is below 10^-(WORKING_DPS / 2 + 5) of the node spacing pi / n, so that the last
iterate is good to working precision; the weight is then taken at that final iterate. The middle
node of an odd order is exact: theta = pi/2, x = 0, and P_{n-1}(0) is a ratio of gamma functions.
P_n and P_{n-1} come from one of three representations, each checked against another (--verify):

* n <= RECURRENCE_LARGEST: the three-term recurrence (j + 1) P_{j+1} = (2j + 1) x P_j - j P_{j-1}
  in binary fixed point with FRACTION_BITS fractional bits on integers (gmpy2's mpz), Newton in x.
  In [-1, 1] the recurrence is stable: its rounding errors add up to about n 2^-FRACTION_BITS.
* larger n, n theta >= STIELTJES_FROM: Stieltjes' series, Newton in theta,

      P_n(cos t) = (2 / sqrt(pi)) Gamma(n + 1) / Gamma(n + 3/2) / sqrt(2 sin t)
                   * Re[ e^{i((n + 1/2) t - pi/4)} sum_m (1/2)_m^2 / (m! (n + 3/2)_m) zeta^m ],
      zeta = e^{i(t - pi/2)} / (2 sin t) = 1 / (1 - e^{-2it}).

  It converges for pi/6 < t < 5pi/6; below pi/6 it is asymptotic, its terms shrinking about like
  m! / (2 n sin t)^m down to about e^{-2 n sin t} before they grow, far below the working
  precision when n t >= STIELTJES_FROM. The sum stops at the first term below the working
  precision, and a term that grows first is an error.
* larger n, n t < STIELTJES_FROM: the terminating hypergeometric series
  P_n(cos t) = 2F1(-n, n + 1; 1; sin^2(t/2)), whose terms alternate and peak near e^{n t}, carried
  with n t / ln 10 + 5 more digits than the result needs (at most 48 below the seam).

Precision and checks
--------------------
mpmath at WORKING_DPS = 70 significant digits. `--verify` checks, all against 10^-45:

* the series against the recurrence, Newton on each, at n = 101, 150, 400, 1000, 1001, 10^4 and
  10^4 + 1: both ends of each rule, the seam n theta = STIELTJES_FROM, log-spaced nodes over the
  range where Stieltjes' series is only asymptotic, the middle, random ones (largest relative
  difference of theta, w or x measured: 5e-65);
* at the large orders, Stieltjes' series against the hypergeometric one (which runs at any angle,
  given its digits) at n theta = 100, 300 and 1000 (measured: 7e-62);
* at the large orders, k = 1, 2, 21, 51, the relative error of theta implied by P_n(x_k) from
  mpmath's own `legendre`, code independent of this one (measured: 7e-54, the limit set by
  1 - x_k, which the 70-digit x_k near 1 holds to fewer digits).

The whole generation takes about 2 minutes on 2 cores, even shared with other work (102 s
measured, 128 s of processor time); --verify adds a few seconds. The file is about 2.8 MB.

Usage (with the project's .venv, which has _kavlor, mpmath and gmpy2)
-----
    python tools/gen_reference.py            # (re)write the data file
    python tools/gen_reference.py --verify   # check the methods against each other first
    python tools/gen_reference.py --check    # exit 1 if the stored file is stale
"""

from __future__ import annotations

import math
import multiprocessing
import random
import time
from pathlib import Path

import mpmath
import numpy as np
from mpmath import mp, mpf

import _kavlor
from tools import precise, reference_rows

OUT = Path(__file__).resolve().parent.parent / "tests" / "data" / "gauss_legendre_reference.csv.xz"

DIGITS = 40
WORKING_DPS = 70
FRACTION_BITS = 256
RECURRENCE_LARGEST = 1001
# Below this n * theta Stieltjes' series is used only as an asymptotic one, with a smallest term
# near e^{-2 n sin theta}: e^{-200} ~ 1e-87 at the seam.
STIELTJES_FROM = 100

WHOLE_ORDERS = list(range(101, 401)) + [1000, 1001, 10**4, 10**4 + 1]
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


def nodes_of(n):
    if n in LARGE_ORDERS:
        return sorted(reference_rows.sampled_from_end(n, n))
    return list(range(1, (n + 1) // 2 + 1))


# --- the middle of an odd order -------------------------------------------------------------


def middle_node(n):
    """(theta, w, x) of the middle node of odd n: P_{n-1}(0) = (-1)^m Gamma(m + 1/2) / (sqrt(pi) m!)
    with n - 1 = 2m."""
    m = (n - 1) // 2
    p = mp.gammaprod([m + mpf(1) / 2], [m + 1]) / mp.sqrt(mp.pi)
    return mp.pi / 2, 2 / (mpf(n) ** 2 * p**2), mpf(0)


# --- fixed-point recurrence, moderate n ----------------------------------------------------


def recurrence_node(n, theta_guess):
    """(theta, w, x) of the zero of P_n nearest theta_guess, by Newton in x on the recurrence."""
    tolerance = mpf(10) ** -(WORKING_DPS // 2 + 5) * mp.pi / n
    try:
        X, _, _, _ = precise.legendre_newton_fixed(
            n,
            precise.to_fixed(mp.cos(theta_guess), FRACTION_BITS),
            lambda x: tolerance * mp.sqrt(1 - x * x),
            FRACTION_BITS,
        )
    except RuntimeError:
        raise RuntimeError(f"Newton on the recurrence did not converge: n={n}, guess {theta_guess}") from None
    _, previous = precise.legendre_pair_fixed(n, X, FRACTION_BITS)
    x = precise.from_fixed(X, FRACTION_BITS)
    w = 2 * (1 - x * x) / (n * precise.from_fixed(previous, FRACTION_BITS)) ** 2
    return mp.acos(x), w, x


# --- series, any n --------------------------------------------------------------------------


def legendre_series(n, t, method=None):
    """P_n(cos t) by the series that converges at t, or by `method` ('stieltjes'/'hypergeometric')."""
    if method is None:
        method = "stieltjes" if n * t >= STIELTJES_FROM else "hypergeometric"
    if method == "stieltjes":
        return precise.stieltjes(n, t)
    return precise.legendre_hypergeometric(n, t, WORKING_DPS)


def series_node(n, theta_guess, method=None):
    """(theta, w, x) of the zero of P_n nearest theta_guess, by Newton in theta on the series."""

    def value_and_derivative(t):
        p, previous = legendre_series(n, t, method), legendre_series(n - 1, t, method)
        # d/dt P_n(cos t) = -sin t P_n'(x) = -n (P_{n-1} - x P_n) / sin t
        return p, -n * (previous - mp.cos(t) * p) / mp.sin(t)

    tolerance = mpf(10) ** -(WORKING_DPS // 2 + 5) * mp.pi / n
    try:
        t = precise.newton(value_and_derivative, mpf(theta_guess), tolerance, steps=20)
    except RuntimeError:
        raise RuntimeError(f"Newton on the series did not converge: n={n}, guess {theta_guess}") from None
    x = mp.cos(t)
    w = 2 * (1 - x * x) / (n * legendre_series(n - 1, t, method)) ** 2
    return t, w, x


def reference_node(n, k):
    """(theta, w, x) of node k <= (n + 1) / 2 of order n, as mpf at WORKING_DPS."""
    mp.dps = WORKING_DPS
    if n % 2 == 1 and 2 * k - 1 == n:
        return middle_node(n)
    guess = mpf(_kavlor.GLPair(n, k).theta)
    theta, w, x = (recurrence_node if n <= RECURRENCE_LARGEST else series_node)(n, guess)
    # The double guess is a few ulps off; a neighbouring zero is pi / n away.
    if abs(theta - guess) > mpf(1e-6) * mp.pi / n:
        raise RuntimeError(f"Newton left the node: n={n}, k={k}, {guess} -> {theta}")
    return theta, w, x


def rows_task(task):
    n, ks = task
    return [(n, k, *(reference_rows.decimal(v, DIGITS) for v in reference_node(n, k))) for k in ks]


def tasks():
    """Work in pieces of comparable cost, the largest first, so two processes end together."""
    pieces = []
    for n in WHOLE_ORDERS + LARGE_ORDERS:
        ks = nodes_of(n)
        # A recurrence node costs about 4 n steps; a series node about as much as n = 500.
        per_piece = max(1, 200_000 // (4 * min(n, 500)))
        pieces += [(n, ks[i : i + per_piece]) for i in range(0, len(ks), per_piece)]
    return sorted(pieces, key=lambda piece: -min(piece[0], 500) * len(piece[1]))


def generate(processes):
    """The file's text: header, column names, one row per node."""
    start = time.perf_counter()
    with multiprocessing.Pool(processes) as pool:
        rows = [row for rows in pool.imap_unordered(rows_task, tasks()) for row in rows]
    rows.sort()
    print(f"{len(rows)} rows in {time.perf_counter() - start:.0f} s on {processes} processes")
    return reference_rows.text(
        f"# Generated by tools/gen_reference.py, do not edit. Gauss-Legendre nodes k <= (n+1)/2, "
        f"mpmath at {WORKING_DPS} digits, rounded to {DIGITS} significant digits.",
        rows,
    )


# --- verification ---------------------------------------------------------------------------


def compare_series_with_recurrence(task):
    """Largest relative difference of (theta, w, x) between the series and the recurrence."""
    n, k = task
    mp.dps = WORKING_DPS
    guess = mpf(_kavlor.GLPair(n, k).theta)
    return n, k, reference_rows.relative_difference(series_node(n, guess), recurrence_node(n, guess))


def compare_large(task):
    """At a large order, the node by Stieltjes' series against the node by the hypergeometric one
    (which runs at any angle, given the digits its cancellation costs); or, near the end of the
    rule, the stored node against mpmath's own legendre: the relative error of theta that
    P_n(x_k) implies, |P_n / (n P_{n-1})| sin(theta) / theta."""
    n, k, check = task
    mp.dps = WORKING_DPS
    if check == "series":
        guess = mpf(_kavlor.GLPair(n, k).theta)
        stieltjes_node = series_node(n, guess, "stieltjes")
        return n, k, check, reference_rows.relative_difference(stieltjes_node, series_node(n, guess, "hypergeometric"))
    theta, _, x = reference_node(n, k)
    with mp.workdps(WORKING_DPS + 20):
        ratio = mp.legendre(n, x) / (n * mp.legendre(n - 1, x))
        return n, k, check, abs(ratio) * mp.sin(theta) / theta


def verify(processes):
    start = time.perf_counter()
    moderate = []
    for n in (101, 150, 400, 1000, 1001, 10**4, 10**4 + 1):
        # Both ends, the seam n theta = STIELTJES_FROM between the two series, the middle.
        seam = int(STIELTJES_FROM / math.pi)  # theta_k is near pi k / n
        middle = (n + 1) // 2
        ks = set(range(1, 6)) | set(range(seam - 2, seam + 3)) | set(range(middle - 4, middle + 1))
        ks |= set(random.Random(n).sample(range(1, middle), 5))
        # Stieltjes' series as an asymptotic one, theta < pi/6, at every scale of k.
        ks |= {int(round(v)) for v in np.geomspace(seam, middle, 12)}
        moderate += [(n, k) for k in sorted(ks) if 1 <= k <= middle and not (n % 2 and 2 * k - 1 == n)]
    large = []
    for n in LARGE_ORDERS:
        # n theta = 100, 300 and 1000: the seam, and Stieltjes' series as an asymptotic one.
        large += [(n, int(a / math.pi), "series") for a in (STIELTJES_FROM, 300, 1000)]
        large += [(n, k, "legendre") for k in (1, 2, 21, 51)]
    with multiprocessing.Pool(processes) as pool:
        worst = max(pool.imap_unordered(compare_series_with_recurrence, moderate), key=lambda r: r[2])
        results = list(pool.imap_unordered(compare_large, large))
    print(
        f"series against recurrence, {len(moderate)} nodes of n = 101..10^4 + 1: "
        f"largest relative difference {mpmath.nstr(worst[2], 3)} at (n={worst[0]}, k={worst[1]})"
    )
    found = [worst[2]]
    for check, label in (
        ("series", "Stieltjes against hypergeometric, large n, n theta = 100, 300, 1000"),
        ("legendre", "theta error implied by mpmath's legendre, large n, k = 1, 2, 21, 51"),
    ):
        found.append(reference_rows.largest(results, check, label))
    print(f"verification: {time.perf_counter() - start:.0f} s")
    return max(found) < mpf(10) ** -45


def main():
    reference_rows.main(__doc__, verify, lambda processes: {OUT: generate(processes)})


if __name__ == "__main__":
    main()
