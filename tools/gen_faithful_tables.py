#!/usr/bin/env python3
"""Generate src/core/faithful_tables.inc, the constants of the faithful evaluation.

What is computed
----------------
* Double-double constants, each as the double nearest the value (hi) and the
  double nearest the remainder (lo): pi, 2/pi^2, and sin and cos of N pi/128
  for N = 0..64 (the table of the sin/cos kernel; cos(64 pi/128) is exactly 0,
  which makes cos near pi/2 the negated sine of the reduced argument).
* pi/128 in three parts for the Cody-Waite reduction: PiOver128A and
  PiOver128B carry 45 significant bits each, so that N times them is exact for
  N < 256, and PiOver128C the double nearest the rest.
* Taylor coefficients 1/(2i+1)! and 1/(2i)! of the kernel's short polynomials.
* The four-term angle and weight expansions. With v = 1/(n + 1/2), j the k-th
  zero of J0, alpha = j v, sigma = sin(alpha), u = v^2 j / sigma, h = u^2,
  d = alpha^2 and c = J1(j)^2, node k of the n-point rule has

      theta  = alpha + v u alpha (P1(d) + h P2(d) + h^2 P3(d) + h^3 P4(d)),
      weight = 2 v sigma / (c j (1 + h (Q1(d) + h Q2(d) + h^2 Q3(d) + h^3 Q4(d)))),

  an expansion in powers of v^2 at fixed alpha. The polynomials are fitted
  by weighted least squares to exact nodes of orders 101 to 3000, in
  alpha from the first node to the middle: each residual is weighted by the
  size of its effect on the result in units of 2^-53 (relative in theta and
  in the smaller of theta and x = cos theta; relative in the weight), so that
  the fit minimises the error where the double result is made.

Exact nodes: Newton's method on P_n from the three-term recurrence in binary
fixed point with 256 fractional bits (the recurrence is stable on [-1, 1]; its
rounding adds up to about n 2^-256), to a step below 1e-60; then
theta = arccos x and w = 2 / ((1 - x^2) P_n'(x)^2) at mp.dps = 60. The
least-squares problem is solved by QR at the same precision.

Every value is rounded once to binary64. The run takes about a minute
(most of it the exact nodes of the larger orders).

Usage
-----
    python tools/gen_faithful_tables.py           # (re)write src/core/faithful_tables.inc
    python tools/gen_faithful_tables.py --check   # exit 1 if the file is stale
    python tools/gen_faithful_tables.py --report  # also print the fit's worst residuals
"""

from __future__ import annotations

import functools
import sys
from pathlib import Path

import mpmath
import numpy as np
from mpmath import mp, mpf

from tools import expansion_fits, precise, table_files
from tools.precise import DPS, FRACTION_BITS, nearest, split

OUTPUT = table_files.CORE / "faithful_tables.inc"

# Degrees in d = alpha^2 of P1..P4 and Q1..Q4.
ANGLE_DEGREES = (9, 7, 5, 3)
WEIGHT_DEGREES = (10, 8, 6, 3)
# Orders of the fit, denser where the higher terms matter.
FIT_ORDERS = (101, 103, 107, 113, 121, 131, 143, 157, 175, 199, 230, 270, 330, 420, 560, 800, 1300, 3000)
NODES_PER_ORDER = 24
TABLE_STEPS = 64  # sin and cos at N pi/128, N = 0..64
SIN_TERMS = 5  # 1/3!, ..., 1/11!
COS_TERMS = 5  # 1/2!, ..., 1/10!


def truncated(value, bits: int) -> float:
    """value rounded to `bits` significant bits."""
    mantissa, exponent = mpmath.frexp(value)
    return nearest(mpmath.nint(mantissa * 2**bits) * mpf(2) ** (exponent - bits))


# --------------------------------------------------------------------------
# Exact nodes


