#!/usr/bin/env python3
"""Accuracy of Kavlor's nodes and weights, in ulps, against a high-precision reference.

What is measured
----------------
For node k of the n-point rule, the angle theta, the weight w and the node x = cos(theta)
returned by `_kavlor.GLPair` (and, for whole orders, `_kavlor.roots_legendre`) are compared
with the exact values:

* theta and w: |got - exact| / ulp(exact), a real number (0.5 at most when correctly rounded);
* x: |got - nearest| / ulp(nearest), an integer, where `nearest` is the double nearest the exact
  x; 0 means correctly rounded. An exact x = 0 (the middle node of an odd order) has no ulp
  scale, so it is left out of the x statistics and its absolute error printed instead.

The faithful evaluation (`kavlor.gauss_legendre_slice`, the rule users get) is measured at
the same nodes, x relative to the exact x; the plot draws it as Kavlor's line, the classic
evaluation as a lighter one.

SciPy's `scipy.special.roots_legendre` and NumPy's `numpy.polynomial.legendre.leggauss` are
measured the same way on x and w, for the orders where they run in a few seconds (their cost
grows as n^2 and n^3): SciPy up to n = 10^4, NumPy up to n = 5000.

Orders: every node of every n <= 100 (the tabulated orders), every node of a few orders up to
10^4, and samples of n = 10^5 and 10^6: k = 1..25 (the expansion switches from tabulated Bessel
data to series at k = 20, 21, 22), a sparse geometric sample up to the middle, and the nodes
around the middle. Only nodes k <= (n + 1) / 2 are computed; node
n + 1 - k has the exact angle pi - theta_k, node -x_k and the same weight, and is measured too.

The reference
-------------
Newton's method on P_n, started from Kavlor's own double angle. P_n(x) and P_{n-1}(x) come
from the three-term recurrence (j + 1) P_{j+1} = (2j + 1) x P_j - j P_{j-1}, run in binary
fixed point with FRACTION_BITS fractional bits on integers (gmpy2's mpz when installed, which
makes it 1.7 times faster, Python's int otherwise): in [-1, 1] the recurrence is stable, its
rounding errors add up to about n * 2^-256 < 1e-70 in x, which keeps theta = arccos x to more
than 58 significant digits even at the smallest angle measured (2.4e-6, where d theta = dx / theta)
and the weight 2 / ((1 - x^2) P_n'(x)^2) to as many. One recurrence costs O(n); a node takes
three from a double start. Iteration stops once a Newton step moved the node by less than
1e-25 of the local node spacing (pi/n in angle), so the last iterate is good to about 1e-50 of
it; the weight uses P_n' there, carried to the final iterate by one Taylor term (P_n'' from
Legendre's equation). tests/reference.py computes the same nodes in mpmath floats; the two
agree (see --check).

Usage
-----
    .venv/bin/python bench/accuracy.py              # prints the tables, writes bench/accuracy.png
    .venv/bin/python bench/accuracy.py --check      # also compares with tests/reference.py

It takes about two minutes on 2 cores (103 s measured with them otherwise idle, 176 s beside
other work, and longer on a busier machine); most of it goes to the reference for n = 10^4 and 10^6
and to NumPy's n = 5000.

The worker processes pickle their references, and the main process unpickles them at its
own mpmath precision: it is raised to the workers' before any result arrives, and a check
stops the run if a reference angle arrives as a plain double.
"""

from __future__ import annotations

import argparse
import math
import multiprocessing
import os
import statistics
import sys
import time
from pathlib import Path

import mpmath
import numpy as np
from mpmath import mp, mpf

import _kavlor
from _kavlor import GLPair, roots_legendre
from kavlor import gauss_legendre_slice
from tests import reference
from tools import precise
from tools.precise import nearest as exact_float
from tools.precise import ulps, ulps_to_nearest

HERE = Path(__file__).resolve().parent

