#!/usr/bin/env python3
"""What the classic evaluation's fitted polynomials approximate, and how well they do.

This generator writes nothing: it checks. The classic evaluation (src/core/classic_expansion.hpp)
holds AngleP1..3 and WeightQ1..3, polynomials in d = alpha^2 marked "fitted"; its bits are fixed
for good, so those coefficients never change, and how they were fitted is not recorded. A fit
made here does not give them back bit for bit, so instead this script derives at 60 digits the
functions they stand for, and measures each checked-in polynomial against its function over
every alpha the classic evaluation uses. `--check` exits 1 if any error exceeds the bound
claimed below; tests/tables/test_classic_fits.py runs the same check on a small sample.

What the polynomials approximate
--------------------------------
Node k of the n-point rule, n > 100, has the angle and weight (v = 1/(n + 1/2), j the k-th zero
of J0, alpha = j v, sigma = sin alpha, c = J1(j)^2, u = v alpha / sigma, h = u^2)

    theta  = alpha + v u alpha (P1(d) + h P2(d) + h^2 P3(d)),
    weight = 2 v sigma / (c j (1 + h (Q1(d) + h Q2(d) + h^2 Q3(d)))),

truncations of the expansions at fixed alpha in powers of v^2,

    theta = alpha + F1(alpha) v^2 + F2(alpha) v^4 + F3(alpha) v^6 + ...,
    sigma zeta'(theta) / sin(theta) = 1 + G1(alpha) v^2 + G2(alpha) v^4 + G3(alpha) v^6 + ...,

so that Pm(alpha^2) = Fm(alpha) sigma^(2m-1) / alpha^(2m) and Qm(alpha^2) = Gm(alpha) sigma^(2m) /
alpha^(2m). F1(alpha) = (alpha cot alpha - 1) / (8 alpha), so P1(d) = (alpha cos alpha -
sin alpha) / (8 alpha^3) = -1/24 + d/240 - d^2/6720 + ...; G1 = 1/12 + ... at alpha = 0.

The F and G come from the Liouville transformation that turns Legendre's equation into Bessel's.
With rho = n + 1/2, y(theta) = sqrt(sin theta) P_n(cos theta) solves
y'' + (rho^2 + 1/(4 sin^2 theta)) y = 0, and Y(zeta) = sqrt(zeta) J0(rho zeta) solves
Y'' + (rho^2 + 1/(4 zeta^2)) Y = 0. Writing y = (zeta')^(-1/2) Y(zeta(theta)) gives an identity
when

    zeta'^2 (rho^2 + 1/(4 zeta^2)) + {zeta, theta} / 2 = rho^2 + 1/(4 sin^2 theta),

{zeta, theta} = zeta'''/zeta' - (3/2)(zeta''/zeta')^2 the Schwarzian derivative. With
zeta = theta + zeta_1(theta) v^2 + zeta_2(theta) v^4 + ..., each power of v^2 gives zeta_m' from
the zeta_i of lower orders (zeta_1' = (1/sin^2 theta - 1/theta^2) / 8), and zeta_m(0) = 0 keeps the
solution regular at theta = 0, where P_n(1) = 1 fixes its scale. The zeros are where
rho zeta(theta_k) = j_k, that is zeta(theta_k) = alpha: inverting the series gives the Fm. At a
zero, dP_n/dtheta squared is zeta' alpha rho^2 c / sin theta, so the weight
2 / (dP_n/dtheta)^2 = 2 v sin theta / (j c zeta'(theta)), which gives the Gm.

The zeta_m are odd functions of theta, analytic up to the pole of 1/sin^2 at pi: they are carried
as Taylor series of TERMS coefficients, which at alpha <= pi/2 converge like 4^-i. A test
compares theta from F1..F4 with Newton's nodes at n = 101.

The range and the measure
-------------------------
The expansion serves n > 100 and the nodes up to the middle, so alpha = j_k / (n + 1/2) runs over
(0, ALPHA_MAX], ALPHA_MAX = j_51 / 101.5 (the middle of n = 101), a little above pi/2. An error e
of Pm moves theta by v u alpha h^(m-1) e, and an error of Qm moves the weight by h^m e
relatively; both are largest at the largest v, that of n = 101, where they are measured in units
of 2^-53 of theta and of the weight. Measured (python tools/gen_classic_fits.py, 129 values of
alpha), the largest absolute error of each polynomial and its effect at n = 101:

    AngleP1 3.7e-16 (5.1e-4 units of 2^-53 of theta), AngleP2 4.5e-12 (1.4e-3),
    AngleP3 1.5e-10 (1.1e-5);
    WeightQ1 4.6e-18 (7.0e-6 units of 2^-53 of the weight), WeightQ2 1.0e-14 (5.1e-6),
    WeightQ3 3.7e-12 (4.3e-7).

So every polynomial is its function to far below the classic evaluation's own rounding (a few
ulps). What the expansion leaves out beyond h^2 P3, the term in v^8, is not the fits' error.

Usage
-----
    python tools/gen_classic_fits.py           # print each polynomial's error
    python tools/gen_classic_fits.py --check   # and exit 1 if one exceeds its bound
"""

