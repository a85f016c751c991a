#!/usr/bin/env python3
"""Accuracy of the Gauss-Hermite and generalised Gauss-Laguerre rules in ulps, beside SciPy and NumPy.

Against the 40-digit references stored with the tests (tests/data/gauss_hermite_reference.csv.xz and
gauss_laguerre_reference.csv.xz, tools/gen_hermite_laguerre_reference.py): every node of every
order n = 1..300 and a sample of the orders 500, 1000, 4096 and 10^4 (Hermite's nodes x >= 0;
node n + 1 - k is -x with the same weights).

Measured, per node: x (relative, in ulps of the exact x), w where the exact w is a normal double,
and of Kavlor also the scaled weight w / W(x) and ln w. A peer's w that is 0 or NaN where the exact
w is a normal double, and a NaN x, are failures: counted apart and drawn at the top of the plot.
An exact x = 0 (the middle of an odd Hermite order) is measured absolutely.

Peers: SciPy's `scipy.special.roots_hermite` and `roots_genlaguerre` (every order), NumPy's
`hermgauss` and `laggauss` (alpha = 0 only: NumPy has no generalised rule) at every tenth order up
to 300 and at 500 and 1000, where NumPy takes seconds a rule (its cost grows as n^3).

Usage
-----
    .venv/bin/python bench/accuracy_hermite_laguerre.py                 # tables, and the plot
    .venv/bin/python bench/accuracy_hermite_laguerre.py --out my.png    # the plot elsewhere

About a minute, most of it NumPy's and SciPy's larger rules and reading the references.
"""

from __future__ import annotations

import argparse
import sys
import time
import warnings
from fractions import Fraction
from pathlib import Path

import numpy as np

import kavlor

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

from tests import reference_data  # noqa: E402
from tools import precise  # noqa: E402

# (label, alpha or None for Hermite)
RULES = [("Gauss–Hermite", None), ("Gauss–Laguerre, α = 0", Fraction(0)), ("Gauss–Laguerre, α = 5/2", Fraction(5, 2))]
NUMPY_LARGEST = 1000
FAILED = np.inf


def numpy_rule(alpha, n):
    from numpy.polynomial import hermite, laguerre

    if alpha is None:
        return hermite.hermgauss(n)
    return laguerre.laggauss(n) if alpha == 0 else None


def scipy_rule(alpha, n):
    import scipy.special

    if alpha is None:
        return scipy.special.roots_hermite(n)
    return scipy.special.roots_genlaguerre(n, float(alpha))


def kavlor_values(alpha, n, elements):
    """x, w, the scaled weight and ln w at the given elements of Kavlor's rule."""
    got = {}
    for form, name in (("plain", "w"), ("scaled", "w_scaled"), ("log", "log_w")):
        if alpha is None:
            x, w = kavlor.gauss_hermite(n, weights=form)
        else:
            x, w = kavlor.gauss_laguerre(n, float(alpha), weights=form)
        got["x"], got[name] = x[elements], w[elements]
    return got


def errors(got, exact, quantities):
    """{quantity: ulps per node} of got against the exact split values; an exact 0 absolutely
    (its error in units of the smallest normal double's ulp would be meaningless)."""
    found = {}
    for name in quantities:
        hi, lo = exact[name]
        values = np.asarray(got[name], dtype=np.float64)
        with np.errstate(invalid="ignore"):
            ulps = precise.ulps_of_split(values, hi, lo)
        ulps = np.where(np.isnan(values), FAILED, ulps)
        if name == "x":
            ulps = np.where(hi == 0, np.abs(values), ulps)
        if name == "w":
            # Only where the exact weight is normal; a peer's 0 there is a failure.
            normal = np.abs(hi) >= np.finfo(float).tiny
            ulps = np.where(normal & (values == 0), FAILED, ulps)[normal]
        found[name] = ulps
    return found


def measure(data, alpha, n):
    """{"Kavlor": {...}, "SciPy": {...}, "NumPy": {...}}: ulps per node and quantity."""
    rows = data.rows(n) if alpha is None else data.rows(n, alpha=alpha)
    elements = data.k[rows].astype(np.int64) - 1
    exact = {}
    for name in ("x", "w", "w_scaled", "log_w"):
        hi, lo = data.hi_lo(name)
        exact[name] = hi[rows], lo[rows]
    found = {"Kavlor": errors(kavlor_values(alpha, n, elements), exact, ("x", "w", "w_scaled", "log_w"))}
    peers = {"SciPy": scipy_rule}
    if n <= NUMPY_LARGEST and (n <= 300 and n % 10 == 0 or n > 300):
        peers["NumPy"] = numpy_rule
    for peer, rule in peers.items():
        with warnings.catch_warnings(), np.errstate(all="ignore"):
            warnings.simplefilter("ignore")
            pair = rule(alpha, n)
        if pair is not None:
            found[peer] = errors({"x": pair[0][elements], "w": pair[1][elements]}, exact, ("x", "w"))
    return found


