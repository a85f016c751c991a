#!/usr/bin/env python3
"""Generate src/core/hermite_tables.inc, the constants of the faithful Gauss-Hermite rule.

What is written
---------------
* The tabulated orders n = 1..LARGEST_TABULATED: the nodes x >= 0 of each order, by increasing x
  (node k = n/2 + 1 + j of order n at HermiteFirst[n] + j), with the weight w, the scaled weight
  w e^{x^2} and ln w, each rounded once from tools/precise.py's hermite_node at 60 digits; the
  same four for the probabilists' rule (weight e^{-x^2/2}: x, w and the scaled weight times
  sqrt 2, ln w + ln(2)/2), rounded once from the exact values.
* The expansion of every larger order (tools/hermite_expansion.py, whose docstring derives it):
  the five fitted correction polynomials P_1..P_5 in u = (theta/pi)^2 and their derivatives,
  highest power first, and the orders from which P_2..P_5 change nothing (below 1e-4 ulp); the
  Airy phases Z_k = (2/3)|a_k|^(3/2) and rho_k = |a_k|^(1/2) / Ai'(a_k)^2 of k = 1..20 in
  double-double (hi, lo), and the coefficients of their series in w^-2 above.
* Kepler's equation theta - sin theta = M in double: theta - sin theta = theta^3 K(theta^2) and
  1 - cos theta = theta^2 C(theta^2) as Taylor polynomials (so that Newton's method in double
  loses nothing near theta = 0, where the two terms cancel), K's terms from theta^4 on (the
  double-double step near the edge sums the first two in double-double), and the start
  theta = s R(s^2), s = (6 M)^(1/3), R fitted within 2e-9.

The run takes about 20 seconds of processor time, most of it the Taylor series of the exact
corrections and the search for the orders where each may be left out.

Usage
-----
    python -m tools.gen_hermite_tables           # (re)write src/core/hermite_tables.inc
    python -m tools.gen_hermite_tables --check   # exit 1 if the file is stale
    python -m tools.gen_hermite_tables --report  # also print the fitted polynomials' largest effects
"""

from __future__ import annotations

import math
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

from tools import hermite_expansion, precise, table_files
from tools.precise import DPS, split

OUTPUT = table_files.CORE / "hermite_tables.inc"
GENERATOR = "tools/gen_hermite_tables.py"

# Orders below the expansion's smallest, N0 = 50, are tabulated.
LARGEST_TABULATED = hermite_expansion.FIT_ORDER - 1
# Taylor terms of K and C: the first omitted, pi^30 / 33!, is below 1e-19 of K(pi^2) = 1/pi^2.
KEPLER_TERMS = 15
# The start of Kepler's equation: a polynomial of this degree in sigma = (6 M)^(2/3) on
# [0, START_END] (M <= pi at the nodes, a little more at the middle node of odd orders).
START_DEGREE = 11
START_END = mpf("7.2")
# A correction P_s is left out from the order where its effect falls below LEFT_OUT_ULPS, measured
# at LEFT_OUT_SAMPLES points u.
LEFT_OUT_ULPS = mpf("1e-4")
LEFT_OUT_SAMPLES = 400