FRACTION_BITS = 256
# A Newton step below this fraction of the node spacing leaves an error near its square.
CONVERGED = mpf("1e-25")

TABULATED = range(1, 101)
WHOLE_ORDERS = [101, 102, 150, 333, 500, 1000, 2000, 5000, 10_000]
SAMPLED_ORDERS = [100_000, 1_000_000]
SCIPY_LARGEST = 10_000
NUMPY_LARGEST = 5_000
# Nodes whose k is in the same band share the same path through the expansion.
K_BANDS = [(1, 1), (2, 5), (6, 19), (20, 20), (21, 21), (22, 22), (23, 100), (101, None)]


def reference_node(n, k, theta_guess):
    """(theta, weight, x) of node k of order n as mpf, k <= (n + 1) / 2, with Newton's method."""
    mp.prec = FRACTION_BITS + 32
    if n % 2 == 1 and 2 * k - 1 == n:
        X = precise.to_fixed(0, FRACTION_BITS)  # P_n(0) = 0 exactly for odd n, and the recurrence keeps it exact.
    else:
        X = precise.to_fixed(mp.cos(mpf(theta_guess)), FRACTION_BITS)
    spacing = mpf(math.pi) / n
    try:
        X, x, p, previous = precise.legendre_newton_fixed(
            n, X, lambda x: CONVERGED * spacing * mp.sqrt(1 - x * x), FRACTION_BITS
        )
    except RuntimeError:
        raise RuntimeError(f"Newton did not converge for n={n}, k={k}") from None
    one_minus_x2 = 1 - x * x
    # P_n' = n (P_{n-1} - x P_n) / (1 - x^2).
    derivative = n * (previous - x * p) / one_minus_x2
    # Legendre's equation (1 - x^2) P'' = 2 x P' - n (n + 1) P carries P' to the last iterate.
    second = (2 * x * derivative - n * (n + 1) * p) / one_minus_x2
    x_final = precise.from_fixed(X, FRACTION_BITS)
    derivative += second * (x_final - x)
    weight = 2 / ((1 - x_final * x_final) * derivative * derivative)
    return mp.acos(x_final), weight, x_final


def reference_task(task):
    """Reference values of the nodes (n, k) in `task`, for a worker process."""
    n, ks = task
    return n, [(k, *reference_node(n, k, GLPair(n, k).theta)) for k in ks]


def peer_task(task):
    """SciPy's or NumPy's whole n-point rule."""
    name, n = task
    start = time.perf_counter()
    if name == "scipy":
        import scipy.special

        x, w = scipy.special.roots_legendre(n)
    else:
        x, w = np.polynomial.legendre.leggauss(n)
    return name, n, np.asarray(x), np.asarray(w), time.perf_counter() - start


def work(task):
    return (reference_task if isinstance(task[0], int) else peer_task)(task)


def sampled_ks(n):
    """k = 1..25, about 60 geometric steps up to the middle, and the three nodes around it."""
    middle = (n + 1) // 2
    ks = set(range(1, 26))
    ks.update(int(round(v)) for v in np.geomspace(26, middle, 60))
    ks.update(range(middle - 2, middle + 1))
    return sorted(k for k in ks if 1 <= k <= middle)


def tasks_of(n, ks, nodes_per_task):
    return [(n, ks[i : i + nodes_per_task]) for i in range(0, len(ks), nodes_per_task)]


class Errors:
    """Errors of one method at the nodes measured for one order."""

    def __init__(self):
        self.theta, self.weight, self.x = {}, {}, {}
        self.zero_x = None  # |x| where the exact x is 0

    def add(self, k, exact, theta=None, weight=None, x=None):
        exact_theta, exact_weight, exact_x = exact
        if theta is not None:
            self.theta[k] = ulps(theta, exact_theta)
        if weight is not None:
            self.weight[k] = ulps(weight, exact_weight)
        if x is not None:
            e = ulps_to_nearest(x, exact_x)
            if e is None:
                self.zero_x = abs(x)
            else:
                self.x[k] = e