def exact_node(n: int, k: int, v, alpha):
    """(theta, weight) of node k of order n as mpf, from Newton on P_n."""
    sigma = mp.sin(alpha)
    # The first term of the expansion is a start within v^4 of the node.
    theta = alpha + v * v * (alpha * mp.cos(alpha) - sigma) / (8 * alpha * sigma)
    try:
        X, _, _, _ = precise.legendre_newton_fixed(
            n, precise.to_fixed(mp.cos(theta), FRACTION_BITS), mpf(10) ** -60, FRACTION_BITS
        )
    except RuntimeError:
        raise RuntimeError(f"Newton did not converge for n={n}, k={k}") from None
    x = precise.from_fixed(X, FRACTION_BITS)
    p, previous = (
        precise.from_fixed(value, FRACTION_BITS) for value in precise.legendre_pair_fixed(n, X, FRACTION_BITS)
    )
    derivative = n * (previous - x * p) / (1 - x * x)
    return mp.acos(x), 2 / ((1 - x * x) * derivative**2)


def fit_nodes(n: int) -> list[int]:
    """k from the first node to the middle, evenly in alpha, plus the first three."""
    middle = (n + 1) // 2
    ks = {1, 2, 3, middle}
    ks.update(1 + round(i * (middle - 1) / (NODES_PER_ORDER - 1)) for i in range(NODES_PER_ORDER))
    return sorted(ks)


# --------------------------------------------------------------------------
# The fit


def fit_expansions(report: bool = False):
    """Angle polynomials P1..P4 and weight polynomials Q1..Q4, as doubles."""
    rows = []
    for n in FIT_ORDERS:
        v = 1 / (mpf(n) + mpf(1) / 2)
        for k in fit_nodes(n):
            j = mpmath.besseljzero(0, k)
            c = mpmath.besselj(1, j) ** 2
            alpha = j * v
            theta, weight = exact_node(n, k, v, alpha)
            # The error of E in theta, relative to theta or to x.
            smaller = min(theta, abs(mp.cos(theta)) / mp.sin(theta)) if 2 * k - 1 != n else theta
            rows.append(expansion_fits.residual_rows(v, j, c, alpha, theta, weight, smaller))
    return expansion_fits.fit_angle_and_weight(rows, ANGLE_DEGREES, WEIGHT_DEGREES, report)


# --------------------------------------------------------------------------
# Reference nodes for the tests and benchmarks

# Above this order the expansion itself, at DPS digits with exact Bessel data, is the reference:
# its truncation (v^10) and its polynomials' fit error (scaled by v^2 <= 1e-10) lie far below 1e-20.
NEWTON_LARGEST = 100_000


@functools.cache
def checked_in_tables(path: Path = OUTPUT) -> dict[str, list[float]]:
    """The arrays of the checked-in file, name -> values."""
    return table_files.read_arrays(path)


def sampled_ks(n: int) -> list[int]:
    """The node numbers k <= (n + 1) / 2 at which the faithful evaluation of a large order is
    measured: the first 25 (tables and series meet at k = 20..22), a geometric sample to the
    middle, and the nodes around the middle."""
    middle = (n + 1) // 2
    ks = set(range(1, min(26, middle + 1)))
    ks.update(int(round(v)) for v in np.geomspace(26, middle, 30) if middle >= 26)
    ks.update(range(max(1, middle - 3), middle + 1))
    return sorted(ks)


def expansion_node(n: int, k: int, angle, weight):
    """(theta, weight) of node k by the four-term expansion with polynomials angle = [P1..P4]
    and weight = [Q1..Q4], at the current precision with exact Bessel data."""
    v = 1 / (mpf(n) + mpf(1) / 2)
    j = mpmath.besseljzero(0, k)
    c = mpmath.besselj(1, j) ** 2
    alpha = j * v
    sigma = mp.sin(alpha)
    u = v * v * j / sigma
    h, d = u * u, alpha * alpha
    theta = alpha + v * u * alpha * expansion_fits.series(angle, d, h)
    return theta, 2 * v * sigma / (c * j * (1 + h * expansion_fits.series(weight, d, h)))