def tabulated_orders() -> dict[str, list]:
    """The nonnegative half of every order up to LARGEST_TABULATED, both weight functions."""
    names = ("X", "Weight", "ScaledWeight", "LogWeight")
    tables = {"HermiteFirst": [0, 0]}
    tables.update({f"{rule}{name}": [] for rule in ("Hermite", "Probabilists") for name in names})
    with mp.workdps(DPS):
        for n in range(1, LARGEST_TABULATED + 1):
            nodes = precise.hermite_nodes(n, range(n // 2 + 1, n + 1))
            for rule, convert in (("Hermite", lambda node: node), ("Probabilists", precise.probabilists)):
                for node in nodes:
                    for name, value in zip(names, convert(node)):
                        tables[f"{rule}{name}"].append(precise.round_mp(value) if value != 0 else 0.0)
            tables["HermiteFirst"].append(tables["HermiteFirst"][-1] + (n + 1) // 2)
    return tables


def kepler_start() -> list[float]:
    """R(sigma) = theta / s, s = sigma^(1/2) = (6 M)^(1/3), as a polynomial of degree
    START_DEGREE fitted by mpmath's chebyfit on [0, START_END], highest power first, within
    2e-9 of theta / s: the start of one Newton step in double. theta is analytic in sigma up to
    theta = 2 pi, sigma = (12 pi)^(2/3) = 11.2, past the nodes' sigma <= (6 pi)^(2/3) = 7.09."""
    with mp.workdps(DPS):
        coefficients, error = mpmath.chebyfit(
            lambda sigma: hermite_expansion.kepler_angle(sigma ** mpf(1.5) / 6) / mp.sqrt(sigma),
            [0, START_END],
            START_DEGREE + 1,
            error=True,
            asc=False,
        )
        if error > 2e-9:
            raise ArithmeticError(f"Kepler's start fitted only to {error}")
        return [precise.nearest(c) for c in coefficients]


def correction_effect(coefficients, s: int, n: int, samples: int = LEFT_OUT_SAMPLES):
    """The largest effect, in units of 2^-53, of eps^s P_s on the node relative to t (t no smaller
    than pi / (2 nu), that of the node nearest 0) and of eps^s P_s' on the weight, at order n,
    over u = i / samples."""
    nu = mpf(2 * n + 1)
    scale = nu ** (-2 * s) / hermite_expansion.UNIT
    values = [mpf(c) for c in coefficients]
    slopes = [j * c for j, c in enumerate(values)][1:]
    worst = mpf(0)
    for i in range(1, samples + 1):
        u = mpf(i) / samples
        theta = mp.pi * mp.sqrt(u)
        node = abs(hermite_expansion._horner(values, u)) / max(mp.cos(theta / 2), mp.pi / (2 * nu))
        weight = abs(hermite_expansion._horner(slopes, u)) * 4 * theta / (mp.pi**2 * mp.sin(theta / 2))
        worst = max(worst, node, weight)
    return worst * scale


def left_out_orders(polynomials) -> list[int]:
    """For s = 2..5, the smallest order from which eps^s P_s affects neither the node nor the weight
    by more than LEFT_OUT_ULPS (the effects shrink with n, so bisection finds it)."""
    orders = []
    for s, coefficients in enumerate(polynomials[1:], start=2):
        low, high = hermite_expansion.FIT_ORDER, 2**32
        while high - low > 1:
            middle = (low + high) // 2
            if correction_effect(coefficients, s, middle) < LEFT_OUT_ULPS:
                high = middle
            else:
                low = middle
        orders.append(high)
    return orders


def expansion_constants() -> dict[str, list]:
    tables = {}
    with mp.workdps(DPS):
        for s, coefficients in enumerate(hermite_expansion.fitted_polynomials(), start=1):
            tables[f"CorrectionP{s}"] = coefficients[::-1]
            slopes = [precise.nearest(j * mpf(c)) for j, c in enumerate(coefficients)][1:]
            tables[f"CorrectionSlopeP{s}"] = slopes[::-1]
        tables["CorrectionLeftOut"] = left_out_orders(hermite_expansion.fitted_polynomials())
        airy = hermite_expansion.airy_table()
        for name, column in (("AiryPhase", 0), ("AiryRho", 1)):
            pairs = [split(row[column]) for row in airy]
            tables[f"{name}Hi"] = [hi for hi, _ in pairs]
            tables[f"{name}Lo"] = [lo for _, lo in pairs]
        tables["RootTwo"] = list(split(mp.sqrt(2)))
        tables["FourOverPiSquared"] = [precise.nearest(4 / mp.pi**2)]
    h = hermite_expansion.airy_series()
    tables["AiryPhaseSeries"] = [float(c) for c in h][::-1]
    tables["AiryRhoSeries"] = [float((2 * j + 1) * c) for j, c in enumerate(h)][::-1]
    tables["KeplerSine"] = [float(Fraction((-1) ** j, math.factorial(2 * j + 3))) for j in range(KEPLER_TERMS)][::-1]
    tables["KeplerCosine"] = [float(Fraction((-1) ** j, math.factorial(2 * j + 2))) for j in range(KEPLER_TERMS)][::-1]
    tables["KeplerSineTail"] = tables["KeplerSine"][:-2]
    tables["KeplerStart"] = kepler_start()
    return tables


def compute_tables() -> dict[str, list]:
    tables = tabulated_orders()
    tables.update(expansion_constants())
    return tables


_COMMENTS = {
    "HermiteFirst": "Orders n = 1..49: the nodes x >= 0 of order n, by increasing x, at [HermiteFirst[n],\n"
    "// HermiteFirst[n + 1]); x, w, w e^{x^2} and ln w (physicists'), each the double nearest the exact value.",
    "ProbabilistsX": "The same nodes of the probabilists' rule (weight e^{-x^2/2}): x, w, w e^{x^2/2}, ln w.",
    "CorrectionP1": "The corrections T_1..T_5 of t = x / sqrt(2n + 1) as fitted polynomials P_s in\n"
    "// u = (theta/pi)^2, and their derivatives CorrectionSlopeP_s, highest power first.",
    "CorrectionLeftOut": "P_2..P_5 are left out from these orders on, where each affects neither node nor weight\n"
    "// by 1e-4 ulp.",
    "AiryPhaseHi": "Z_k = (2/3)|a_k|^(3/2) and rho_k = |a_k|^(1/2) / Ai'(a_k)^2 of the zeros a_k of Ai, k = 1..20,\n"
    "// each as hi + lo.",
    "AiryPhaseSeries": "Above: Z = w (1 + v H(v)), rho = pi (1 - v H'(v)) with w = pi (k - 1/4), v = w^-2; H and\n"
    "// the series of rho, highest power first.",
    "RootTwo": "sqrt 2 as hi + lo, and 4 / pi^2.",
    "KeplerSine": "theta - sin theta = theta^3 K(theta^2) and 1 - cos theta = theta^2 C(theta^2), Taylor\n"
    "// polynomials, K without its first two terms (1/6 - theta^2/120, in double-double where theta is\n"
    "// small); the start theta = s R(s^2), s = (6 M)^(1/3), fitted. Highest power first.",
}

_INTEGER_TABLES = frozenset({"HermiteFirst", "CorrectionLeftOut"})


def render(tables) -> str:
    out = table_files.header(GENERATOR, "src/core/gauss_hermite.hpp, in kavlor::detail::hermite")
    out += table_files.array_definitions(tables, _COMMENTS, "inline constexpr", _INTEGER_TABLES)
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    args = table_files.arguments(__doc__, OUTPUT, report=True).parse_args(argv)
    mp.dps = DPS
    tables = compute_tables()
    if args.report:
        hermite_expansion.print_fit_effects()
    return table_files.write_or_check(render(tables), args.output, args.check, GENERATOR)


if __name__ == "__main__":
    sys.exit(main())
