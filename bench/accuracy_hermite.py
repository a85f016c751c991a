#!/usr/bin/env python3
"""Errors of the faithful Gauss-Hermite rule of the native core in ulps, against 60-digit nodes,
worst per group of orders: x (relative), w, the scaled weight and ln w of the physicists' and the
probabilists' rule (w in units of 2^-1074 where the exact weight is subnormal), with the (n, k)
of each worst value.

The nodes come from build/native/hermite_nodes (built with the native tests; see
tests/native/test_hermite_accuracy.py, whose helpers this uses). References: every node x >= 0
of the orders listed from tools/precise.py's hermite_rule up to 2000; Newton's method at 60 digits
from the native node at 10^4 and 10^5 (a sample: the 25 largest nodes, a geometric sample to the
middle and the 5 nodes nearest 0, tools/hermite_expansion.py's sampled_ks); above that the
expansion itself at 60 digits with six exact terms (hermite_expansion.expansion_node with
exact_corrections), whose truncation, eps^6 T_6, lies below 1e-40 there: those rows check the
arithmetic and the fit, not the expansion against independent nodes.

Usage:  python -m bench.accuracy_hermite [--quick]     (some minutes; --quick: fewer orders)
"""

from __future__ import annotations

import argparse
import sys

import numpy as np
from mpmath import mp

from tests.native.test_hermite_accuracy import PROGRAM, QUANTITIES, errors_in_ulps, native_nodes, split_columns
from tools import hermite_expansion, precise

GROUPS = [
    ("1-49", list(range(1, 50)), "all"),
    ("50-99", [50, 51, 52, 53, 55, 60, 64, 75, 80, 90, 99], "all"),
    ("100-999", [100, 101, 128, 150, 151, 200, 256, 301, 380, 500, 512, 777], "all"),
    ("1000-2000", [1000, 1001, 2000], "all"),
    ("10^4-10^5", [10**4, 30001, 10**5], "newton"),
    ("10^6-2^32-1", [10**6, 10**6 + 1, 10**7, 10**8 + 1, 10**9, 2**32 - 2, 2**32 - 1], "expansion"),
]
QUICK = {"1-49": [1, 2, 3, 48, 49], "50-99": [50, 51, 64], "100-999": [100, 101, 500], "1000-2000": [1000]}


def reference(n: int, ks, kind: str, native_x):
    """The exact (x, w, scaled, ln w) of nodes ks (x >= 0) of order n."""
    if kind == "all":
        return precise.hermite_nodes(n, ks)
    if kind == "newton":
        nodes = [precise.hermite_node(n, x) for x in native_x]
        if any(abs(node[0] - x) > 1e-6 for node, x in zip(nodes, native_x)):
            raise RuntimeError(f"Newton's method left a node of order {n}")
        return nodes
    nodes = []
    for k in ks:
        x, scaled, log_w = hermite_expansion.expansion_node(
            n, n + 1 - k, hermite_expansion.ORDERS + 1, hermite_expansion.exact_corrections
        )
        nodes.append((x, mp.exp(log_w), scaled, log_w))
    return nodes


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args(argv)
    if not PROGRAM.exists():
        print(f"{PROGRAM} is built with the native tests", file=sys.stderr)
        return 1
    mp.dps = precise.DPS
    names = [f"{rule} {q}" for rule in ("phys", "prob") for q in QUANTITIES]
    print(f"{'orders':>12} {'nodes':>7} " + " ".join(f"{name:>22}" for name in names))
    for label, orders, kind in GROUPS:
        orders = QUICK.get(label, orders) if args.quick else orders
        if args.quick and kind != "all":
            orders = orders[:1] if kind == "newton" else orders[-2:]
        worst = [(0.0, None)] * 8
        count = 0
        for n in orders:
            if kind == "all":
                ks = list(range(n // 2 + 1, n + 1))
            else:
                ks = sorted({n + 1 - j for j in hermite_expansion.sampled_ks(n)})
            pairs = [(n, k) for k in ks]
            physicists, probabilists = native_nodes(PROGRAM, pairs)
            exact = reference(n, ks, kind, physicists[:, 0])
            count += len(ks)
            for r, (got, nodes) in enumerate(
                ((physicists, exact), (probabilists, [precise.probabilists(v) for v in exact]))
            ):
                columns = split_columns(nodes)
                for i, name in enumerate(QUANTITIES):
                    errors = errors_in_ulps(got[:, i], *columns[i], weight=name == "w")
                    j = int(np.argmax(errors))
                    if errors[j] >= worst[4 * r + i][0]:
                        worst[4 * r + i] = (float(errors[j]), pairs[j])
            print(f"  order {n} measured", file=sys.stderr, flush=True)
        cells = " ".join(f"{e:6.3f} {str(where):>15}" for e, where in worst)
        print(f"{label:>12} {count:>7} {cells}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
