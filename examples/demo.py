"""Kavlor in ten seconds: the faithful Gauss–Legendre rule beside SciPy and NumPy.

Run by `bash scripts/demo`, in the clone's .venv, whose path holds the repository's root (the
reference data of tests/data, and tools/precise.py for the measure in ulps). Errors are measured
in ulps against 40-digit references: the stored nodes of n = 1000 and 10^4, and for n = 100
nodes found here by Newton's method in 50-digit arithmetic. Times are the best of a few calls on this machine.
"""

import lzma
import math
import os
import sys
import time
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import scipy.special  # noqa: E402
from mpmath import mp, mpf  # noqa: E402

import kavlor  # noqa: E402
from tools import precise  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
REFERENCE_FILE = ROOT / "tests" / "data" / "gauss_legendre_reference.csv.xz"
PLOT = ROOT / "build" / "demo" / "errors.png"


def best_time(call, seconds=0.05, tries=5):
    """The best time of a few calls, fewer when one call takes longer than `seconds`."""
    best = math.inf
    for _ in range(tries):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
        if best > seconds:
            break
    return best, result


def references_from_file(orders):
    """x and w of the rules of the given orders, in increasing order, as 50-digit numbers, in
    one pass over the file, which is sorted by n. It holds node k <= (n + 1) / 2 by increasing
    angle (x >= 0, from near +1 to the middle); the other nodes are their mirrors."""
    rows = {n: [] for n in orders}
    with lzma.open(REFERENCE_FILE, "rt") as lines:
        next(lines), next(lines)  # the generator's line and the column names
        for line in lines:
            n, k, _, w, x = line.rstrip("\n").split(",")
            if int(n) > max(orders):
                break
            if int(n) in rows:
                rows[int(n)].append((int(k), mpf(x), mpf(w)))
    rules = {}
    for n, found in rows.items():
        upper = [(x, w) for _, x, w in sorted(found)]
        rules[n] = [(-x, w) for x, w in upper[: n // 2]] + upper[::-1]
    return rules


def reference_by_newton(n):
    """x and w of the n-point rule, in increasing order, by Newton's method on the three-term
    recurrence of the Legendre polynomials in 50-digit arithmetic, from kavlor's nodes."""
    x0, _ = kavlor.gauss_legendre(n)
    nodes = []
    for guess in x0[n // 2 :]:  # x >= 0; the rest are mirrors
        x = mpf(float(guess))
        for _ in range(3):  # each step doubles the digits: 16 -> 32 -> 64
            p0, p1 = mpf(1), x
            for j in range(2, n + 1):
                p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
            derivative = n * (x * p1 - p0) / (x * x - 1)
            x -= p1 / derivative
        nodes.append((x, 2 / ((1 - x * x) * derivative * derivative)))
    mirrored = [(-x, w) for x, w in reversed(nodes[n % 2 :])]
    return mirrored + nodes


def hi_lo(values):
    """Each exact value as the double nearest it and the double nearest the rest."""
    hi, lo = zip(*(precise.split(v) for v in values))
    return np.array(hi), np.array(lo)


def ulps(got, exact):
    """|got - exact| / ulp(exact) for each node, the exact values given as hi_lo pairs."""
    return precise.ulps_of_split(got, *exact)


def main():
    mp.dps = 50
    print(f"Kavlor {kavlor.__version__}: Gauss–Legendre rules of every order up to 4294967295.\n")

    print("The faithful rule: each node, weight and angle within a little over half an ulp of")
    print("the exact value, exactly mirror-symmetric. The 5-point rule on [-1, 1]:")
    x, w = kavlor.gauss_legendre(5)
    for node, weight in zip(x.tolist(), w.tolist()):
        print(f"  x = {node!r:>22}   w = {weight!r}")
    print(f"  middle node exactly 0: {x[2] == 0.0};  x == -x[::-1]: {bool(np.all(x == -x[::-1]))}")
    print("  kavlor.roots_legendre(5), SciPy's drop-in, gives the same arrays; SciPy's own middle")
    print(f"  node is {scipy.special.roots_legendre(5)[0][2]!r}.")

    print("\nBeside SciPy and NumPy: time of a whole rule, and the worst error in ulps against")
    print("40-digit references (x relative to its own size, so the nodes near 0 count too):")
    print(f"  {'n':>6} {'library':<34} {'time':>10} {'worst x':>10} {'worst w':>10}")
    rules = {
        "kavlor.gauss_legendre (faithful)": lambda n: kavlor.gauss_legendre(n),
        "scipy.special.roots_legendre": scipy.special.roots_legendre,
        "numpy.polynomial.legendre.leggauss": np.polynomial.legendre.leggauss,
    }
    plotted = {}
    references = references_from_file([1000, 10_000])
    references[100] = reference_by_newton(100)
    for n in (100, 1000, 10_000):
        exact = references[n]
        exact_x, exact_w = hi_lo([x for x, _ in exact]), hi_lo([w for _, w in exact])
        for name, rule in rules.items():
            if n == 10_000 and name.startswith("numpy"):
                print(f"  {n:>6} {name:<34} {'(minutes: not run)':>32}")
                continue
            seconds, (x, w) = best_time(lambda rule=rule, n=n: rule(n))
            error_x, error_w = ulps(x, exact_x), ulps(w, exact_w)
            if n == 1000:
                plotted[name] = (error_x, error_w)
            shown = (
                next(
                    f"{seconds / unit:.3g} {name}"
                    for unit, name in ((1, "s"), (1e-3, "ms"), (0, "µs"))
                    if seconds >= unit
                )
                if seconds >= 1e-3
                else f"{seconds * 1e6:.3g} µs"
            )
            print(f"  {n:>6} {name:<34} {shown:>10} {error_x.max():>10.4g} {error_w.max():>10.4g}")

    n = 4294967295
    start = time.perf_counter()
    node = kavlor.gauss_legendre_node(n, 0)
    took = time.perf_counter() - start
    mirror = kavlor.gauss_legendre_node(n, n - 1)
    print(f"\nOne node of the rule of order {n}, without the rest of it ({took * 1e6:.0f} µs):")
    print(f"  kavlor.gauss_legendre_node({n}, 0) = {node!r}")
    print("  Its x is -1.0 to double precision; its distance from -1 lives in its mirror's angle,")
    print(f"  exact to half an ulp: gauss_legendre_node({n}, {n - 1}).theta = {mirror.theta!r}")

    exact = math.e - 1 / math.e
    value = kavlor.integrate(np.exp, -1.0, 1.0, 20)
    print("\nAn integral with a known value: the 20-point rule on e^x over [-1, 1]")
    print(f"  kavlor.integrate(np.exp, -1.0, 1.0, 20) = {value!r}")
    print(f"  e - 1/e                                = {exact!r}   ({(value - exact) / exact:+.1e} relative)")

    PLOT.parent.mkdir(parents=True, exist_ok=True)
    figure, axes = plt.subplots(1, 2, figsize=(11, 4), sharey=True)
    # The faithful rule last, drawn over the others.
    for layer, (name, (error_x, error_w)) in enumerate(reversed(plotted.items())):
        for axis, errors in zip(axes, (error_x, error_w)):
            axis.semilogy(np.maximum(errors, 1e-3), ".", markersize=2, label=name, zorder=layer + 2)
    for axis, quantity in zip(axes, ("x", "w")):
        axis.axhline(0.5, color="black", linewidth=0.8, label="half an ulp")
        axis.set_title(f"error of {quantity} in ulps, n = 1000 (below 1e-3 drawn at 1e-3)", fontsize=10)
        axis.set_xlabel("node index, in increasing order of x")
    axes[0].legend(markerscale=5, fontsize=8)
    figure.tight_layout()
    figure.savefig(PLOT, dpi=100)
    print(f"\nA plot of the errors at n = 1000: {os.path.relpath(PLOT)}")


if __name__ == "__main__":
    sys.exit(main())
