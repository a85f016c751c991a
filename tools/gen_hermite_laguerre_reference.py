#!/usr/bin/env python3
"""Generate tests/data/gauss_hermite_reference.csv.xz and tests/data/gauss_laguerre_reference.csv.xz,
Gauss-Hermite and generalised Gauss-Laguerre nodes and weights to 40 digits.

What is computed
----------------
Node k of the n-point rule is the k-th zero x_k of H_n (physicists', weight e^{-x^2} on R) or of
L_n^(alpha) (weight x^alpha e^{-x} on [0, inf)), numbered by increasing x: k = 1 is the smallest.
Each row holds x, the weight w, the scaled weight w / W(x) (w e^{x^2}, or w e^x x^-alpha) and
ln w, each rounded to DIGITS significant decimal digits from a value good to about 1e-50:

* Hermite, columns n,k,x,w,w_scaled,log_w: only the nodes x >= 0, k > n / 2 (node n + 1 - k is -x
  with the same weights; the middle node of an odd order is x = 0), of every order n = 1..300, and
  a sample of the half x >= 0 of each of LARGE_ORDERS (500, 1000, 4096, 10^4): the 50 largest
  nodes, the 30 next to x = 0, 50 log-spaced and 30 at random between (a fixed seed);
* Laguerre, columns n,k,alpha,x,w,w_scaled,log_w, alpha written exactly (-1/2, 199/2, and 1/3 as
  6004799503160661/18014398509481984, the double nearest it):
  every node of every order n = 1..300 for alpha = -1/2, 0, 1/2, 5/2 (ALPHAS), of n = 1..100, 150,
  200 and 300 for alpha = 1/3, 50, 199/2 (FEWER_ALPHAS), and a sample of each of LARGE_ORDERS
  (FEWER_ALPHAS: 500, 1000, 4096, the order 10^4 costing a third of the run) counted from both
  ends as the Hermite one is from its largest node. Rows by alpha, then n, then k.

The probabilists' rule (weight e^{-x^2/2}) is the physicists' one times sqrt 2 (x, w and the scaled
weight; ln w + ln(2) / 2): tools/precise.py's probabilists.

How
---
tools/precise.py's hermite_node and laguerre_node, mpmath at WORKING_DPS digits (gmpy2 integers):
Newton's method on the orthonormal three-term recurrence carried in the scaled values
p_j sqrt(W(x)), from the double eigenvalues of the Jacobi matrix, each final node checked to lie
within a quarter of the gap to its neighbours' starts; the scaled weight from the Christoffel-
Darboux form 1 / (sqrt(b_n) p_n' p_{n-1}), carried to the final node to first order in the last
Newton step, and w, ln w from it and W(x). The one node of n = 1 is x = alpha + 1 with
w = Gamma(alpha + 1) in closed form, so that ln w is exactly 0 at alpha = 0; any other ln w that
nearly cancels (|ln w| < 1e-8, where its 1e-52 absolute error would reach the 40th digit) stops
the run. The double starts, which LAPACK may give otherwise elsewhere, move the values only by
about 1e-50: the files are the same bytes on every run.

`--verify` checks, all against 10^-45:

* the values at WORKING_DPS against the same computation at VERIFY_DPS = 90 digits, whose last
  step leaves an error far below (nodes of every family at both ends, the middle and at random);
* the nodes and weights against mpmath's own hermite and laguerre polynomials at 90 digits, code
  independent of this one: the relative error of x implied by H_n(x) / (x H_n'(x)) or
  L_n(x) / (x L_n'(x)), and the closed forms w = 2^{n-1} n! sqrt(pi) / (n^2 H_{n-1}(x)^2) and
  w = Gamma(n + alpha + 1) / (n! x L_n'(x)^2);
* the Hermite rules against the Laguerre ones they reduce to: for n = 2m, x = sqrt(y) with y the
  zeros of L_m^(-1/2), and for n = 2m + 1, x = 0 and sqrt(y) with y those of L_m^(1/2); in both
  w^H = w^L / (2 y^(n mod 2)) and w^H e^{x^2} = (w^L e^y y^-alpha) / (2x); the middle node x = 0
  of an odd order by its weight, sqrt(pi) less the others'.

On 500 nodes (62 for the reduction) the largest relative differences measured were 2.2e-48,
1.0e-48 and 2.2e-48, all at n = 10^4.

The generation takes 22 to 26 minutes of processor time (1300 s and 1540 s measured; 27 and 41
minutes on 2 processes niced on a machine shared with other work, load 4 to 8; a second run,
--check, gave the same bytes), the Laguerre rules to n = 300
of the four ALPHAS half of it and the samples of 10^4 a quarter; --verify adds about 2 minutes
(110 s of processor time). The files are 1.9 MB (Hermite, 23278 rows) and 16.3 MB (Laguerre,
205535 rows): 40 decimal digits hardly compress.

Usage (with the project's .venv, which has mpmath, gmpy2 and SciPy)
-----
    python tools/gen_hermite_laguerre_reference.py            # (re)write both files
    python tools/gen_hermite_laguerre_reference.py --verify   # check the methods first
    python tools/gen_hermite_laguerre_reference.py --check    # exit 1 if a stored file is stale
"""