from __future__ import annotations

import argparse
import functools
import re
import sys
from pathlib import Path

import mpmath
from mpmath import mp, mpf

from tools import table_files
from tools.expansion_fits import horner
from tools.precise import DPS

SOURCE = table_files.CORE / "classic_expansion.hpp"
NAMES = ("AngleP1", "AngleP2", "AngleP3", "WeightQ1", "WeightQ2", "WeightQ3")
# Taylor coefficients of the zeta_m, and the orders in v^2 of the expansions (one beyond the
# polynomials, for the test against Newton's nodes).
TERMS = 200
ORDERS = 4
# The smallest order of the expansion, and the largest alpha it is used at: its middle node.
SMALLEST_ORDER = 101
SAMPLES = 129
# The largest error each polynomial may have, in units of 2^-53 of theta or of the weight at
# n = 101: the figures measured above, rounded up.
BOUNDS = {"AngleP1": 1e-3, "AngleP2": 2e-3, "AngleP3": 2e-5, "WeightQ1": 1e-5, "WeightQ2": 1e-5, "WeightQ3": 5e-7}


def checked_in(path: Path = SOURCE) -> dict[str, list[float]]:
    """The classic polynomials, name -> coefficients (highest power first), as the header has them."""
    return {
        name: [float(v) for v in body.replace(",", " ").split()]
        for name, body in re.findall(r"constexpr std::array<double, \d+> (\w+) = \{(.*?)\};", path.read_text(), re.S)
        if name in NAMES
    }


def alpha_max():
    """j_51 / 101.5: alpha at the middle node of the smallest order of the expansion."""
    middle = (SMALLEST_ORDER + 1) // 2
    return mpmath.besseljzero(0, middle) / (SMALLEST_ORDER + mpf(1) / 2)


# --------------------------------------------------------------------------
# Truncated Taylor series in theta (lists of TERMS coefficients) and series in v^2 of them


def _multiply(a, b):
    out = [mpf(0)] * TERMS
    for i, x in enumerate(a):
        if x:
            for j in range(TERMS - i):
                out[i + j] += x * b[j]
    return out


def _add(*series):
    return [sum(c) for c in zip(*series)]


def _scaled(a, s):
    return [s * x for x in a]


def _derivative(a):
    return [(i + 1) * a[i + 1] for i in range(TERMS - 1)] + [mpf(0)]


def _integral(a):
    """The integral from 0."""
    return [mpf(0)] + [a[i] / (i + 1) for i in range(TERMS - 1)]


def _constant(c):
    return [mpf(c)] + [mpf(0)] * (TERMS - 1)


def _reciprocal(a):
    r = [mpf(0)] * TERMS
    r[0] = 1 / a[0]
    for k in range(1, TERMS):
        r[k] = -sum(a[i] * r[k - i] for i in range(1, k + 1)) / a[0]
    return r


def _divided_by_theta_squared(a):
    """a / theta^2 for a series that starts at theta^2."""
    assert abs(a[0]) < mpf(10) ** (10 - DPS) and abs(a[1]) < mpf(10) ** (10 - DPS)
    return a[2:] + [mpf(0), mpf(0)]


def _product(A, B, order):
    """The product of two series in v^2 (lists of theta-series), to v^(2 order)."""
    out = [_constant(0) for _ in range(order + 1)]
    for i in range(order + 1):
        for j in range(order + 1 - i):
            out[i + j] = _add(out[i + j], _multiply(A[i], B[j]))
    return out


