#!/usr/bin/env python3
"""Generate src/core/bessel_tables.inc, the Bessel data of the ends of the faithful families.

What is computed
----------------
A family's nodes near an end of Bessel order a (a = 0 for Gauss-Legendre and the free end of
Gauss-Radau, a = 1 for the ends of Gauss-Lobatto and the fixed end of Gauss-Radau) come from the
zeros j_{a,i} of J_a and the squares J_{a+1}(j_{a,i})^2 = J_a'(j_{a,i})^2 of the weight. For each
order of ORDERS (or of --orders):

* BesselZeros{a}[i-1], BesselZerosLo{a}[i-1]: j_{a,i} as hi (the double nearest it) and lo (the
  double nearest the rest), i = 1..N_ZEROS;
* BesselSquares{a}[i-1], BesselSquaresLo{a}[i-1]: J_{a+1}(j_{a,i})^2 likewise, i = 1..N_SQUARES;
* beyond them their McMahon-type series, highest power first:

      j_{a,i} = z + r P(r^2),  z = pi b, r = 1/z,
      J_{a+1}(j_{a,i})^2 = 2 / (pi^2 b) + Q(1/b^2) / b^5,  b = i + a/2 - 1/4,

  BesselZeroSeries{a} = P and BesselSquareSeries{a} = Q (the 1/b^3 term vanishes), derived in
  exact rational arithmetic from the Hankel expansions of the modulus and phase of J_a
  (J_a = M cos(phase), M^2 phase' = 2 / (pi x), M^2 = (2/(pi x)) sum_i (1 3 ... (2i-1))/(2 4 ...
  2i) prod_{l<=i} (4 a^2 - (2l-1)^2) / (2x)^(2i)): the zero solves phase(j) = (i - 1/2) pi, and
  J_a'(j)^2 = (2/(pi j))^2 / M^2. Truncation error at the first i that uses them: below 1e-25
  relative for a = 0 and 1.

Every value is computed at mp.dps = 60 and rounded once to binary64 (the tabulated values refuse
one within 1e-40 of a rounding midpoint, as tools/gen_tables.py does). Under a second.

Usage
-----
    python tools/gen_bessel_tables.py                 # (re)write src/core/bessel_tables.inc
    python tools/gen_bessel_tables.py --orders 0 1 2  # the data of other Bessel orders
    python tools/gen_bessel_tables.py --check         # exit 1 if the file is stale
"""

from __future__ import annotations

import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

from tools import table_files
from tools.precise import DPS, nearest, round_mp

OUTPUT = table_files.CORE / "bessel_tables.inc"

# The Bessel orders of the families' ends.
ORDERS = (0, 1)
N_ZEROS = 20
N_SQUARES = 21
ZERO_SERIES_TERMS = 9
SQUARE_SERIES_TERMS = 8


# --------------------------------------------------------------------------
# McMahon-type series, in exact rational arithmetic on truncated power series in 1/beta^2


def _multiply(a, b):
    return [sum(a[i] * b[k - i] for i in range(k + 1)) for k in range(len(a))]


def _reciprocal(a):
    r = [Fraction(0)] * len(a)
    r[0] = 1 / a[0]
    for k in range(1, len(a)):
        r[k] = -sum(a[i] * r[k - i] for i in range(1, k + 1)) / a[0]
    return r


def modulus_series(nu: int, terms: int):
    """S(x) = (pi x / 2) M_nu(x)^2 in powers of 1/x^2."""
    mu = 4 * nu * nu
    out, coefficient = [], Fraction(1)
    for i in range(terms):
        if i > 0:
            coefficient *= Fraction(2 * i - 1, 2 * i) * (mu - (2 * i - 1) ** 2) / 4
        out.append(coefficient)
    return out


def zero_series(nu: int, terms: int):
    """D with j_{nu,k} = beta sum_i D[i] beta^(-2i), beta = (k + nu/2 - 1/4) pi.

    The phase is x - (nu/2 + 1/4) pi + sum_i a_i x^(1-2i) / (1 - 2i) with 1/S - 1 = sum_i a_i x^(-2i)
    (from M^2 phase' = 2 / (pi x)); a zero solves phase(j) = (k - 1/2) pi, so
    j + sum_i a_i j^(1-2i) / (1 - 2i) = beta, solved by fixed-point iteration on the series."""
    a = _reciprocal(modulus_series(nu, terms))
    a[0] -= 1
    D = [Fraction(1)] + [Fraction(0)] * (terms - 1)
    for _ in range(terms + 1):
        inverse = _reciprocal(D)
        total = [Fraction(0)] * terms
        power = list(inverse)  # (j / beta)^(1 - 2i) for i = 1
        for i in range(1, terms):
            if i > 1:
                power = _multiply(power, _multiply(inverse, inverse))
            for k in range(terms - i):
                total[k + i] += a[i] / (1 - 2 * i) * power[k]
        D = [Fraction(1)] + [-total[k] for k in range(1, terms)]
    return D


