#!/usr/bin/env python3
"""Errors of the faithful Gauss-Lobatto and Gauss-Radau prototype (tools/faithful_fixed_ends.py) in
ulps against the stored 40-digit references (tests/data, tools/gen_lobatto_radau_reference.py).

For every stored node: theta, pi - theta (Lobatto: the mirrored node's angle; Radau: the angle of
the mirror rule, +1 fixed), w and x (relative), each |got - exact| / ulp(exact); the exact x = 0
of an odd Lobatto order's middle is checked to be 0. Printed: max and median per range of n, and
the count of values beyond half an ulp (not correctly rounded).

Usage:  .venv/bin/python bench/accuracy_lobatto_radau.py             (the prototype, about a minute)
        .venv/bin/python bench/accuracy_lobatto_radau.py --package   (the library, through kavlor)
"""

from __future__ import annotations

import statistics
import sys
import time

import numpy as np

from tests import reference_data
from tools import faithful_fixed_ends as faithful
from tools import lobatto_radau as lr
from tools import precise

FILES = {lr.LOBATTO: reference_data.LOBATTO_FILE, lr.RADAU: reference_data.RADAU_FILE}
RANGES = [
    ("1–100", 1, 100),
    ("101–400", 101, 400),
    ("1000, 1001", 1000, 1001),
    ("10⁴", 10**4, 10**4),
    ("10⁵, 10⁶", 10**5, 10**6),
    ("10⁷ … 2³² − 1", 10**7 + 1, 2**32 - 1),
]


def library_node(family, n, k):
    """(theta, w, x) and the mirrored angle of node k (increasing angle) from the library: its
    element n - k, and for Radau the rule with +1 fixed."""
    import kavlor

    if family == lr.LOBATTO:
        node, mirror = kavlor.gauss_lobatto_node(n, n - k), kavlor.gauss_lobatto_node(n, k - 1)
    else:
        node, mirror = kavlor.gauss_radau_node(n, n - k), kavlor.gauss_radau_node(n, k - 1, end="b")
    return (node.theta, node.w, node.x), mirror.theta


def prototype_node(family, n, k):
    if family == lr.LOBATTO:
        return faithful.node(family, n, k), faithful.node(family, n, n + 1 - k)[0]
    return faithful.node(family, n, k), faithful.mirrored_radau_angle(n, k)


def measure(family, node=prototype_node):
    data = reference_data.load(FILES[family])
    got = {q: np.empty(len(data.n)) for q in reference_data.QUANTITIES}
    for row, (n, k) in enumerate(zip(data.n.tolist(), data.k.tolist())):
        (theta, w, x), mirrored_theta = node(family, n, k)
        got["theta"][row], got["w"][row], got["x"][row] = theta, w, x
        got["pi_minus_theta"][row] = mirrored_theta
    errors = {q: precise.ulps_of_split(values, *data.hi_lo(q)) for q, values in got.items()}
    # x = 0 exactly at the middle of an odd Lobatto order: ulps gives 0 for got 0, inf otherwise.
    # At Radau's fixed end the mirror rule's angle is exactly 0, which the stored 40-digit pi
    # cannot measure: 0 if it is, inf if not.
    if family == lr.RADAU:
        end = data.k == data.n
        errors["pi_minus_theta"][end] = np.where(got["pi_minus_theta"][end] == 0.0, 0.0, np.inf)
    return data, errors


def main():
    start = time.perf_counter()
    package = "--package" in sys.argv[1:]
    print("The library (kavlor)" if package else "The prototype (tools/faithful_fixed_ends.py)")
    print("Errors in ulps of the exact value (x relative), max / median; values beyond half an ulp.")
    print("The machine was shared with other work (2 cores); the figures do not depend on it.\n")
    worst_all = 0.0
    for family in lr.FAMILIES:
        data, errors = measure(family, library_node if package else prototype_node)
        print(
            f"Gauss-{family.capitalize()}"
            + (" (-1 fixed; pi - theta is the +1-fixed rule's angle)" if family == lr.RADAU else "")
        )
        print("| n | nodes | θ | π − θ | w | x | beyond 0.5 |")
        print("|---|---:|---|---|---|---|---:|")
        for label, low, high in RANGES:
            rows = (data.n >= low) & (data.n <= high)
            if not rows.any():
                continue
            cells, beyond, total = [], 0, 0
            for q in reference_data.QUANTITIES:
                e = errors[q][rows]
                cells.append(f"{e.max():.4f} / {statistics.median(e.tolist()):.2f}")
                beyond += int((e > 0.5).sum())
                total += e.size
                worst_all = max(worst_all, float(e.max()))
            print(f"| {label} | {int(rows.sum())} | {' | '.join(cells)} | {beyond} of {total} |")
        peaks = {
            q: (float(errors[q].max()), int(data.n[errors[q].argmax()]), int(data.k[errors[q].argmax()]))
            for q in reference_data.QUANTITIES
        }
        print("worst (ulps, n, k): " + ", ".join(f"{q} {e:.4f} at ({n}, {k})" for q, (e, n, k) in peaks.items()))
        print()
    print(f"time: {time.perf_counter() - start:.0f} s")
    return 0 if worst_all <= 0.55 else 1


if __name__ == "__main__":
    sys.exit(main())
