#!/usr/bin/env python3
"""Generate src/core/laguerre_tables.inc, the constants of the Gauss-Laguerre expansions.

What is written
---------------
The terms of tools/laguerre_expansion.py (whose docstring derives them), with the large parameter
L = x+ (the turning point) and order M = ORDER, for src/core/laguerre_expansion.hpp, which
evaluates them at the rule's alpha once per rule:

* The phase corrections Phi_1..Phi_M: Phi_m is an odd Laurent polynomial in tau, powers
  1 - 2m, 3 - 2m, .., 6m - 3 (4m - 1 of them), each coefficient a polynomial of degree <= m in
  a2 = alpha^2 with exact rational coefficients. PhaseHi/PhaseLo hold, for m = 1..M, power by
  power from the lowest, the m + 1 coefficients of a2^0..a2^m, each rational as hi + lo
  (double-double, exact to about 1e-32 relative). Phi_1 has besides (a2 - 1) phi / 4.
* The slope corrections u_1..u_M of U = Phi' / (L sigma0): even Laurent polynomials, powers
  -2m .. 6m (4m + 1 of them), laid out the same way in SlopeHi/SlopeLo.
* The Airy modulus' series gamma^A_0..gamma^A_M (plain numbers) as hi + lo.
* The Airy zeros' data for k = 1..AIRY_ZEROS: xi_k = (2/3)|a_k|^(3/2) and
  S_A(a_k) = |a_k|^(1/2) / (pi Ai'(a_k)^2), as hi + lo: one table for every alpha.

The Bessel modulus' series gamma_i (polynomials in a2) follows from its two-term recurrence at
run time, and the phases' inverse coefficients b_i from the moduli; the Bessel zeros j_{alpha,k}
come from the library's Bessel data. The run takes a few seconds.

Usage
-----
    python -m tools.gen_laguerre_tables           # (re)write src/core/laguerre_tables.inc
    python -m tools.gen_laguerre_tables --check   # exit 1 if the file is stale
"""

from __future__ import annotations

import sys
from fractions import Fraction

import mpmath
from mpmath import mp

from tools import laguerre_expansion, table_files
from tools.precise import DPS, split

OUTPUT = table_files.CORE / "laguerre_tables.inc"
GENERATOR = "tools/gen_laguerre_tables.py"

ORDER = laguerre_expansion.ORDER
# The Airy-type expansion serves the largest zeros k' = n + 1 - k <= this many, at most.
AIRY_ZEROS = 30


def exact_parts(q: Fraction) -> tuple[float, float]:
    """A rational as hi + lo, each rounded once (hi the nearest double, lo the nearest to the rest)."""
    hi = float(q)
    return hi, float(q - Fraction(hi))


def laurent_table(polynomials, lowest, count) -> list[Fraction]:
    """Coefficients of each m's Laurent polynomial, power by power from lowest(m) in steps of 2,
    count(m) powers, each the m + 1 coefficients of a2^0..a2^m."""
    out = []
    for m, p in enumerate(polynomials, 1):
        powers = {i for i, _ in p}
        assert min(powers) >= lowest(m) and max(powers) <= lowest(m) + 2 * (count(m) - 1)
        assert all((i - lowest(m)) % 2 == 0 for i in powers)
        for step in range(count(m)):
            i = lowest(m) + 2 * step
            out.extend(Fraction(p.get((i, j), 0)) for j in range(m + 1))
    return out


def compute_tables() -> dict[str, list]:
    phase = laurent_table(laguerre_expansion.phase_corrections(ORDER, True), lambda m: 1 - 2 * m, lambda m: 4 * m - 1)
    slope = laurent_table(laguerre_expansion.wkb_corrections(ORDER, True), lambda m: -2 * m, lambda m: 4 * m + 1)
    tables: dict[str, list] = {}
    for name, values in (("Phase", phase), ("Slope", slope), ("AiryModulus", laguerre_expansion.airy_modulus(ORDER))):
        parts = [exact_parts(q) for q in values]
        tables[name + "Hi"] = [hi for hi, _ in parts]
        tables[name + "Lo"] = [lo for _, lo in parts]
    xi, modulus = [], []
    with mp.workdps(DPS):
        for k in range(1, AIRY_ZEROS + 1):
            a = mpmath.airyaizero(k)
            xi.append(split(2 * (-a) ** mp.mpf(1.5) / 3))
            modulus.append(split(mp.sqrt(-a) / (mp.pi * mpmath.airyai(a, derivative=1) ** 2)))
    tables["AiryXiHi"] = [hi for hi, _ in xi]
    tables["AiryXiLo"] = [lo for _, lo in xi]
    tables["AirySpeedHi"] = [hi for hi, _ in modulus]
    tables["AirySpeedLo"] = [lo for _, lo in modulus]
    return tables


_COMMENTS = {
    "PhaseHi": "Phi_m, m = 1..12: for each power tau^(1-2m), tau^(3-2m), .., tau^(6m-3), the coefficients of\n"
    "// a2^0..a2^m (a2 = alpha^2), each exact rational as hi + lo.",
    "SlopeHi": "u_m, m = 1..12: for each power tau^(-2m), .., tau^(6m), the coefficients of a2^0..a2^m, as hi + lo.",
    "AiryModulusHi": "gamma^A_0..gamma^A_12: pi z^(1/2) (Ai^2 + Bi^2)(-z) ~ sum gamma^A_i xi^(-2i),\n"
    "// xi = (2/3) z^(3/2).",
    "AiryXiHi": "xi_k = (2/3)|a_k|^(3/2) and S_A = |a_k|^(1/2) / (pi Ai'(a_k)^2) of the zeros a_k of Ai,\n"
    "// k = 1..30, as hi + lo.",
}


def render(tables) -> str:
    out = table_files.header(
        GENERATOR,
        "src/core/laguerre_expansion.hpp, in kavlor::detail::laguerre",
        "exact rationals and each value as hi + lo",
    )
    out += table_files.array_definitions(tables, _COMMENTS)
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    args = table_files.arguments(__doc__, OUTPUT).parse_args(argv)
    mp.dps = DPS
    return table_files.write_or_check(render(compute_tables()), args.output, args.check, GENERATOR)


if __name__ == "__main__":
    sys.exit(main())