def faithful_node(n, node):
    """theta, w and x of node `node` of order n by kavlor's faithful evaluation."""
    x, w, theta = gauss_legendre_slice(n, n - node, n - node + 1, angles=True)
    return float(theta[0]), float(w[0]), float(x[0])


def measure(n, reference, kavlor, peers, rules, faithful):
    """Fills the Errors of kavlor's two evaluations and of the peers at every node of
    `reference` and its mirror. The faithful x is measured relative to the exact x (its
    middle x, exactly 0, is checked apart), the classic one's from the double nearest it."""
    pi = mp.pi
    for k, (theta, weight, x) in reference.items():
        for node, exact in ((k, (theta, weight, x)), (n + 1 - k, (pi - theta, weight, -x))):
            if node in kavlor.theta:
                continue
            pair = GLPair(n, node)
            kavlor.add(node, exact, pair.theta, pair.weight, pair.x())
            f_theta, f_weight, f_x = faithful_node(n, node)
            faithful.add(node, exact, f_theta, f_weight)
            if x == 0:
                assert f_x == 0, f"faithful middle x of n={n} is {f_x!r}"
            else:
                faithful.x[node] = ulps(f_x, exact[2])
            for name, (xs, ws) in rules.items():
                # Element i of an ascending rule is node n - i.
                peers[name].add(node, exact, weight=float(ws[n - node]), x=float(xs[n - node]))


def check_whole_rule(n, kavlor_errors):
    """Counts elements of roots_legendre(n) that differ from GLPair(n, n - i) bit for bit."""
    x, w = roots_legendre(n)
    differ = []
    for node in kavlor_errors.theta:
        i = n - node
        pair = GLPair(n, node)
        tabulated_middle = n <= 100 and n % 2 == 1 and node == n // 2 + 1
        if w[i] != pair.weight or (x[i] != pair.x() and not tabulated_middle):
            differ.append(node)
    return differ


def fmt(value):
    if value is None:
        return "-"
    if value >= 100:
        return f"{value:.3g}"
    return f"{value:.2f}"


def stats(errors):
    values = list(errors.values())
    return (max(values), statistics.median(values)) if values else (None, None)


def print_row(label, count, errs, peers):
    cells = []
    for d in (errs.theta, errs.weight, errs.x):
        mx, md = stats(d)
        cells.append(f"{fmt(mx):>8} {fmt(md):>6}")
    peer_cells = []
    for name in ("scipy", "numpy"):
        e = peers.get(name)
        if e is None or not e.x:
            peer_cells.append(f"{'':>8} {'':>8}")
        else:
            peer_cells.append(f"{fmt(stats(e.x)[0]):>8} {fmt(stats(e.weight)[0]):>8}")
    print(f"{label:>11} {count:>6}  " + "  ".join(cells) + "  " + "  ".join(peer_cells))


def header():
    print(
        f"{'n':>11} {'nodes':>6}  {'theta max':>9} {'med':>6} {'w max':>8} {'med':>6}"
        f" {'x max':>8} {'med':>6}  {'scipy x':>8} {'scipy w':>8}  {'numpy x':>8} {'numpy w':>8}"
    )


def self_check():
    """True when reference_node agrees with tests/reference.py to 1e-40 at a few nodes."""
    worst = 0.0
    for n, k in [(7, 2), (101, 1), (101, 21), (101, 51), (1000, 3), (1000, 500), (5000, 1)]:
        guess = GLPair(n, k).theta
        theta, weight, _ = reference_node(n, k, guess)
        t2, w2 = reference.node(n, guess, dps=50)
        with mp.workprec(FRACTION_BITS):
            worst = max(worst, float(abs(theta / t2 - 1)), float(abs(weight / w2 - 1)))
    print(f"largest relative difference from tests/reference.py, 7 nodes: {worst:.1e}")
    return worst < 1e-40


