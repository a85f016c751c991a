#!/usr/bin/env python3
"""Generate src/core/lobatto_radau_tables.inc, the constants of the Gauss-Lobatto and Gauss-Radau
rules' faithful evaluation.

What is computed
----------------
The rules, their node numbering (node k by increasing angle theta = arccos x, node 1 nearest
x = +1; Radau with x = -1 fixed) and the sides their expansions are written from are those of
tools/lobatto_radau.py.

* Tabulated orders, each value the double nearest the exact one:
  - Gauss-Lobatto n = 3..MAX_ORDER: the free nodes k = 2..floor(n/2) (theta < pi/2; the others
    are mirror images, the ends x = +-1 and the middle x = 0 of an odd order exact), in arrays
    LobattoTheta, LobattoThetaLo (the rest of the angle beyond its double, so that pi - theta
    rounds once), LobattoX and LobattoW, order n from LobattoFirst[n] to LobattoFirst[n + 1];
    LobattoMiddleW[n] the weight at x = 0 of an odd order n (0 for even n).
  - Gauss-Radau (x = -1 fixed) n = 2..MAX_ORDER: every free node k = 1..n-1 in RadauTheta,
    RadauThetaLo, RadauX and RadauW, order n from RadauFirst[n] to RadauFirst[n + 1]; the mirror
    rule (+1 fixed) has the angles pi - theta, the nodes -x and the same weights.
  The end weights 2 / (n (n - 1)) and 2 / n^2 are one division of exact doubles there.
* The Bessel data of the ends (zeros and squares of order 0 and 1, their series) are
  tools/gen_bessel_tables.py's.
* The expansions of the free nodes, one per side (Lobatto; Radau from +1, Bessel order 0; Radau
  from -1, Bessel order 1): with rho = 1/v (n - 1/2 for Lobatto, n for Radau), j the Bessel zero
  of the node's number i from its end, t = j v, sigma = sin t, u = v^2 j / sigma, h = u^2, d = t^2
  and c the Bessel square, the node's angle phi from its end and its weight are

      phi    = t + v u t (P1(d) + h P2(d) + h^2 P3(d) + h^3 P4(d)),
      weight = 2 v sigma / (c j (1 + h (Q1(d) + h Q2(d) + h^2 Q3(d) + h^3 Q4(d)))),

  the form of the Gauss-Legendre expansion (tools/gen_faithful_tables.py), whose first term
  v u t P1 = [(a^2 - 1/4)(1 - t cot t)/(2t) - (a^2 - b^2) tan(t/2)/4] v^2 is even in t as
  tan(t/2) sin t = 1 - cos t. The polynomials are fitted by weighted least squares to exact
  nodes of orders 101 to 3000, from the first node to the middle, each residual weighted by its
  effect on the result in units of 2^-53 (relative in phi and in the smaller of phi and |x|;
  relative in the weight). Worst residuals (--report), in units of 2^-53 of the result:
  Lobatto 1.6e-4 (angle) and 4.2e-5 (weight); Radau from +1 1.4e-4 and 3.1e-5; Radau from -1
  1.4e-4 and 1.7e-5.

Precision: exact nodes by Newton's method on the Jacobi recurrence in 256-bit fixed point
(tools/lobatto_radau.py), at mp.dps = 60; every value rounded once to binary64 (the tabulated
nodes refuse a value within 1e-40 of a rounding midpoint, as tools/gen_tables.py does). The run
takes about 35 seconds of processor time (most of it the exact nodes of the fit).

Usage
-----
    python tools/gen_lobatto_radau_tables.py           # (re)write src/core/lobatto_radau_tables.inc and _fits.inc
    python tools/gen_lobatto_radau_tables.py --check   # exit 1 if the file is stale
    python tools/gen_lobatto_radau_tables.py --report  # also print the fit's worst residuals
"""

from __future__ import annotations

import sys

from mpmath import mp, mpf

