#!/usr/bin/env python3
"""Generate src/core/kavlor_tables.inc, the constant tables of Kavlor.

What is computed
----------------
For every order n = 1..100 the Gauss-Legendre nodes are the zeros
x_1 > x_2 > ... > x_n of the Legendre polynomial P_n, defined by

    P_0 = 1,  P_1 = x,  (j+1) P_{j+1} = (2j+1) x P_j - j P_{j-1},

with angles theta_k = arccos x_k (theta_1 is the smallest) and weights

    w_k = 2 / ((1 - x_k^2) P_n'(x_k)^2).

Only the nodes with theta < pi/2 are tabulated (the others follow by the
symmetry x -> -x, and an odd order has the extra node x = 0):

* even n = 2m (m = 1..50): EvenThetaZero{m}, EvenW{m};
* odd n = 2m+1 (m = 1..49): OddThetaZero{m}, OddW{m};

each with m entries, entry j holding node k = m - j, so the angles decrease
from the one nearest pi/2 down to the smallest, and the weights run with them.
Pointer tables EvenThetaZeros, EvenWeights, OddThetaZeros, OddWeights collect
the per-order arrays.  For the faithful evaluation, EvenX{m} and OddX{m} hold
the zeros x_k themselves in the same order (pointer tables EvenXs, OddXs), the
rest of each angle beyond its double, EvenThetaLo{m} and OddThetaLo{m}
(EvenThetaLos, OddThetaLos), and
MiddleW[m] the weight 2 / P_n'(0)^2 of the middle node of the odd order
n = 2m + 1 (m = 0..49).  Besides these:

* Cl[l], l = 0..100: P_l(0) = (-1)^(l/2) C(l, l/2) / 2^l for even l and
  P_l'(0) = l P_{l-1}(0) for odd l.  These are exact rationals, rounded to
  the nearest double with ties away from zero (l = 62 is an exact tie).

The Bessel data of the expansion above the tables (the zeros of J0 and the
squares of J1 there) are tools/gen_bessel_tables.py's.

How, and how accurately
-----------------------
Everything transcendental is computed with mpmath at mp.dps = 60 significant
decimal digits.  A zero of P_n is first located in double precision by Newton
from cos((k - 1/4) pi / (n + 1/2)), then polished by Newton in 60 digits.  Each
polished zero is proved to be within DELTA = 1e-50 of a true zero by a sign
change of P_n over [x - DELTA, x + DELTA]; the m positive zeros so bracketed
are pairwise separated, so with their mirror images (and 0 for odd n) they are
all n zeros and their order is the node numbering.  That bracket bounds the
error of every angle and weight far below 1e-40 relative.

Every value is rounded exactly once to binary64: the 60-digit value is turned
into an exact rational and rounded by float(Fraction), which is correctly
rounded.  A value lying within 1e-40 (relative) of a midpoint between two
adjacent doubles would make that rounding depend on the unresolved digits, so
the generator raises instead of guessing; none does.

The whole run takes about 7 seconds with mpmath's pure-Python backend
(gmpy2 is not needed).

Usage
-----
    python tools/gen_tables.py           # (re)write src/core/kavlor_tables.inc
    python tools/gen_tables.py --check   # exit 1 if the file is stale
"""

from __future__ import annotations

import math
import sys
from fractions import Fraction
from math import comb

import mpmath
from mpmath import mp, mpf

from tools import precise, table_files
from tools.precise import DPS, round_exact, round_mp, to_fraction

# Newton zeros are bracketed to this absolute width.
DELTA_EXP = 50

MAX_ORDER = 100
N_EVEN = MAX_ORDER // 2  # orders 2, 4, ..., 100
N_ODD = (MAX_ORDER - 1) // 2  # orders 3, 5, ..., 99

OUTPUT = table_files.CORE / "kavlor_tables.inc"


# --------------------------------------------------------------------------
# Legendre zeros


def _newton_step(n: int, x):
    """Newton correction P_n(x) / P_n'(x), with P_n' = n (x P_n - P_{n-1}) / (x^2 - 1)."""
    p, p_prev = precise.legendre_pair(n, x)
    dp = precise.legendre_derivative(n, x, p, p_prev)
    return p / dp, dp


def _zero_double(n: int, k: int) -> float:
    """The k-th zero of P_n to about double precision."""
    x = math.cos((k - 0.25) * math.pi / (n + 0.5))
    for _ in range(50):
        dx, _ = _newton_step(n, x)
        x -= dx
        if abs(dx) <= 1e-15:
            return x
    raise RuntimeError(f"double Newton did not converge for n={n}, k={k}")