from __future__ import annotations

import functools
import multiprocessing
import random
import time
from fractions import Fraction
from pathlib import Path

from mpmath import mp, mpf

from tools import precise, reference_rows

DATA = Path(__file__).resolve().parent.parent / "tests" / "data"
HERMITE_FILE = DATA / "gauss_hermite_reference.csv.xz"
LAGUERRE_FILE = DATA / "gauss_laguerre_reference.csv.xz"
HERMITE_COLUMNS = "n,k,x,w,w_scaled,log_w"
LAGUERRE_COLUMNS = "n,k,alpha,x,w,w_scaled,log_w"

DIGITS = 40
WORKING_DPS = 60
VERIFY_DPS = 90
LOG_WEIGHT_SMALLEST = mpf(10) ** -8

# A rule is named by its alpha, None for Hermite.
HERMITE = None
ALPHAS = (Fraction(-1, 2), Fraction(0), Fraction(1, 2), Fraction(5, 2))
# 1/3 as the double nearest it, the alpha a caller passes.
FEWER_ALPHAS = (Fraction(1 / 3), Fraction(50), Fraction(199, 2))
WHOLE_ORDERS = {alpha: list(range(1, 301)) for alpha in (HERMITE, *ALPHAS)}
WHOLE_ORDERS |= {alpha: list(range(1, 101)) + [150, 200, 300] for alpha in FEWER_ALPHAS}
LARGE_ORDERS = [500, 1000, 4096, 10**4]
# The order 10^4, a third of the run, for the rules stored whole to 300 only.
LARGE_ORDERS_OF = {alpha: LARGE_ORDERS if alpha not in FEWER_ALPHAS else LARGE_ORDERS[:-1] for alpha in WHOLE_ORDERS}


def sampled_nodes(alpha, n):
    """The node numbers stored for a large order, the same on every run: Hermite's counted from its
    largest node down to x = 0, Laguerre's from both ends."""
    from_top = {n + 1 - k for k in reference_rows.sampled_from_end(n, n)}
    if alpha is HERMITE:
        return sorted(from_top)
    return sorted(from_top | reference_rows.sampled_from_end(n, n + 1))


def rule_name(alpha):
    return "Hermite" if alpha is HERMITE else f"alpha={alpha}"