def square_series(nu: int, terms: int):
    """E with J_nu'(j_{nu,k})^2 = 2 / (pi beta) sum_i E[i] beta^(-2i), from
    J_nu'(j)^2 = 2 / (pi j S(j)) = (2 / (pi beta)) (beta / (j S(j)))."""
    D = zero_series(nu, terms)
    S = modulus_series(nu, terms)
    inverse_squared = _multiply(_reciprocal(D), _reciprocal(D))
    total, power = [Fraction(0)] * terms, [Fraction(1)] + [Fraction(0)] * (terms - 1)
    for i in range(terms):
        if i > 0:
            power = _multiply(power, inverse_squared)
        for k in range(terms - i):
            total[k + i] += S[i] * power[k]
    return _reciprocal(_multiply(D, total))


def _mp(q: Fraction):
    return mpf(q.numerator) / q.denominator


def bessel_series(nu: int):
    """(P, Q) for order nu as mpf lists, highest power first: j_{nu,k} - z = r P(r^2), and
    J_nu'(j_{nu,k})^2 - 2/(pi^2 b) = Q(1/b^2) / b^5 (its 1/b^3 term vanishes)."""
    D = zero_series(nu, ZERO_SERIES_TERMS + 1)
    P = [_mp(D[i]) for i in range(ZERO_SERIES_TERMS, 0, -1)]
    E = square_series(nu, SQUARE_SERIES_TERMS + 2)
    assert E[1] == 0
    Q = [2 / mp.pi**2 * _mp(E[i]) * mp.pi ** (-2 * i) for i in range(SQUARE_SERIES_TERMS + 1, 1, -1)]
    return P, Q


# --------------------------------------------------------------------------
# The file


def _hi_lo(value):
    hi = round_mp(value)
    return hi, nearest(value - hi)


def compute_tables(orders=ORDERS) -> dict[str, list[float]]:
    tables: dict[str, list[float]] = {}
    with mp.workdps(DPS):
        for a in orders:
            zeros = [mpmath.besseljzero(a, i) for i in range(1, max(N_ZEROS, N_SQUARES) + 1)]
            hi_lo = [_hi_lo(z) for z in zeros[:N_ZEROS]]
            tables[f"BesselZeros{a}"] = [hi for hi, _ in hi_lo]
            tables[f"BesselZerosLo{a}"] = [lo for _, lo in hi_lo]
            hi_lo = [_hi_lo(mpmath.besselj(a + 1, z) ** 2) for z in zeros[:N_SQUARES]]
            tables[f"BesselSquares{a}"] = [hi for hi, _ in hi_lo]
            tables[f"BesselSquaresLo{a}"] = [lo for _, lo in hi_lo]
            P, Q = bessel_series(a)
            tables[f"BesselZeroSeries{a}"] = [nearest(p) for p in P]
            tables[f"BesselSquareSeries{a}"] = [nearest(q) for q in Q]
    return tables


def _comments(orders) -> dict[str, str]:
    comments = {}
    for a in orders:
        comments[f"BesselZeros{a}"] = f"j_{{{a},i}}, the i-th positive zero of J{a}, as hi and lo."
        comments[f"BesselSquares{a}"] = f"J{a + 1}(j_{{{a},i}})^2 as hi and lo."
        comments[f"BesselZeroSeries{a}"] = (
            f"j_{{{a},i}} - z over r in r^2, z = pi b, r = 1/z, b = i + {a}/2 - 1/4, highest power first (McMahon)."
        )
        comments[f"BesselSquareSeries{a}"] = (
            f"(J{a + 1}(j_{{{a},i}})^2 - 2/(pi^2 b)) b^5 in 1/b^2, highest power first."
        )
    return comments


def render(tables: dict[str, list[float]], orders=ORDERS) -> str:
    out = table_files.header("tools/gen_bessel_tables.py", "src/core/bessel.hpp (namespace kavlor::detail)")
    out += table_files.array_definitions(tables, _comments(orders))
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    parser = table_files.arguments(__doc__, OUTPUT)
    parser.add_argument("--orders", type=int, nargs="+", default=list(ORDERS), help="the Bessel orders")
    args = parser.parse_args(argv)
    orders = tuple(args.orders)
    return table_files.write_or_check(
        render(compute_tables(orders), orders), args.output, args.check, "tools/gen_bessel_tables.py"
    )


if __name__ == "__main__":
    sys.exit(main())