def reference_node(n: int, k: int, tables: dict[str, list[float]] | None = None):
    """(theta, weight, x) of node k <= (n + 1) / 2 of order n as DPS-digit mpf: Newton's nodes up
    to NEWTON_LARGEST, above it the expansion with the polynomials of `tables` (the checked-in
    file's by default)."""
    with mp.workdps(DPS):
        if n <= NEWTON_LARGEST:
            v = 1 / (mpf(n) + mpf(1) / 2)
            theta, weight = exact_node(n, k, v, mpmath.besseljzero(0, k) * v)
        else:
            tables = tables or checked_in_tables()
            theta, weight = expansion_node(
                n, k, [tables[f"AngleP{m}"] for m in range(1, 5)], [tables[f"WeightQ{m}"] for m in range(1, 5)]
            )
        if 2 * k - 1 == n:
            theta = +mp.pi / 2
        return theta, weight, mp.cos(theta)


# --------------------------------------------------------------------------
# The file


def compute_tables() -> dict[str, list[float]]:
    tables: dict[str, list[float]] = {}
    with mp.workdps(DPS):
        pi = +mp.pi
        tables["PiDD"] = list(split(pi))
        tables["TwoOverPiSquaredDD"] = list(split(2 / pi**2))
        step = pi / 128
        a = truncated(step, 45)
        b = truncated(step - a, 45)
        tables["PiOver128Parts"] = [a, b, nearest(step - a - b)]
        sines = [split(mp.sin(N * step)) for N in range(TABLE_STEPS + 1)]
        cosines = [split(mp.cos(N * step)) for N in range(TABLE_STEPS)] + [(0.0, 0.0)]
        tables["SinHi"] = [s[0] for s in sines]
        tables["SinLo"] = [s[1] for s in sines]
        tables["CosHi"] = [c[0] for c in cosines]
        tables["CosLo"] = [c[1] for c in cosines]
        tables["SinTaylor"] = [nearest((-1) ** i / mp.factorial(2 * i + 1)) for i in range(SIN_TERMS, 0, -1)]
        tables["CosTaylor"] = [nearest((-1) ** i / mp.factorial(2 * i)) for i in range(COS_TERMS, 0, -1)]
        angle, weight = fit_expansions()
        for m in range(4):
            tables[f"AngleP{m + 1}"] = angle[m]
        for m in range(4):
            tables[f"WeightQ{m + 1}"] = weight[m]
    return tables


_COMMENTS = {
    "PiDD": "pi as hi + lo.",
    "TwoOverPiSquaredDD": "2/pi^2, the leading coefficient of J1(j_k)^2 in 1/(k - 1/4), as hi + lo.",
    "PiOver128Parts": "pi/128 = A + B + C; A and B have 45 significant bits, so N A and N B are exact.",
    "SinHi": "sin(N pi/128) and cos(N pi/128), N = 0..64, as hi + lo; cos(pi/2) is exactly 0.",
    "SinTaylor": "Taylor coefficients of sin r / r - 1 in r^2 and of cos r - 1 in r^2, highest first.",
    "AngleP1": "The angle expansion's polynomials in alpha^2, highest power first (fitted).",
    "WeightQ1": "The weight expansion's polynomials in alpha^2, highest power first (fitted).",
}


def render(tables: dict[str, list[float]]) -> str:
    out = table_files.header("tools/gen_faithful_tables.py", "src/core/tables.hpp (kavlor::detail::faithful)")
    out += table_files.array_definitions(tables, _COMMENTS)
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    args = table_files.arguments(__doc__, OUTPUT, report=True).parse_args(argv)
    if args.report:
        with mp.workdps(DPS):
            fit_expansions(report=True)
    return table_files.write_or_check(render(compute_tables()), args.output, args.check, "tools/gen_faithful_tables.py")


if __name__ == "__main__":
    sys.exit(main())