def _zero_mp(n: int, x0: float):
    """Polish a zero of P_n at the working precision; returns (x, P_n'(x))."""
    x = mpf(x0)
    tol = mpf(10) ** -(DPS // 2 + 5)
    for _ in range(20):
        dx, _ = _newton_step(n, x)
        x -= dx
        if abs(dx) < tol:
            # One step below tol leaves an error of order tol^2: converged.
            _, dp = _newton_step(n, x)
            return x, dp
    raise RuntimeError(f"Newton did not converge for n={n}, x0={x0!r}")


def gauss_legendre_half(n: int):
    """Angles and weights of the nodes of order n with theta < pi/2.

    Returned in table order: entry 0 is the angle nearest pi/2, the last the
    smallest angle.  Values are 60-digit mpf.
    """
    m = n // 2
    delta = mpf(10) ** -DELTA_EXP
    xs, derivs = [], []
    for k in range(1, m + 1):
        x, dp = _zero_mp(n, _zero_double(n, k))
        lo, _ = precise.legendre_pair(n, x - delta)
        hi, _ = precise.legendre_pair(n, x + delta)
        if not (lo * hi < 0):
            raise RuntimeError(f"no sign change of P_{n} around {x}")
        xs.append(x)
        derivs.append(dp)
    # m bracketed positive zeros, pairwise separated, plus their mirrors and
    # (for odd n) the zero at 0, account for all n zeros of P_n.
    if not xs[-1] > 2 * delta:
        raise RuntimeError(f"smallest zero of P_{n} is not positive")
    for a, b in zip(xs, xs[1:]):
        if not a - b > 2 * delta:
            raise RuntimeError(f"zeros of P_{n} not separated: {a}, {b}")
    thetas, weights = [], []
    for x, dp in zip(reversed(xs), reversed(derivs)):
        thetas.append(mpmath.acos(x))
        weights.append(2 / ((1 - x * x) * dp * dp))
    return thetas, weights, list(reversed(xs))


# --------------------------------------------------------------------------
# The tables


def legendre_at_zero(l: int) -> Fraction:
    """P_l(0) for even l, P_l'(0) for odd l, exactly."""
    if l % 2 == 0:
        return Fraction((-1) ** (l // 2) * comb(l, l // 2), 2**l)
    return l * legendre_at_zero(l - 1)


def compute_tables() -> dict[str, list[float]]:
    """All tables, name -> list of doubles, in output order.

    The pointer tables are not included; they only name the per-order arrays.
    """
    tables: dict[str, list[float]] = {}
    with mp.workdps(DPS):
        tables["Cl"] = [round_exact(legendre_at_zero(l)) for l in range(MAX_ORDER + 1)]
        nodes: dict[str, list[float]] = {}
        for family, count, order in (
            ("Even", N_EVEN, lambda m: 2 * m),
            ("Odd", N_ODD, lambda m: 2 * m + 1),
        ):
            for m in range(1, count + 1):
                thetas, weights, xs = gauss_legendre_half(order(m))
                tables[f"{family}ThetaZero{m}"] = [round_mp(t) for t in thetas]
                tables[f"{family}W{m}"] = [round_mp(w) for w in weights]
                nodes[f"{family}X{m}"] = [round_mp(x) for x in xs]
                # The rest of each angle, so that a mirrored angle pi - theta rounds once.
                nodes[f"{family}ThetaLo{m}"] = [
                    float(to_fraction(t) - Fraction(hi)) for t, hi in zip(thetas, tables[f"{family}ThetaZero{m}"])
                ]
        # For the faithful evaluation: the nodes themselves, and the middle
        # weights 2 / P_n'(0)^2 of odd orders n = 2m + 1 rounded once.
        tables.update(nodes)
        tables["MiddleW"] = [round_exact(2 / legendre_at_zero(2 * m + 1) ** 2) for m in range(N_ODD + 1)]
    return tables


def pointer_tables() -> dict[str, list[str]]:
    """Pointer table name -> names of the arrays it lists."""
    return {
        "EvenThetaZeros": [f"EvenThetaZero{m}" for m in range(1, N_EVEN + 1)],
        "EvenWeights": [f"EvenW{m}" for m in range(1, N_EVEN + 1)],
        "OddThetaZeros": [f"OddThetaZero{m}" for m in range(1, N_ODD + 1)],
        "OddWeights": [f"OddW{m}" for m in range(1, N_ODD + 1)],
        "EvenXs": [f"EvenX{m}" for m in range(1, N_EVEN + 1)],
        "OddXs": [f"OddX{m}" for m in range(1, N_ODD + 1)],
        "EvenThetaLos": [f"EvenThetaLo{m}" for m in range(1, N_EVEN + 1)],
        "OddThetaLos": [f"OddThetaLo{m}" for m in range(1, N_ODD + 1)],
    }


_COMMENTS = {
    "Cl": "Cl[l]: P_l(0) for even l, P_l'(0) for odd l (exact rationals, ties away from zero).",
    "EvenThetaZero1": (
        "Even order n = 2m: EvenThetaZero{m}[j] = arccos of the zero x_{m-j} of P_n,\n"
        "// EvenW{m}[j] its weight; angles from nearest pi/2 down to the smallest."
    ),
    "OddThetaZero1": (
        "Odd order n = 2m+1: OddThetaZero{m}[j] = arccos of the zero x_{m-j} of P_n,\n"
        "// OddW{m}[j] its weight; the middle node x = 0 is not tabulated."
    ),
    "EvenX1": "EvenX{m}[j], OddX{m}[j]: the zero x_{m-j} itself, in the order of the angles.",
    "EvenThetaLo1": "EvenThetaLo{m}[j], OddThetaLo{m}[j]: theta_{m-j} - ThetaZero{m}[j], rounded once.",
    "MiddleW": "MiddleW[m]: the weight 2 / P_n'(0)^2 of the middle node of the odd order n = 2m + 1.",
}


def render(tables: dict[str, list[float]]) -> str:
    """The text of src/core/kavlor_tables.inc for the given tables."""
    out = table_files.header(
        "tools/gen_tables.py",
        "src/core/tables.hpp (namespace kavlor::detail)",
        "each value rounded once to the nearest binary64",
    )
    out += table_files.array_definitions(tables, _COMMENTS, comment_gap=True)
    for name, members in pointer_tables().items():
        out.append("")
        out.append(f"inline constexpr const double* {name}[{len(members)}] = {{")
        for i in range(0, len(members), 5):
            out.append("    " + " ".join(f"{s}," for s in members[i : i + 5]))
        out.append("};")
    return table_files.text(out)


def main(argv: list[str] | None = None) -> int:
    args = table_files.arguments(__doc__, OUTPUT).parse_args(argv)
    return table_files.write_or_check(render(compute_tables()), args.output, args.check, "tools/gen_tables.py")


if __name__ == "__main__":
    sys.exit(main())