def _inverse(A, order):
    """1 / A as a series in v^2, to v^(2 order)."""
    first = _reciprocal(A[0])
    R = [first] + [_constant(0) for _ in range(order)]
    for k in range(1, order + 1):
        total = _constant(0)
        for i in range(1, k + 1):
            total = _add(total, _multiply(A[i], R[k - i]))
        R[k] = _scaled(_multiply(total, first), -1)
    return R


def _half_reciprocal_sine_squared_rest():
    """1/(4 sin^2 theta) - 1/(4 theta^2) = sum_k (-1)^(k+1) (2k - 1) 4^k B_2k theta^(2k-2) / (4 (2k)!)."""
    out = _constant(0)
    for k in range(1, TERMS // 2 + 1):
        out[2 * k - 2] = (
            (-1) ** (k + 1) * (2 * k - 1) * mpf(4) ** k * mpmath.bernoulli(2 * k) / (4 * mpmath.factorial(2 * k))
        )
    return out


@functools.cache
def zeta_series():
    """The Taylor series of zeta_1 .. zeta_ORDERS, at DPS digits.

    In v^2 = 1/rho^2 the condition on zeta, multiplied by v^2, reads
    zeta'^2 (1 + v^2 / (4 zeta^2)) + v^2 {zeta, theta} / 2 = 1 + v^2 / (4 sin^2 theta); its term in
    v^(2m) is 2 zeta_m' + sum_{0<i<m} zeta_i' zeta_{m-i}' + [zeta'^2/zeta^2]_{m-1} / 4
    + [{zeta, theta}]_{m-1} / 2 = [m = 1] / (4 sin^2 theta). With zeta = theta (1 + A),
    zeta'^2/zeta^2 - 1/theta^2 = (2 T + T^2) / theta^2, T = theta A' / (1 + A), regular at 0."""
    with mp.workdps(DPS):
        rest = _half_reciprocal_sine_squared_rest()
        zetas = []
        for m in range(1, ORDERS + 1):
            order = m - 1
            one = _constant(1)
            A = [_constant(0)] + [z[1:] + [mpf(0)] for z in zetas]  # zeta_i / theta
            one_plus_A = [one] + A[1:]
            theta_A_prime = [_constant(0)] + [[mpf(0)] + _derivative(a)[:-1] for a in A[1:]]
            T = _product(theta_A_prime, _inverse(one_plus_A, order), order)
            ratio = [_add(_scaled(t, 2), t2) for t, t2 in zip(T, _product(T, T, order))]
            first = [one] + [_derivative(z) for z in zetas]  # zeta'
            second = [_derivative(z) for z in first]
            third = [_derivative(z) for z in second]
            inverse = _inverse(first, order)
            quotient = _product(second, inverse, order)
            schwarzian = [
                _add(a, _scaled(b, mpf(-3) / 2))
                for a, b in zip(_product(third, inverse, order), _product(quotient, quotient, order))
            ]
            if m == 1:
                right = rest
            else:
                right = _add(
                    _scaled(_divided_by_theta_squared(ratio[order]), mpf(-1) / 4),
                    _scaled(schwarzian[order], mpf(-1) / 2),
                )
                for i in range(1, m):
                    right = _add(right, _scaled(_multiply(first[i], first[m - i]), -1))
            zetas.append(_integral(_scaled(right, mpf(1) / 2)))
        return zetas


# --------------------------------------------------------------------------
# The expansions at one alpha


def _value(series, x, derivatives=0):
    for _ in range(derivatives):
        series = _derivative(series)
    return horner(list(reversed(series)), x)


def _times(a, b):
    """The product of two series in v^2 of numbers, to v^(2 ORDERS)."""
    return [sum(a[i] * b[k - i] for i in range(k + 1)) for k in range(ORDERS + 1)]


def _powers(delta):
    powers = [[mpf(1)] + [mpf(0)] * ORDERS]
    for _ in range(ORDERS):
        powers.append(_times(powers[-1], delta))
    return powers


def expansions(alpha):
    """([F0, F1, .., F_ORDERS], [G0, G1, ..]) at alpha: theta_k - alpha = sum Fm v^(2m) solves
    zeta(theta_k) = alpha, and sigma zeta'(theta_k) / sin(theta_k) = sum Gm v^(2m)."""
    zetas = zeta_series()
    derivatives = [[_value(z, alpha, r) for r in range(ORDERS + 2)] for z in zetas]
    # delta = -sum_m v^(2m) zeta_m(alpha + delta), by Taylor's series in delta, to a fixed point.
    delta = [mpf(0)] * (ORDERS + 1)
    for _ in range(ORDERS + 1):
        powers = _powers(delta)
        new = [mpf(0)] * (ORDERS + 1)
        for m in range(1, ORDERS + 1):
            for r in range(ORDERS + 1 - m):
                c = derivatives[m - 1][r] / mpmath.factorial(r)
                for k in range(ORDERS + 1 - m):
                    new[k + m] -= c * powers[r][k]
        delta = new
    powers = _powers(delta)
    sine = [mpf(0)] * (ORDERS + 1)
    slope = [mpf(1)] + [mpf(0)] * ORDERS  # zeta'(alpha + delta)
    for r in range(ORDERS + 1):
        c = mp.sin(alpha + r * mp.pi / 2) / mpmath.factorial(r)
        sine = [s + c * p for s, p in zip(sine, powers[r])]
    for m in range(1, ORDERS + 1):
        for r in range(ORDERS + 1 - m):
            c = derivatives[m - 1][r + 1] / mpmath.factorial(r)
            for k in range(ORDERS + 1 - m):
                slope[k + m] += c * powers[r][k]
    reciprocal = [1 / sine[0]] + [mpf(0)] * ORDERS
    for k in range(1, ORDERS + 1):
        reciprocal[k] = -sum(sine[i] * reciprocal[k - i] for i in range(1, k + 1)) / sine[0]
    return delta, [mp.sin(alpha) * g for g in _times(slope, reciprocal)]


def targets(alpha) -> dict:
    """The value each classic polynomial approximates at d = alpha^2."""
    F, G = expansions(alpha)
    sigma = mp.sin(alpha)
    out = {}
    for m in (1, 2, 3):
        out[f"AngleP{m}"] = F[m] * sigma ** (2 * m - 1) / alpha ** (2 * m)
        out[f"WeightQ{m}"] = G[m] * sigma ** (2 * m) / alpha ** (2 * m)
    return out


def effect(name: str, alpha, error):
    """An error of the polynomial `name` at alpha in units of 2^-53 of theta or of the weight, at
    the largest v, that of n = SMALLEST_ORDER."""
    v = 1 / (SMALLEST_ORDER + mpf(1) / 2)
    sigma = mp.sin(alpha)
    u = v * alpha / sigma
    h = u * u
    m = int(name[-1])
    unit = mpf(2) ** -53
    if name.startswith("Angle"):
        # theta moves by v u alpha h^(m-1) error; theta is at least alpha.
        return abs(v * u * h ** (m - 1) * error) / unit
    return abs(h**m * error) / unit


def measure(alphas, polynomials=None) -> dict[str, tuple]:
    """name -> (largest absolute error, largest effect in units of 2^-53) over the alphas."""
    polynomials = polynomials or checked_in()
    worst = {name: (mpf(0), mpf(0)) for name in NAMES}
    with mp.workdps(DPS):
        for alpha in alphas:
            for name, value in targets(alpha).items():
                error = horner(polynomials[name], alpha * alpha) - value
                worst[name] = (max(worst[name][0], abs(error)), max(worst[name][1], effect(name, alpha, error)))
    return worst


def sample(count: int):
    """count values of alpha in (0, ALPHA_MAX], denser at the ends (Chebyshev points of d)."""
    with mp.workdps(DPS):
        top = alpha_max()
        return [top * mp.sqrt((1 - mp.cos(mp.pi * (i + mpf(1) / 2) / count)) / 2) for i in range(count)] + [top]


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="exit 1 if an error exceeds its bound")
    parser.add_argument("--samples", type=int, default=SAMPLES - 1)
    args = parser.parse_args(argv)
    alphas = sample(args.samples)
    print(f"{len(alphas)} values of alpha in (0, {mpmath.nstr(alphas[-1], 8)}], {DPS} digits, {TERMS} terms")
    exceeded = []
    for name, (error, units) in measure(alphas).items():
        print(
            f"{name:>8}: largest error {mpmath.nstr(error, 2)}, at n = {SMALLEST_ORDER} "
            f"{mpmath.nstr(units, 2)} units of 2^-53 (bound {BOUNDS[name]:g})"
        )
        if units > BOUNDS[name]:
            exceeded.append(name)
    if exceeded:
        print(f"beyond their bounds: {', '.join(exceeded)}", file=sys.stderr)
    return 1 if args.check and exceeded else 0


if __name__ == "__main__":
    sys.exit(main())
