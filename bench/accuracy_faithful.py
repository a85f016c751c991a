#!/usr/bin/env python3
"""Errors of the faithful evaluation (kavlor.gauss_legendre_slice) in ulps, against 60-digit nodes.

theta, pi - theta (the mirrored node's angle), w and x (relative), each as
|got - exact| / ulp(exact), max and median per group of orders, and the count of values
beyond half an ulp (not correctly rounded). References: every node of n <= 100 from
tools/gen_tables.py; Newton's method in 256-bit fixed point (tools/gen_faithful_tables.py)
up to n = 10^5; above that the four-term expansion at 60 digits with exact Bessel data,
whose truncation and fit errors lie below 1e-20 there (tests/package/test_faithful.py
compares the two at 10^5). Nodes: every node of n = 101..130 and of 1000 and 1001,
and k = 1..25, a geometric sample to the middle and the middle ones of the larger orders.

Usage:  .venv/bin/python bench/accuracy_faithful.py     (about two minutes)
"""

from __future__ import annotations

import math
import statistics

from mpmath import mp, mpf

from kavlor import gauss_legendre_slice
from tools import gen_tables as tables
from tools.gen_faithful_tables import reference_node, sampled_ks
from tools.precise import ulps

GROUPS = [
    ("1–100", range(1, 101), "all"),
    ("101–130", range(101, 131), "all"),
    ("1000, 1001", [1000, 1001], "all"),
    ("10⁴, 10⁴ + 1", [10**4, 10**4 + 1], "sampled"),
    ("10⁵, 10⁶", [10**5, 10**6], "sampled"),
    ("10⁷ … 2³² − 1", [10**7, 2**31 - 1, 2**31 + 1, 2**32 - 2, 2**32 - 1], "sampled"),
]


def exact_nodes(n, ks):
    """(k, theta, w, x) as mpf for nodes k <= (n + 1) / 2."""
    if n <= 100:
        if n == 1:
            return [(1, +mp.pi / 2, mpf(2), mpf(0))]
        thetas, weights, xs = tables.gauss_legendre_half(n)
        m = n // 2
        nodes = [(m - j, thetas[j], weights[j], xs[j]) for j in range(m)]
        if n % 2:
            c = tables.legendre_at_zero(n)
            nodes.append((m + 1, +mp.pi / 2, mpf(2) / mpf(c.numerator) ** 2 * mpf(c.denominator) ** 2, mpf(0)))
        return nodes
    return [(k, *reference_node(n, k)) for k in ks]


def main():
    print("| n | θ | π − θ | w | x | not correctly rounded |")
    print("|---|---|---|---|---|---:|")
    with mp.workdps(60):
        for label, orders, which in GROUPS:
            errors = {"theta": [], "mirror": [], "w": [], "x": []}
            for n in orders:
                ks = range(1, (n + 1) // 2 + 1) if which == "all" else sampled_ks(n)
                x, w, theta = gauss_legendre_slice(n, 0, n, angles=True) if n <= 10**6 else (None, None, None)
                for k, t, wt, xx in exact_nodes(n, ks):
                    i, mirror = n - k, k - 1
                    if x is None:
                        got = gauss_legendre_slice(n, i, i + 1, angles=True)
                        mgot = gauss_legendre_slice(n, mirror, mirror + 1, angles=True)
                        gx, gw, gt, mt = got[0][0], got[1][0], got[2][0], mgot[2][0]
                    else:
                        gx, gw, gt, mt = x[i], w[i], theta[i], theta[mirror]
                    errors["theta"].append(ulps(gt, t))
                    errors["w"].append(ulps(gw, wt))
                    if 2 * k - 1 != n:
                        errors["mirror"].append(ulps(mt, mp.pi - t))
                        errors["x"].append(ulps(gx, xx))
                    elif gx != 0.0:
                        errors["x"].append(math.inf)
            cells = [f"{max(v):.4f} / {statistics.median(v):.2f}" for v in errors.values()]
            beyond = sum(e > 0.5 for v in errors.values() for e in v)
            total = sum(len(v) for v in errors.values())
            print(f"| {label} | {' | '.join(cells)} | {beyond} of {total} |", flush=True)


if __name__ == "__main__":
    main()