from tools import lobatto_radau as lr
from tools import table_files
from tools.expansion_fits import fit_angle_and_weight, residual_rows
from tools.precise import DPS, nearest, round_mp

OUTPUT = table_files.CORE / "lobatto_radau_tables.inc"
# The fitted polynomials, apart: the SIMD kernels read them and not the tabulated orders.
FITS_OUTPUT = OUTPUT.with_name("lobatto_radau_fits.inc")

MAX_ORDER = 100

ANGLE_DEGREES = (9, 7, 5, 3)
WEIGHT_DEGREES = (10, 8, 6, 3)
FIT_ORDERS = (101, 103, 107, 113, 121, 131, 143, 157, 175, 199, 230, 270, 330, 420, 560, 800, 1300, 3000)
NODES_PER_ORDER = 24

# The expansions: (name, family, end) with the Bessel order a of that end.
EXPANSIONS = (("Lobatto", lr.LOBATTO, +1), ("RadauPlus", lr.RADAU, +1), ("RadauMinus", lr.RADAU, -1))


# --------------------------------------------------------------------------
# Tabulated orders


def exact_node(family, n, k):
    """(theta, w, x) of node k at DPS digits: free nodes by Newton, the middle and ends exact."""
    ends = lr.end_nodes(family, n)
    if k in ends:
        return ends[k]
    return lr.node_by_recurrence(family, n, k)