def worst(values):
    return float(np.max(values)) if len(values) else 0.0


def summary(label, measured, ranges):
    """Table rows: per range of n and code, the worst ulps of each quantity and the failures."""
    print(f"\n{label}: worst error in ulps (failures: NaN, or w = 0 where it is a normal double)\n")
    print("| n | code | x | w | w_scaled | log w | values over 0.5 ulp | failures |")
    print("|---|---|---|---|---|---|---:|---:|")
    for low, high in ranges:
        orders = [n for n in measured if low <= n <= high]
        for code in ("Kavlor", "SciPy", "NumPy"):
            parts = [measured[n][code] for n in orders if code in measured[n]]
            if not parts:
                continue
            joined = {q: np.concatenate([p[q] for p in parts]) for q in parts[0]}
            cells = []
            for q in ("x", "w", "w_scaled", "log_w"):
                finite = joined[q][np.isfinite(joined[q])] if q in joined else None
                cells.append("–" if finite is None else f"{worst(finite):.4g}")
            over = sum(int((v > 0.5).sum()) for v in joined.values())
            failed = sum(int(np.isinf(v).sum()) for v in joined.values())
            count = sum(v.size for v in joined.values())
            span = f"{low}–{high}" if low != high else f"{low}"
            print(f"| {span} | {code} | {' | '.join(cells)} | {over} of {count} | {failed} |")


def plot(results, path):
    """Worst error of w and of x against n, per rule: Kavlor, SciPy, NumPy; failures at the top."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    plt.rcParams.update({"font.size": 13})
    figure, axes = plt.subplots(2, len(results), figsize=(12, 7), sharex=True, sharey=True)
    top = 1e17
    styles = {"Kavlor": dict(color="C0", lw=3), "SciPy": dict(color="C1", lw=2), "NumPy": dict(color="C2", lw=2)}
    for column, (label, measured) in enumerate(results.items()):
        for row, quantity in enumerate(("w", "x")):
            axis = axes[row][column]
            for code, style in styles.items():
                orders = [n for n in measured if code in measured[n]]
                if not orders:
                    continue
                values = [worst(measured[n][code][quantity]) for n in orders]
                values = [top if np.isinf(v) else v for v in values]
                axis.plot(orders, values, label=code, **style)
            axis.set_xscale("log")
            axis.set_yscale("symlog", linthresh=1, linscale=1.5)
            axis.set_ylim(0, 3 * top)
            axis.set_yticks([0, 0.5, 1e4, 1e8, 1e12, top], ["0", "0.5", "$10^4$", "$10^8$", "$10^{12}$", "0 or NaN"])
            axis.grid(True, which="major", alpha=0.3)
            axis.set_title(f"{label}: {'weight w' if quantity == 'w' else 'node x'}", fontsize=12)
            if row == 1:
                axis.set_xlabel("nodes n")
        axes[0][0].set_ylabel("worst error, ulps")
        axes[1][0].set_ylabel("worst error, ulps")
    figure.legend(
        *axes[0][0].get_legend_handles_labels(), loc="lower center", ncol=3, frameon=False, bbox_to_anchor=(0.5, 1.0)
    )
    figure.tight_layout()
    figure.savefig(path, dpi=120, bbox_inches="tight")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", type=Path, default=ROOT / "bench" / "accuracy_hermite_laguerre.png")
    arguments = parser.parse_args()
    start = time.perf_counter()
    results = {}
    for label, alpha in RULES:
        data = reference_data.load(reference_data.HERMITE_FILE if alpha is None else reference_data.LAGUERRE_FILE)
        orders = sorted({int(n) for n in data.n})
        measured = {n: measure(data, alpha, n) for n in orders}
        results[label] = measured
        summary(label, measured, [(1, 100), (101, 300), (500, 500), (1000, 1000), (4096, 4096), (10**4, 10**4)])
    plot(results, arguments.out)
    print(f"\nplot: {arguments.out}; {time.perf_counter() - start:.0f} s")


if __name__ == "__main__":
    main()
