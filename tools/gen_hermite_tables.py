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
  highest power first; the Airy phases Z_k = (2/3)|a_k|^(3/2) and rho_k = |a_k|^(1/2) / Ai'(a_k)^2
  of k = 1..20 in double-double (hi, lo), and the coefficients of their series in w^-2 above.
* Kepler's equation theta - sin theta = M in double: theta - sin theta = theta^3 K(theta^2) and
  1 - cos theta = theta^2 C(theta^2) as Taylor polynomials (so that Newton's method in double
  loses nothing near theta = 0, where the two terms cancel), and the start theta = s R(s^2),
  s = (6 M)^(1/3), the first terms of the reverted series.

The run takes about half a minute, most of it the Taylor series of the exact corrections.

Usage
-----
    python tools/gen_hermite_tables.py           # (re)write src/core/hermite_tables.inc
    python tools/gen_hermite_tables.py --check   # exit 1 if the file is stale
    python tools/gen_hermite_tables.py --report  # also print the fitted polynomials' largest effects
"""

from __future__ import annotations

import math
import sys
from fractions import Fraction

from mpmath import mp, mpf

from tools import hermite_expansion, precise, table_files
from tools.precise import DPS, split

OUTPUT = table_files.CORE / "hermite_tables.inc"
GENERATOR = "tools/gen_hermite_tables.py"

# Orders below the expansion's smallest, N0 = 50, are tabulated.
LARGEST_TABULATED = hermite_expansion.FIT_ORDER - 1
# Taylor terms of K and C: the first omitted, pi^30 / 33!, is below 1e-19 of K(pi^2) = 1/pi^2.
KEPLER_TERMS = 15
# Terms of the reverted series of the start: enough for Newton's method to need a few steps.
START_TERMS = 4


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


def _series_power(a: list[Fraction], exponent: Fraction, terms: int) -> list[Fraction]:
    """a^exponent to `terms` terms of a power series with a[0] = 1 (J. C. P. Miller)."""
    return [hermite_expansion._rational_power(a, exponent, k) for k in range(terms)]


def _series_product(a: list[Fraction], b: list[Fraction], terms: int) -> list[Fraction]:
    return [sum(a[i] * b[k - i] for i in range(k + 1) if i < len(a) and k - i < len(b)) for k in range(terms)]


def kepler_start() -> list[Fraction]:
    """R_0..R_(START_TERMS - 1) of theta = s R(s^2), s^3 = 6 (theta - sin theta): with
    6 (theta - sin theta) = theta^3 A(theta^2) and B = A^(1/3), s = theta B(theta^2), so R is the
    fixed point of R = 1 / B(s^2 R^2), each iteration fixing one more coefficient."""
    terms = START_TERMS
    a = [Fraction(6 * (-1) ** j, math.factorial(2 * j + 3)) for j in range(terms)]
    b = _series_power(a, Fraction(1, 3), terms)
    R = [Fraction(1)] + [Fraction(0)] * (terms - 1)
    for _ in range(terms):
        z = [Fraction(0)] + _series_product(R, R, terms - 1)  # s^2 R^2 in powers of s^2
        composed = [Fraction(0)] * terms
        power = [Fraction(1)] + [Fraction(0)] * (terms - 1)
        for coefficient in b:
            composed = [c + coefficient * p for c, p in zip(composed, power)]
            power = _series_product(power, z, terms)
        R = _series_power(composed, Fraction(-1), terms)
    return R


def _float(q: Fraction) -> float:
    return float(q)  # correctly rounded


def expansion_constants() -> dict[str, list]:
    tables = {}
    with mp.workdps(DPS):
        for s, coefficients in enumerate(hermite_expansion.fitted_polynomials(), start=1):
            tables[f"CorrectionP{s}"] = coefficients[::-1]
            slopes = [precise.nearest(j * mpf(c)) for j, c in enumerate(coefficients)][1:]
            tables[f"CorrectionSlopeP{s}"] = slopes[::-1]
        airy = hermite_expansion.airy_table()
        for name, column in (("AiryPhase", 0), ("AiryRho", 1)):
            pairs = [split(row[column]) for row in airy]
            tables[f"{name}Hi"] = [hi for hi, _ in pairs]
            tables[f"{name}Lo"] = [lo for _, lo in pairs]
        tables["RootTwo"] = list(split(mp.sqrt(2)))
        tables["FourOverPiSquared"] = [precise.nearest(4 / mp.pi**2)]
    h = hermite_expansion.airy_series()
    tables["AiryPhaseSeries"] = [_float(c) for c in h][::-1]
    tables["AiryRhoSeries"] = [_float((2 * j + 1) * c) for j, c in enumerate(h)][::-1]
    tables["KeplerSine"] = [_float(Fraction((-1) ** j, math.factorial(2 * j + 3))) for j in range(KEPLER_TERMS)][::-1]
    tables["KeplerCosine"] = [_float(Fraction((-1) ** j, math.factorial(2 * j + 2))) for j in range(KEPLER_TERMS)][::-1]
    tables["KeplerStart"] = [_float(c) for c in kepler_start()][::-1]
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
    "AiryPhaseHi": "Z_k = (2/3)|a_k|^(3/2) and rho_k = |a_k|^(1/2) / Ai'(a_k)^2 of the zeros a_k of Ai, k = 1..20,\n"
    "// each as hi + lo.",
    "AiryPhaseSeries": "Above: Z = w (1 + v H(v)), rho = pi (1 - v H'(v)) with w = pi (k - 1/4), v = w^-2; H and\n"
    "// the series of rho, highest power first.",
    "RootTwo": "sqrt 2 as hi + lo, and 4 / pi^2.",
    "KeplerSine": "theta - sin theta = theta^3 K(theta^2) and 1 - cos theta = theta^2 C(theta^2), Taylor\n"
    "// polynomials; the start theta = s R(s^2), s = (6 M)^(1/3). Highest power first.",
}

_INTEGER_TABLES = frozenset({"HermiteFirst"})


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