def nodes_of(alpha, n):
    if n in LARGE_ORDERS_OF[alpha]:
        return sampled_nodes(alpha, n)
    return list(range(n // 2 + 1 if alpha is HERMITE else 1, n + 1))


@functools.cache
def starts(alpha, n):
    """The double starts of Newton's method, once per process and rule."""
    return precise.hermite_starts(n) if alpha is HERMITE else precise.laguerre_starts(n, alpha)


def reference_nodes(alpha, n, ks):
    """(x, w, w_scaled, log_w) as mpf of the nodes ks of order n, at the working precision."""
    if alpha is HERMITE:
        return precise.hermite_nodes(n, ks, starts(alpha, n))
    return precise.laguerre_nodes(n, alpha, ks, starts(alpha, n))


def rows_task(task):
    alpha, n, ks = task
    mp.dps = WORKING_DPS
    nodes = reference_nodes(alpha, n, ks)
    for k, (_, w, _, log_w) in zip(ks, nodes):
        # ln w = ln(w / W) + ln W is good to about 1e-52 absolute: short of 40 digits relative below this.
        if w != 1 and abs(log_w) < LOG_WEIGHT_SMALLEST:
            raise ArithmeticError(f"ln w too near 0 for its digits: {rule_name(alpha)}, n={n}, k={k}")
    label = () if alpha is HERMITE else (str(alpha),)
    return alpha, [(n, k, *label, *(reference_rows.decimal(v, DIGITS) for v in node)) for k, node in zip(ks, nodes)]


def _cost(n):
    """Seconds per node, roughly: two or three passes of the recurrence, 6.5 us a step."""
    return 0.001 + 1.5e-5 * n


def tasks():
    """Work in pieces of about two seconds, the largest first, so the processes end together."""
    pieces = []
    for alpha, whole in WHOLE_ORDERS.items():
        for n in whole + LARGE_ORDERS_OF[alpha]:
            ks = nodes_of(alpha, n)
            per_piece = max(1, int(2 / _cost(n)))
            pieces += [(alpha, n, ks[i : i + per_piece]) for i in range(0, len(ks), per_piece)]
    return sorted(pieces, key=lambda piece: -_cost(piece[1]) * len(piece[2]))


def order(alpha):
    """Rows by alpha (Hermite's alone in its file), then n, then k."""
    return (-1, 0) if alpha is HERMITE else (0, alpha)


def generate(processes):
    """The text of each file: header, column names, one row per node."""
    start = time.perf_counter()
    found = []
    with multiprocessing.Pool(processes) as pool:
        for alpha, rows in pool.imap_unordered(rows_task, tasks()):
            found += [(order(alpha), row[0], row[1], row) for row in rows]
    found.sort()
    print(f"{len(found)} rows in {time.perf_counter() - start:.0f} s on {processes} processes")
    hermite = [row for key, _, _, row in found if key == order(HERMITE)]
    laguerre = [row for key, _, _, row in found if key != order(HERMITE)]
    common = f"mpmath at {WORKING_DPS} digits, rounded to {DIGITS} significant digits."
    return {
        HERMITE_FILE: reference_rows.text(
            "# Generated by tools/gen_hermite_laguerre_reference.py, do not edit. Gauss-Hermite, weight "
            "e^{-x^2}, k = 1 the smallest x, only the nodes x >= 0 (k > n/2; node n+1-k is -x with the "
            f"same weights), w_scaled = w e^{{x^2}}, {common}",
            hermite,
            HERMITE_COLUMNS,
        ),
        LAGUERRE_FILE: reference_rows.text(
            "# Generated by tools/gen_hermite_laguerre_reference.py, do not edit. Generalised "
            "Gauss-Laguerre, weight x^alpha e^{-x}, k = 1 the smallest x, rows by alpha, n, k, "
            f"w_scaled = w e^x x^-alpha, {common}",
            laguerre,
            LAGUERRE_COLUMNS,
        ),
    }


# --- verification ---------------------------------------------------------------------------


def node_at(alpha, n, k, dps):
    mp.dps = dps
    return reference_nodes(alpha, n, [k])[0]


def compare_precisions(task):
    """Largest relative difference of (x, w, w_scaled, log_w) between WORKING_DPS and VERIFY_DPS."""
    alpha, n, k, check = task
    working = node_at(alpha, n, k, WORKING_DPS)
    difference = reference_rows.relative_difference(working, node_at(alpha, n, k, VERIFY_DPS))
    return rule_name(alpha), n, k, check, difference


def compare_with_mpmath(task):
    """The larger of the relative error of x implied by mpmath's own polynomials at x (absolute at
    x = 0) and the relative difference of the weight from their closed form."""
    alpha, n, k, check = task
    x, w, _, _ = node_at(alpha, n, k, WORKING_DPS)
    mp.dps = VERIFY_DPS
    # An exact zero (x = 0, or alpha + 1 for n = 1) is 0 to this many bits, not a failure to converge.
    zero = {"zeroprec": 4 * mp.prec}
    if alpha is HERMITE:
        p, previous = mp.hermite(n, x, **zero), mp.hermite(n - 1, x, **zero)
        derivative = 2 * n * previous
        closed = 2 ** (n - 1) * mp.factorial(n) * mp.sqrt(mp.pi) / (n * previous) ** 2
    else:
        a = precise.exact(alpha)
        p, previous = mp.laguerre(n, a, x, **zero), mp.laguerre(n - 1, a, x, **zero)
        derivative = (n * p - (n + a) * previous) / x
        closed = mp.gammaprod([n + a + 1], [n + 1]) / (x * derivative**2)
    node_error = abs(p / derivative) / (abs(x) if x else 1)
    return rule_name(alpha), n, k, check, max(node_error, abs(closed / w - 1))


def compare_with_laguerre(task):
    """A Hermite node against the Laguerre node it comes from (see the module's docstring); the
    middle of an odd order, x = 0, by its weight: sqrt(pi) less the others'."""
    alpha, n, k, check = task
    x, w, scaled, log_w = node_at(HERMITE, n, k, WORKING_DPS)
    m, odd = n // 2, n % 2
    if odd and 2 * k - 1 == n:
        others = mp.fsum(wl / y for y, wl, _, _ in precise.laguerre_rule(m, Fraction(1, 2))) if m else 0
        return rule_name(alpha), n, k, check, abs((mp.sqrt(mp.pi) - others) / w - 1)
    y, wl, scaled_l, _ = precise.laguerre_nodes(m, Fraction(2 * odd - 1, 2), [k - (n + 1) // 2])[0]
    root, w_hermite = mp.sqrt(y), wl / (2 * y**odd)
    hermite = (root, w_hermite, scaled_l / (2 * root), mp.log(w_hermite))
    return rule_name(alpha), n, k, check, reference_rows.relative_difference((x, w, scaled, log_w), hermite)


def verification_nodes():
    """(alpha, n, k): every family at a few whole orders, both ends, the middle and at random; and
    at the large orders, the first and last stored node and a few between."""
    picked = []
    for alpha, whole in WHOLE_ORDERS.items():
        for n in (1, 2, 3, 7, 50, 100, whole[-1], *LARGE_ORDERS_OF[alpha]):
            ks = nodes_of(alpha, n)
            chosen = {ks[0], ks[1 % len(ks)], ks[len(ks) // 2], ks[-2 % len(ks)], ks[-1]}
            chosen |= set(random.Random(n).sample(ks, min(3, len(ks))))
            picked += [(alpha, n, k) for k in sorted(chosen)]
    return picked


def verify(processes):
    start = time.perf_counter()
    nodes = verification_nodes()
    checks = [(compare_precisions, (*node, "precision")) for node in nodes]
    checks += [(compare_with_mpmath, (*node, "mpmath")) for node in nodes]
    checks += [(compare_with_laguerre, (*node, "reduction")) for node in nodes if node[0] is HERMITE]
    with multiprocessing.Pool(processes) as pool:
        results = pool.starmap(_run, checks)
    found = [
        reference_rows.largest(results, check, label)
        for check, label in (
            ("precision", f"{WORKING_DPS} against {VERIFY_DPS} digits"),
            ("mpmath", "x and w against mpmath's hermite and laguerre"),
            ("reduction", "Hermite against Laguerre at alpha = -1/2, 1/2"),
        )
    ]
    print(f"verification: {time.perf_counter() - start:.0f} s")
    return max(found) < mpf(10) ** -45


def _run(function, task):
    return function(task)


def main():
    reference_rows.main(__doc__, verify, generate)


if __name__ == "__main__":
    main()