def tabulated_orders():
    """Lobatto and Radau arrays and offsets, and the Lobatto middle weights."""
    tables: dict[str, list] = {}
    lobatto = {"Theta": [], "ThetaLo": [], "X": [], "W": []}
    radau = {"Theta": [], "ThetaLo": [], "X": [], "W": []}
    lobatto_first, radau_first, middle = [0, 0, 0, 0], [0, 0, 0], [0.0, 0.0, 0.0]
    for n in range(3, MAX_ORDER + 1):
        for k in range(2, n // 2 + 1):
            _append(lobatto, exact_node(lr.LOBATTO, n, k))
        lobatto_first.append(len(lobatto["X"]))
        if n % 2:
            h = (n - 1) // 2
            p = mp.gammaprod([h + mpf(1) / 2], [h + 1]) / mp.sqrt(mp.pi)
            middle.append(round_mp(lr.weight(lr.LOBATTO, n, mpf(0), p)))
        else:
            middle.append(0.0)
    for n in range(2, MAX_ORDER + 1):
        for k in range(1, n):
            _append(radau, exact_node(lr.RADAU, n, k))
        radau_first.append(len(radau["X"]))
    for name, values in lobatto.items():
        tables[f"Lobatto{name}"] = values
    tables["LobattoFirst"] = lobatto_first
    tables["LobattoMiddleW"] = middle
    for name, values in radau.items():
        tables[f"Radau{name}"] = values
    tables["RadauFirst"] = radau_first
    return tables


def _append(arrays, node):
    theta, w, x = node
    hi = round_mp(theta)
    arrays["Theta"].append(hi)
    arrays["ThetaLo"].append(nearest(theta - hi))
    arrays["X"].append(round_mp(x))
    arrays["W"].append(round_mp(w))


# --------------------------------------------------------------------------
# The fits


def fit_nodes(family, n, end):
    """Zero numbers i from the end `end`: evenly in angle from the first to the middle, and the
    first three."""
    m = lr.degree(family, n)
    last = (m + 1) // 2 if family == lr.LOBATTO else (n // 2 if end == 1 else m - n // 2)
    ks = {1, 2, 3, last}
    ks.update(1 + round(s * (last - 1) / (NODES_PER_ORDER - 1)) for s in range(NODES_PER_ORDER))
    return sorted(ks)


def node_number(family, n, end, i):
    if family == lr.LOBATTO:
        return i + 1
    return i if end == 1 else n - i


def fit_expansion(family, end, report=False, label=""):
    """The angle polynomials P1..P4 and weight polynomials Q1..Q4 of one side, as doubles, fitted
    to the exact nodes of FIT_ORDERS; with report, the worst weighted residuals are printed."""
    side = lr.SIDES[(family, end)]
    rows = []
    for n in FIT_ORDERS:
        v = 1 / lr.rho(family, n)
        for i in fit_nodes(family, n, end):
            k = node_number(family, n, end, i)
            if family == lr.LOBATTO and n % 2 and 2 * k - 1 == n:
                continue  # the exact middle
            j = lr.bessel_zero(side.a, i)
            theta, weight, x = lr.node_by_recurrence(family, n, k)
            phi = theta if end == 1 else mp.pi - theta
            smaller = min(phi, abs(x) / mp.sin(phi))
            rows.append(residual_rows(v, j, lr.bessel_square(side.a, i), j * v, phi, weight, smaller))
    return fit_angle_and_weight(rows, ANGLE_DEGREES, WEIGHT_DEGREES, report, f"{label} ")


# --------------------------------------------------------------------------
# The file


def compute_tables(report=False) -> dict[str, list]:
    tables: dict[str, list] = {}
    with mp.workdps(DPS):
        tables.update(tabulated_orders())
        for name, family, end in EXPANSIONS:
            angle, weight = fit_expansion(family, end, report, name)
            for m in range(4):
                tables[f"{name}AngleP{m + 1}"] = angle[m]
            for m in range(4):
                tables[f"{name}WeightQ{m + 1}"] = weight[m]
    return tables


_COMMENTS = {
    "LobattoTheta": "Gauss-Lobatto n = 3..100, nodes k = 2..n/2 of order n at [LobattoFirst[n], LobattoFirst[n+1]):\n"
    "// the angle (hi, lo), the node and the weight, each the double nearest the exact value.",
    "LobattoMiddleW": "The weight at x = 0 of an odd Lobatto order n (0 for even n).",
    "RadauTheta": "Gauss-Radau, x = -1 fixed, n = 2..100, nodes k = 1..n-1 of order n at\n"
    "// [RadauFirst[n], RadauFirst[n+1]): the angle (hi, lo), the node and the weight.",
    "LobattoAngleP1": "The expansions' polynomials in t^2, highest power first (fitted): Lobatto, Radau from\n"
    "// its free end x = +1 (RadauPlus) and from its fixed end x = -1 (RadauMinus).",
}

_INTEGER_TABLES = frozenset({"LobattoFirst", "RadauFirst"})


def _is_fit(name: str) -> bool:
    return "AngleP" in name or "WeightQ" in name


def _header(where: str) -> list[str]:
    return table_files.header("tools/gen_lobatto_radau_tables.py", f"{where} (kavlor::detail::lobatto_radau)")


def render(tables) -> str:
    """The tabulated orders' file."""
    out = _header("src/core/lobatto_radau_tables.hpp")
    orders = {name: values for name, values in tables.items() if not _is_fit(name)}
    out += table_files.array_definitions(orders, _COMMENTS, "inline constexpr", _INTEGER_TABLES)
    return table_files.text(out)


def render_fits(tables) -> str:
    """The fits' file."""
    out = _header("src/core/lobatto_radau.hpp")
    fits = {name: values for name, values in tables.items() if _is_fit(name)}
    out += table_files.array_definitions(fits, _COMMENTS, "inline constexpr")
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    args = table_files.arguments(__doc__, OUTPUT, report=True).parse_args(argv)
    tables = compute_tables(report=args.report)
    generator = "tools/gen_lobatto_radau_tables.py"
    fits_output = args.output.with_name(FITS_OUTPUT.name)
    return table_files.write_or_check(render(tables), args.output, args.check, generator) | table_files.write_or_check(
        render_fits(tables), fits_output, args.check, generator
    )


if __name__ == "__main__":
    sys.exit(main())