def worst_by_order(orders, errors, field):
    """(n, worst error of `field`) for the plot: each order above 100, and for the tabulated
    orders the worst of each ten consecutive ones (1-10, 11-20, ...) at the last of them,
    which keeps a hundred jagged points from hiding the trend."""
    points = {}
    for n in orders:
        values = getattr(errors[n], field) if n in errors else None
        if values:
            at = n if n > 100 else -(-n // 10) * 10
            points[at] = max(points.get(at, 0.0), stats(values)[0])
    return list(points), list(points.values())


def plot(orders, kavlor, peers, faithful, path):
    """The worst error of w and of x against n, sized for a page about 800 pixels wide:
    Kavlor's faithful evaluation strong, its classic one light, SciPy and NumPy."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    plt.rcParams.update({"font.size": 17, "legend.fontsize": 17})
    figure, axes = plt.subplots(1, 2, figsize=(9, 4.8), sharex=True, sharey=True)
    lines = [
        ("Kavlor", faithful, dict(color="C0", lw=3)),
        ("Kavlor classic", kavlor, dict(color="C0", lw=2, ls="--", alpha=0.5)),
        ("SciPy", peers["scipy"], dict(color="C1", lw=2.5)),
        ("NumPy", peers["numpy"], dict(color="C2", lw=2.5)),
    ]
    for axis, field, title in ((axes[0], "weight", "weight w"), (axes[1], "x", "node x")):
        for label, errors, style in lines:
            axis.plot(*worst_by_order(orders, errors, field), label=label, **style)
        axis.set_xscale("log")
        # Linear below 1 ulp, where the faithful errors lie, logarithmic above.
        axis.set_yscale("symlog", linthresh=1, linscale=1.5)
        axis.set_ylim(0, 1e11)
        axis.set_yticks(
            [0, 0.5, *(10.0**e for e in range(2, 11, 2))], ["0", "0.5", *(f"$10^{{{e}}}$" for e in range(2, 11, 2))]
        )
        axis.set_xticks([10.0**e for e in range(1, 7)], ["10", *(f"$10^{e}$" for e in range(2, 7))])
        axis.set_title(f"Worst error of {title}")
        axis.set_xlabel("nodes n")
        axis.grid(True, which="major", alpha=0.3)
    axes[0].set_ylabel("ulps")
    figure.legend(
        *axes[0].get_legend_handles_labels(), loc="lower center", ncol=4, frameon=False, bbox_to_anchor=(0.5, 1.0)
    )
    figure.tight_layout()
    figure.savefig(path, dpi=150, bbox_inches="tight")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare with tests/reference.py")
    parser.add_argument("--out", default=str(HERE / "accuracy.png"), help="figure path")
    parser.add_argument("--processes", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    start = time.perf_counter()
    print(f"kavlor {_kavlor.__file__}")
    print(
        f"reference: Newton on P_n, {FRACTION_BITS}-bit fixed point "
        f"({'gmpy2' if precise.HAS_GMPY2 else 'Python int'}); mpmath {mpmath.__version__}"
    )
    if args.check and not self_check():
        sys.exit("the reference disagrees with tests/reference.py")

    tasks, node_sets = [], {}
    for n in list(TABULATED) + WHOLE_ORDERS:
        node_sets[n] = list(range(1, (n + 1) // 2 + 1))
    for n in SAMPLED_ORDERS:
        node_sets[n] = sampled_ks(n)
    for n, ks in node_sets.items():
        # About 10^6 recurrence steps per task, so the two processes stay evenly loaded.
        tasks += tasks_of(n, ks, max(1, 10**6 // (3 * n)))
    orders = sorted(node_sets)
    for n in orders:
        if n <= SCIPY_LARGEST:
            tasks.append(("scipy", n))
        if n <= NUMPY_LARGEST:
            tasks.append(("numpy", n))
    cost = {"scipy": lambda n: n * n / 4e4, "numpy": lambda n: n**3 / 2e4}
    tasks.sort(key=lambda t: -(cost[t[0]](t[1]) if isinstance(t[0], str) else t[0] * len(t[1])))

    # Results are unpickled at the current precision: at mpmath's default 53 bits every
    # reference would arrive rounded to a double, and each error below would be measured
    # against a rounded value.
    mp.prec = FRACTION_BITS + 32
    references = {n: {} for n in orders}
    rules = {n: {} for n in orders}
    peer_seconds = {}
    with multiprocessing.Pool(args.processes) as pool:
        for result in pool.imap_unordered(work, tasks):
            if isinstance(result[0], str):
                name, n, x, w, seconds = result
                assert np.all(np.diff(x) > 0), f"{name} {n}: x not ascending"
                rules[n][name] = (x, w)
                peer_seconds[name, n] = seconds
            else:
                n, rows = result
                references[n].update((k, values) for k, *values in rows)
    reference_time = time.perf_counter() - start
    # An angle is never a double (pi is irrational, and so is every other arccos here),
    # so a reference angle equal to a double was rounded on its way from the worker.
    rounded = [(n, k) for n in orders for k, (theta, _, _) in references[n].items() if theta == exact_float(theta)]
    if rounded:
        sys.exit(
            f"{len(rounded)} reference angles reached this process as plain doubles, such as (n, k) = {rounded[:3]}"
        )

    kavlor = {n: Errors() for n in orders}
    faithful = {n: Errors() for n in orders}
    peers = {"scipy": {}, "numpy": {}}
    for n in orders:
        for name in rules[n]:
            peers[name][n] = Errors()
        measure(n, references[n], kavlor[n], {m: peers[m][n] for m in rules[n]}, rules[n], faithful[n])

    print(
        "\nErrors in ulps: theta and w against the exact value, x against the double nearest "
        "the exact x.\nmax and median over the nodes measured; SciPy and NumPy: max."
    )
    print("\nTabulated orders, in groups of ten and all together (every node):")
    header()
    for first, last in [(first, first + 9) for first in range(1, 101, 10)] + [(1, 100)]:
        group, group_peers = Errors(), {"scipy": Errors(), "numpy": Errors()}
        count = 0
        for n in range(first, last + 1):
            # Keys (n, k) so that the groups keep every node.
            for field in ("theta", "weight", "x"):
                getattr(group, field).update(((n, k), e) for k, e in getattr(kavlor[n], field).items())
                for name in group_peers:
                    if n in peers[name]:
                        getattr(group_peers[name], field).update(
                            ((n, k), e) for k, e in getattr(peers[name][n], field).items()
                        )
            count += n
        print_row(f"{first}-{last}", count, group, group_peers)

    print("\nExpansion orders (every node up to 10^4, then a sample):")
    header()
    for n in orders:
        if n > 100:
            print_row(str(n), len(kavlor[n].theta), kavlor[n], {m: peers[m][n] for m in peers if n in peers[m]})

    # Nodes of tabulated orders that are not the double nearest the exact value. The tables hold
    # the half k <= (n + 1) / 2; the other half is pi - theta, computed.
    print("\nTabulated orders, values not correctly rounded (error > 0.5 ulp):")
    for field in ("theta", "weight"):
        for half, inside in (
            ("k <= (n+1)/2", lambda n, k: 2 * k - 1 <= n),
            ("k > (n+1)/2", lambda n, k: 2 * k - 1 > n),
        ):
            off = [
                (e, n, k) for n in TABULATED for k, e in getattr(kavlor[n], field).items() if inside(n, k) and e > 0.5
            ]
            total = sum(1 for n in TABULATED for k in getattr(kavlor[n], field) if inside(n, k))
            line = f"  {field:>6}, {half:>12}: {len(off)} of {total}"
            if off:
                worst = max(off)
                line += f", worst {worst[0]:.2f} ulp at (n={worst[1]}, k={worst[2]})"
                if len(off) <= 12:
                    line += ": " + ", ".join(f"(n={n}, k={k}) {e:.2f}" for e, n, k in off)
            print(line)
    zero = sorted({kavlor[n].zero_x for n in TABULATED if kavlor[n].zero_x is not None})
    print(
        f"  x of the middle node of odd n (exact 0): |x| = {', '.join(f'{z:.3g}' for z in zero)}"
        " = cos of the double nearest pi/2"
    )

    print("\nPeaks over every node measured (n, k):")
    for label, group in (("tabulated", [n for n in orders if n <= 100]), ("expansion", [n for n in orders if n > 100])):
        for field in ("theta", "weight", "x"):
            best = max(((e, n, k) for n in group for k, e in getattr(kavlor[n], field).items()))
            print(f"  {label:>9} {field:>6}: {fmt(best[0]):>8} ulp at (n={best[1]}, k={best[2]})")
    for name in ("scipy", "numpy"):
        for field in ("weight", "x"):
            best = max((e, n, k) for n in peers[name] for k, e in getattr(peers[name][n], field).items())
            print(f"  {name:>9} {field:>6}: {fmt(best[0]):>8} ulp at (n={best[1]}, k={best[2]})")

    print("\nExpansion orders by node band, max over all of them. A node k > (n+1)/2 is counted")
    print("in the band of its mirror n + 1 - k, its angle pi - theta (Pi - theta in doubles):")
    print(f"  {'k':>10}  {'theta':>6} {'at n':>8}  {'pi-theta':>8} {'at n':>8}  {'w':>6} {'at n':>8}  {'nodes':>6}")
    expansion = [n for n in orders if n > 100]
    for low, high in K_BANDS:

        def band(n, k, mirrored, low=low, high=high):
            return (2 * k - 1 > n) == mirrored and low <= min(k, n + 1 - k) <= (high or n)

        cells = []
        # A weight equals its mirror's, so the k <= (n+1)/2 half has them all.
        for field, mirrored in (("theta", False), ("theta", True), ("weight", False)):
            cells.append(
                max((e, n) for n in expansion for k, e in getattr(kavlor[n], field).items() if band(n, k, mirrored))
            )
        count = sum(1 for n in expansion for k in kavlor[n].theta if band(n, k, False))
        label = f"{low}" if low == high else f"{low}-{high or 'mid'}"
        print(
            f"  {label:>10}  "
            + "  ".join(f"{e:>6.2f} {n:>8}" if i != 1 else f"{e:>8.2f} {n:>8}" for i, (e, n) in enumerate(cells))
            + f"  {count:>6}"
        )

    differ = {n: check_whole_rule(n, kavlor[n]) for n in orders}
    bad = {n: d for n, d in differ.items() if d}
    print(
        "\nroots_legendre(n) against GLPair(n, n - i), bit for bit:",
        "identical at every node measured" if not bad else f"differs at {bad}",
    )

    print("\nThe faithful evaluation (kavlor.gauss_legendre_slice), every order measured: max ulps")
    for field in ("theta", "weight", "x"):
        best = max((e, n, k) for n in orders for k, e in getattr(faithful[n], field).items())
        print(f"  {field:>6}: {best[0]:.4f} at (n={best[1]}, k={best[2]})")

    plot(orders, kavlor, peers, faithful, args.out)
    slow = ", ".join(f"{name} n={n} {s:.1f} s" for (name, n), s in sorted(peer_seconds.items()) if s > 1)
    print(f"\nfigure: {args.out}")
    print(f"peers over 1 s: {slow}")
    print(
        f"time: {time.perf_counter() - start:.1f} s ({reference_time:.1f} s for the reference "
        f"and peers on {args.processes} processes)"
    )


if __name__ == "__main__":
    main()
