"""Generalised Gauss-Laguerre nodes and weights of any order by O(1) asymptotic expansions.

The research prototype, in mpmath, of the evaluation of zero k of L_n^(alpha) (ascending, k = 1
the smallest), of its scaled weight w e^x x^-alpha and of ln w from a fixed number of terms,
whatever n: every term derived here exactly, checked against Newton's method on the recurrence
(tools/precise.py) at 40 digits.

The equation
------------
w(x) = e^{-x/2} x^{(alpha+1)/2} L_n^(alpha)(x) solves w'' = (x - x+)(x - x-) / (4x^2) w, x+ + x- = nu,
x+ x- = alpha^2 - 1, nu = 4n + 2 alpha + 2: x+ = (nu + sqrt(nu^2 - 4 (alpha^2 - 1))) / 2 is the
turning point where the zeros end. The large parameter is L = x+ (Expansion.large); with x = L t,

    d^2w/dt^2 = -(L^2 p + q) w,   p = (1 - t) / (4t),   q = (1 - alpha^2)(1 - t) / (4 t^2):

the turning point at t = 1 (Airy) and a double pole at t = 0 (Bessel). q vanishes at t = 1, so
near the edge alpha^2 enters with L^-2. (The plain choice L = nu, q = (1 - alpha^2) / (4 t^2),
shifted=False, leaves the turning point off t = 1 by (alpha^2 - 1)/nu^2, which is alpha^2 nu^(-4/3)
in the Airy scale: its edge expansion is in effect one in alpha^2 nu^(-4/3), and N0 grows like
alpha^(3/2); with L = x+ it grows like alpha, see Measured.)
The node variable: t = sin^2(phi/2), tau = tan(phi/2) = sqrt(t / (1 - t)), psi = pi - phi.

The phase (the bulk)
--------------------
Write w = A(t) cos(Phi(t) - pi/2) with A^2 Phi' constant. The phase's slope obeys
Phi'^2 + {Phi, t}/2 = L^2 p + q ({., t} the Schwarzian), solved in powers of eps = L^-2:

    Phi'(t) = L sigma0 U,  sigma0 = sqrt(p) = 1 / (2 tau),  U = 1 + sum_m u_m(tau) eps^m,

u_m rational in tau: an even Laurent polynomial times a power of 1 + tau^2, of degree m in
alpha^2 (wkb_corrections, exact). Integrated, dt = 2 tau dtau / (1 + tau^2)^2,

    Phi(t) = L Z0 - (alpha/2 + 1/4) pi + sum_m Phi_m(tau) L^(1 - 2m),   Z0 = (phi + sin phi) / 4,
    Phi_m = int u_m dtau / (1 + tau^2)^2,

and each Phi_m is an odd Laurent polynomial in tau, tau^(1-2m) .. tau^(6m-3) (phase_corrections),
no logarithm, no constant, save one arctangent in Phi_1. The first,

    u_1 = (1 + tau^2)^2 (5 tau^4 + 2 tau^2 - 3) / (8 tau^2) + (1 - alpha^2)(1 + tau^2) / (2 tau^2),
    Phi_1 = (4 alpha^2 - 1) / (8 tau) + tau / 4 + 5 tau^3 / 24 + (alpha^2 - 1) phi / 4.

(With L = nu: u_1 = (1 + tau^2)^2 (1 + 2 tau^2 + 5 tau^4 - 4 alpha^2) / (8 tau^2) and Phi_1 without
the arctangent.) The phase over the whole range, L pi/4 + (alpha^2 - 1) pi / (4L) - (alpha/2 + 1/4)
pi - pi/4 = (x+ + x-) pi/4 - (alpha + 1) pi/2 = n pi, as it must: the terms m >= 2 add nothing.

Zero k is where Phi = (k - 1/2) pi:  L Z0 + sum_m Phi_m L^(1-2m) = (k + alpha/2 - 1/4) pi.
Its scaled weight w e^x x^-alpha = Gamma(n + alpha + 1) / (n! (dw/dx)^2) is, from A^2 Phi' constant,

    scaled weight = pi L / Phi'(t) = 2 pi tau / U(tau),   ln w = ln(scaled weight) + alpha ln x - x.

No Gamma function is left: the constant that matches A to L_n^(alpha)(0) = Gamma(n + alpha + 1) /
(n! Gamma(alpha + 1)) is 1 to every order (with L = nu, log_normalisation: its logarithm's series
in eps vanishes exactly; with L = x+ the measured weights show the same).

Bessel-type (t from 0 over most of the range)
---------------------------------------------
The formal change of variable t -> Z(t) = Z0 + sum_m Z_m eps^m that turns the equation exactly into
Bessel's, w = (Z / (2 Z'))^(1/2) J_alpha(L Z) up to a constant, makes Phi = theta_J(L Z) with
theta_J the phase of J_alpha (J_alpha = M cos theta_J, M^2 theta_J' = 2 / (pi X)):

    theta_J(X) = X - (alpha/2 + 1/4) pi + sum_i b_i X^(1-2i),  1/S_J = 1 + sum (..) X^-2i,
    S_J(X) = (pi X / 2)(J_alpha^2 + Y_alpha^2)(X) ~ sum gamma_i X^-2i  (Hankel),

so Z + sum_i b_i eps^i Z^(1-2i) = Z0 + sum_m eps^m Phi_m, solved order by order (_solve_phase):
Z_1 = Phi_1 - (4 alpha^2 - 1) / (8 Z0), and so on, each Z_m odd in tau and regular at tau = 0 (its
terms' poles cancel: Z_m ~ kappa_m tau). Zero k: L Z(t_k) = j_{alpha,k}; scaled weight
pi S_J(j) / Z'(t_k) with the exact S_J(j_{alpha,k}) = 2 / (pi j J_{alpha+1}(j)^2) and
Z' = sigma0 U S_J(L Z) as a series in eps. Uniform in t on [0, 1 - delta]; singular at t = 1.

Airy-type (from the edge over most of the range)
------------------------------------------------
Likewise Xi(t) = Xi0 + sum_m Xi_m eps^m, Xi0 = (psi - sin psi) / 4 = pi/4 - Z0, turns it into
Airy's, w ~ (Xi / Xi')^(1/2) .. Ai(-(3 L Xi / 2)^(2/3)), with the phase counted from the edge,
n pi - Phi = theta_A(L Xi), theta_A(X) = X - pi/4 + sum_i b^A_i X^(1-2i) from
S_A = pi z^(1/2)(Ai^2 + Bi^2)(-z) = sum_i (-1)^i (1 3 5 .. (6i - 1)) / (i! 96^i) z^(-3i), X = (2/3) z^(3/2):

    Xi + sum_i b^A_i eps^i Xi^(1-2i) = Xi0 - sum_m eps^m Phi_m,   Xi_1 = -Phi_1 + 5 / (72 Xi0),

with Phi_1's arctangent term counted from the edge, (alpha^2 - 1) phi / 4 -> -(alpha^2 - 1) psi / 4.

Zero k: L Xi(t_k) = (2/3)|a_{n+1-k}|^(3/2); scaled weight pi S_A(|a|) / |Xi'(t_k)|, S_A(|a|) =
|a|^(1/2) / (pi Ai'(a)^2) exactly, Xi' = -sigma0 U S_A(L Xi). Uniform in t on [delta, 1]; its terms
are singular at t = 0 unless alpha^2 = 1/4, when it holds down to x = 0 (Hermite's case).

The three are one expansion: the bulk is the Bessel-type one with j_{alpha,k} given by McMahon's
series (and the Airy-type one with the Airy zeros' asymptotic series), so its error at fixed k
is that of McMahon's series truncated like the phase: it needs k > K_J(alpha) and k' = n + 1 - k
> ~10. Where the Bessel and the Airy data come from is the C++ question (see below).

Which expansion (region)
------------------------
The bulk where the larger of its last terms (phase relative to (k + alpha/2 - 1/4) pi, and
u_M eps^M) is below TARGET at the leading-order place (this overestimates its error, by about
ten); elsewhere the Bessel-type or the Airy-type expansion, whichever has the smaller last term
|eps^M X_M / X_0|. At large n that is: Bessel-type for k <= K_J(alpha), Airy-type for the ~10
largest zeros, the bulk between; at small n the two end expansions meet near t ~ 0.1-0.3.

Order M = 12 (terms to L^-24 relative). Every Z_m cancels terms of size tau^(1-2m) down to tau,
and Xi_m terms of size tau^(2m-1) down to tau^-3: the prototype carries that many more digits
(C++ will use their Taylor series in tau, resp. 1/tau, near the ends).

Measured
--------
Errors in ulps of the exact value (0.05 ulp, a relative 5.5e-18 to 1.1e-17, is the target) of the
expansions themselves, evaluated at 40 digits, against Newton's method on the recurrence at 40
digits (tools/precise.py); every zero for n <= 200, above it the Bessel-type ones and five past
them, 30 bulk zeros spread evenly and the last 15 (large_sample past n = 2000: 17 zeros).
L = x+, M = 12: `python -m tools.laguerre_expansion --report` (about 10 minutes):

    alpha  N0   K_J  orders n          region  zeros   x        scaled   ln w
    0      12   7    12-16             bessel     36   1.3e-03  1.1e-02  7.0e-04
                                       airy       34   1.6e-03  2.2e-02  3.4e-03
                     30..2000          bessel     49   3.5e-17  8.3e-17  2.5e-18
                                       bulk      435   5.4e-05  6.6e-04  2.7e-04
                                       airy       70   4.8e-16  4.3e-15  6.0e-16
                     1e4, 1e5          all        30   6.9e-05  8.4e-04  1.1e-04
    1/2    5    1    5-9               airy       35   6.6e-03  8.7e-03  9.5e-03
                     30..2000          all       536   2.7e-09  8.6e-08  1.2e-09
                     1e4, 1e5          all        26   3.1e-11  8.1e-08  3.0e-11
    -1/2   7    1    7-11              airy       45   3.6e-04  1.0e-04  3.7e-03
                     30..2000          all       536   2.7e-09  1.0e-07  1.2e-09
                     1e4, 1e5          all        26   3.1e-11  8.1e-08  3.0e-11
    5/2    7    1    7-11              all        45   5.7e-04  2.2e-03  9.0e-03
                     30..2000          all       536   1.2e-04  1.6e-03  3.7e-04
                     1e4, 1e5          all        26   1.2e-04  1.3e-03  4.2e-05
    50     43   34   43-47             bessel    189   1.7e-05  1.1e-03  8.2e-06
                                       bulk        6   6.1e-04  9.5e-03  8.7e-04
                                       airy       30   1.2e-04  9.6e-04  1.8e-04
                     50..2000          all       605   8.5e-04  1.2e-02  5.7e-04
                     1e4, 1e5          all        30   3.1e-11  8.1e-08  3.0e-11

(30..2000: n = 30, 50, 100, 200, 500, 1000, 2000. For alpha = +-1/2, j_{+-1/2,k} is exact and the
Bessel-type expansion is the bulk.) The bulk's errors, up to 1e-2 ulp, are what its last-term
rule lets through; the end expansions are far better than needed but at the smallest orders.

N0 (`--find-n0`: every zero, sampled as above, of n..n+3 within 0.05 ulp):

    alpha            0    1/2   -1/2   5/2   5    10    20    50    100
    L = x+,  M = 12  12   5     7      7     11   13    21    43    66
    L = x+,  M = 8   17   .     .      .     .    27    .     113   .
    L = nu,  M = 12  12   5     7      7     10   20    53    218   ~620
    L = nu,  M = 8   17   7     10     13    20   53    152   584   ~1700

With L = x+, N0 grows about like alpha (0.66 alpha at alpha = 100); with L = nu like alpha^(3/2),
every extra zero coming from the largest zero's Airy-type expansion, whose error goes like
(alpha^2 nu^(-4/3) / 0.08)^(M+1) TARGET there. At small alpha N0 is where the Bessel-type and
Airy-type series, asymptotic only, meet near t ~ 0.2 at their best.

At n = 2^32 - 1 (`--terms`): every series' terms fall fast, the smallest zeros' by L^-2 (the first
term 6e-22 relative at alpha = 0, 1.4e-18 at alpha = 50), the bulk's at k = K_J + 1 like
McMahon's (2e-4, 2e-7, 1e-9, ... at alpha = 0, the same at every n), the largest zeros' from 6e-15
on; the three expansions agree to 2e-41 at k = n/2, and to within TARGET where one of them is at
the end of its range.

What C++ needs
--------------
* Once per rule (per alpha): L = x+ = (nu + sqrt(nu^2 - 4 (alpha^2 - 1))) / 2 in double-double,
  and the numbers of the terms at that alpha, polynomials in alpha^2 with exact rational
  coefficients (4m - 1 of Phi_m, about as many of u_m, m <= M = 12; b_i, gamma_i; the Airy
  b^A_i, gamma^A_i are plain numbers), tables generated from wkb_corrections and
  phase_corrections. At large n only the first few terms are above 1e-20 and the rest can be
  skipped.
* Per node, bulk (every node but about K_J + 10 at large n): Newton's method in double on
  L (phi + sin phi)/4 + sum_m Phi_m(tau) L^(1-2m) = beta = (k + alpha/2 - 1/4) pi from the root of
  phi + sin phi = 4 beta / L, then one step with the residual L (phi + sin phi)/4 - beta in
  double-double (the corrections are below 1e-3 of beta wherever the bulk is used: double
  suffices for them), x = L sin^2(phi/2) and 2 pi tau / U in double-double with U in double,
  ln w = ln(scaled) + alpha ln x - x in double-double. One double-double sin/cos per node.
* Bessel-type (k <= K_J, and the small zeros of small n): the same with Z_m, as Taylor series in
  tau near 0 (their closed forms cancel like tau^-2m there); data j_{alpha,k} and
  S_J(j_{alpha,k}) = 2 / (pi j J_{alpha+1}(j)^2) for k <= K_J(alpha) (7 at alpha = 0, 1 at
  +-1/2 and 5/2, 34 at 50, order 12; beyond, McMahon's series, i.e. the bulk).
  alpha = 0: the library's tables of j_{0,i} and J_1(j_{0,i})^2 (20 of them). alpha = +-1/2:
  exact, j_{1/2,k} = k pi, j_{-1/2,k} = (k - 1/2) pi, S_J = 1. Any other alpha: not O(1)-cheap.
  Per rule, once, the K_J zeros by Newton's method on J_alpha / J_{alpha+1} (its continued
  fraction, about j + 30 levels, in double-double) from McMahon's estimate (Olver's
  large-order one for alpha >~ 5), and J_{alpha+1}(j) by Miller's backward recurrence normalised
  by (x/2)^alpha = sum_m (alpha + 2m) Gamma(alpha + m) / m! J_{alpha+2m}(x): O(j + alpha)
  double-double operations per zero, independent of n (K_J about 0.7 alpha, from alpha = 50:
  some 70 zeros of size 100..300 at alpha = 100, a fraction of a millisecond). Alternatives: tables in alpha
  (Chebyshev in alpha of each j_{alpha,k}, k <= K_J) for a bounded alpha range; Olver's uniform
  expansion of j_{alpha,k} in Airy zeros, O(1) per zero, but unproven to 5e-18 for alpha <~ 20.
* Airy-type (the ~10 largest zeros, or more at small n): Xi_m as series in 1/tau near t = 1, in
  psi = pi - phi (x = L cos^2(psi/2), psi - sin psi by its series); data a_k and S_A(a_k) =
  |a_k|^(1/2) / (pi Ai'(a_k)^2) for k <= ~20: one table for every alpha.
* Below N0(alpha) Newton's method on the recurrence.
"""

from __future__ import annotations

import argparse
import functools
import math
import sys
import time
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

from tools import precise

# The expansions' target: relative error at most this in x, the scaled weight and ln w.
TARGET = 5e-18
# The order M: terms up to nu^(-2M) relative.
ORDER = 12
# The Airy-type expansion for this many largest zeros, the bulk's error there being that of the
# Airy zeros' own asymptotic series.
AIRY_COUNT = 10
# Beyond this k the Bessel and Airy zeros by their asymptotic series (mpmath's are slow there).
SERIES_ZEROS_FROM = 1000

# --- exact derivation ------------------------------------------------------------------------
#
# A Laurent polynomial in tau whose coefficients are polynomials in a2 = alpha^2 is a dict
# {(i, j): Fraction} standing for sum c tau^i a2^j.


def _add(*terms):
    out: dict = {}
    for term in terms:
        for key, value in term.items():
            out[key] = out.get(key, 0) + value
    return {key: value for key, value in out.items() if value}


def _scale(p, c):
    return {key: value * c for key, value in p.items()} if c else {}


def _mul(p, q):
    out: dict = {}
    for (i1, j1), c1 in p.items():
        for (i2, j2), c2 in q.items():
            key = (i1 + i2, j1 + j2)
            out[key] = out.get(key, 0) + c1 * c2
    return {key: value for key, value in out.items() if value}


def _d_tau(p):
    return {(i - 1, j): c * i for (i, j), c in p.items() if i}


# t = tau^2 / (1 + tau^2), so d/dt = (1 + tau^2)^2 / (2 tau) d/dtau.
_DT_FACTOR = {(-1, 0): Fraction(1, 2), (1, 0): Fraction(1), (3, 0): Fraction(1, 2)}


def _d_t(p):
    return _mul(_DT_FACTOR, _d_tau(p))


def _one_plus_tau2_power(k):
    out = {(0, 0): Fraction(1)}
    for _ in range(k):
        out = _mul(out, {(0, 0): Fraction(1), (2, 0): Fraction(1)})
    return out


@functools.cache
def wkb_corrections(order: int, shifted: bool = False):
    """u_1..u_order of the phase's slope, Phi'(t) = nu sigma0 (1 + sum_m u_m nu^(-2m)), sigma0 = 1 / (2 tau).

    The phase Phi of w = e^{-x/2} x^{(alpha+1)/2} L_n^(alpha)(x), x = nu t, obeys
    Phi'^2 + {Phi, t} / 2 = nu^2 p + q, p = (1 - t) / (4t), q = (1 - alpha^2) / (4 t^2)
    ({., t} the Schwarzian). With U = Phi' / (nu sigma0), L = ln Phi' and eps = nu^-2:
    U^2 = 1 + eps (q / p - (L'' - L'^2 / 2) / (2 p)), solved order by order in eps.

    shifted: the same with x = x+ t, x+ the turning point, nu replaced by x+ and q by
    (1 - alpha^2)(1 - t) / (4 t^2), which vanishes at t = 1.
    """
    # q / p = (1 - alpha^2) / (t (1 - t)) = (1 - a2) (1 + tau^2)^2 / tau^2; shifted, (1 - a2) (1 + tau^2) / tau^2
    q_over_p = _mul({(-2, 0): Fraction(1), (-2, 1): Fraction(-1)}, _one_plus_tau2_power(1 if shifted else 2))
    # 1 / (2p) = 2t / (1 - t) = 2 tau^2
    half_inverse_p = {(2, 0): Fraction(2)}
    # (ln sigma0)' = -(ln tau)' = -(1 + tau^2)^2 / (2 tau^2)
    log_sigma0_slope = _scale(_mul({(-2, 0): Fraction(1, 2)}, _one_plus_tau2_power(2)), -1)
    u: list[dict] = []
    v: list[dict] = []  # ln U = sum v_m eps^m
    for m in range(1, order + 1):
        # eps^(m-1) coefficient of Q = q/p - 2 tau^2 (L'' - L'^2 / 2), L' = ln(sigma0)' + sum eps^i v_i'
        slopes = [log_sigma0_slope] + [_d_t(v[i - 1]) for i in range(1, m)]
        k = m - 1
        second = _d_t(slopes[k])
        square = _add(*[_mul(slopes[i], slopes[k - i]) for i in range(k + 1)])
        Q = _scale(_mul(half_inverse_p, _add(second, _scale(square, Fraction(-1, 2)))), -1)
        if k == 0:
            Q = _add(Q, q_over_p)
        cross = _add(*[_mul(u[i - 1], u[m - i - 1]) for i in range(1, m)]) if m > 1 else {}
        u_m = _scale(_add(Q, _scale(cross, -1)), Fraction(1, 2))
        u.append(u_m)
        # m v_m = m u_m - sum_{i<m} i v_i u_{m-i}
        rest = _add(*[_scale(_mul(v[i - 1], u[m - i - 1]), i) for i in range(1, m)]) if m > 1 else {}
        v.append(_scale(_add(_scale(u_m, m), _scale(rest, -1)), Fraction(1, m)))
    return u


def _divide_one_plus_tau2(p):
    """p / (1 + tau^2), exactly (an error if it leaves a remainder)."""
    out: dict = {}
    by_a2: dict = {}
    for (i, j), c in p.items():
        by_a2.setdefault(j, {})[i] = c
    for j, coefficients in by_a2.items():
        coefficients = dict(coefficients)
        top, low = max(coefficients), min(coefficients)
        i = top
        while i >= low + 2:
            c = coefficients.get(i, 0)
            if c:
                out[(i - 2, j)] = c
                coefficients[i - 2] = coefficients.get(i - 2, 0) - c
                coefficients[i] = 0
            i -= 1
        if any(coefficients.get(i, 0) for i in (low, low + 1)):
            raise ArithmeticError("not divisible by 1 + tau^2")
    return {key: value for key, value in out.items() if value}


@functools.cache
def phase_corrections(order: int, shifted: bool = False):
    """Phi_1..Phi_order, odd Laurent polynomials in tau:
    Phi(t) = nu Z0 - (alpha/2 + 1/4) pi + sum_m Phi_m nu^(1-2m), Phi_m = int u_m dtau / (1 + tau^2)^2.

    shifted: u_1 holds (1 - a2)(1 + tau^2) / (2 tau^2), whose integral against 1 / (1 + tau^2)^2 is
    (1 - a2)/2 (-1/tau - arctan tau): its Laurent part is here, and Phi_1 has besides
    SHIFTED_ANGLE_TERM phi = (a2 - 1) phi / 4 (phi = 2 arctan tau), the only arctangent."""
    out = []
    for m, u_m in enumerate(wkb_corrections(order, shifted), 1):
        pole = {}
        if shifted and m == 1:
            pole = {(-2, 0): Fraction(1, 2), (-2, 1): Fraction(-1, 2), (0, 0): Fraction(1, 2), (0, 1): Fraction(-1, 2)}
            u_m = _add(u_m, _scale(pole, -1))
        integrand = _divide_one_plus_tau2(_divide_one_plus_tau2(u_m))
        if any(i == -1 for i, _ in integrand):
            raise ArithmeticError("a logarithm in the phase")
        integral = {(i + 1, j): c / (i + 1) for (i, j), c in integrand.items()}
        if pole:
            integral = _add(integral, {(-1, 0): Fraction(-1, 2), (-1, 1): Fraction(1, 2)})
        out.append(integral)
    return out


# The shifted phase's Phi_1 holds (a2 - 1) phi / 4 besides its Laurent polynomial.
SHIFTED_ANGLE_TERM = {0: Fraction(-1, 4), 1: Fraction(1, 4)}


# --- the Bessel and Airy phases --------------------------------------------------------------


@functools.cache
def bessel_modulus(order: int):
    """gamma_0..gamma_order, polynomials in a2 as {power: Fraction}: (pi x / 2)(J_a^2 + Y_a^2) ~ sum gamma_i x^-2i,
    gamma_i = gamma_{i-1} (2i - 1)/(2i) (4 a2 - (2i - 1)^2) / 4."""
    out = [{0: Fraction(1)}]
    for i in range(1, order + 1):
        factor = {1: Fraction(4), 0: -Fraction((2 * i - 1) ** 2)}
        previous = out[-1]
        product: dict = {}
        for p1, c1 in previous.items():
            for p2, c2 in factor.items():
                product[p1 + p2] = product.get(p1 + p2, 0) + c1 * c2 * Fraction(2 * i - 1, 2 * i) / 4
        out.append(product)
    return out


@functools.cache
def airy_modulus(order: int):
    """gamma_0..gamma_order: pi z^(1/2) (Ai(-z)^2 + Bi(-z)^2) ~ sum gamma_i (-1)^i ... in xi^-2i, xi = (2/3) z^(3/2):
    gamma_i = (-1)^i 1 3 5 ... (6i - 1) / (i! 96^i) (4/9)^i."""
    out = [Fraction(1)]
    for i in range(1, order + 1):
        odd = 1
        for f in range(1, 6 * i, 2):
            odd *= f
        factorial = 1
        for f in range(1, i + 1):
            factorial *= f
        out.append(Fraction((-1) ** i * odd, factorial * 96**i) * Fraction(4, 9) ** i)
    return out


def _eval_a2(poly, a2):
    return sum((mpf(c.numerator) / c.denominator) * a2**p for p, c in poly.items())


def _mpq(c):
    return mpf(c.numerator) / c.denominator


# --- truncated series in eps = nu^-2 with mpf coefficients ------------------------------------


def _s_mul(f, g):
    n = len(f)
    return [sum(f[i] * g[k - i] for i in range(k + 1)) for k in range(n)]


def _s_pow(f, s):
    """f^s for a series with f[0] != 0."""
    n = len(f)
    g = [f[0] ** s] + [mpf(0)] * (n - 1)
    for k in range(1, n):
        g[k] = sum(((s + 1) * j - k) * f[j] * g[k - j] for j in range(1, k + 1)) / (k * f[0])
    return g


def _s_log(f):
    """ln f for a series with f[0] = 1."""
    n = len(f)
    v = [mpf(0)] * n
    for m in range(1, n):
        v[m] = f[m] - sum(i * v[i] * f[m - i] for i in range(1, m)) / m
    return v


def _phase_inverse_coefficients(modulus):
    """b_1..: theta(X) = X + const + sum_i b_i X^(1-2i) from theta' = 1 / sum gamma_i X^-2i."""
    inverse = _s_pow(modulus, -1)
    return [inverse[i] / (1 - 2 * i) for i in range(1, len(modulus))]


def _solve_phase(leading, corrections, b):
    """The series X = X0 + sum eps^m X_m with X + sum_i b_i eps^i X^(1-2i) = leading + sum eps^m corrections[m-1],
    order by order: the eps^m coefficient of eps^i X^(1-2i) needs X_0..X_{m-i} only."""
    order = len(corrections)
    X = [leading]
    powers: list[list] = []  # powers[i-1] = coefficients of X^(1-2i) known so far
    for m in range(1, order + 1):
        total = mpf(0)
        for i in range(1, m + 1):
            if i > len(powers):
                powers.append([leading ** (1 - 2 * i)])
            g, s = powers[i - 1], 1 - 2 * i
            while len(g) <= m - i:
                r = len(g)
                g.append(sum(((s + 1) * q - r) * X[q] * g[r - q] for q in range(1, r + 1)) / (r * leading))
            total += b[i - 1] * g[m - i]
        X.append(corrections[m - 1] - total)
    return X


def _modulus_at(X, gamma):
    """sum_i gamma_i eps^i X^-2i as a series in eps, X a series."""
    order = len(X) - 1
    total = [mpf(0)] * (order + 1)
    for i, g in enumerate(gamma[: order + 1]):
        power = _s_pow(X, -2 * i)
        for k in range(order + 1 - i):
            total[k + i] += g * power[k]
    return total


# --- the expansion for one alpha ---------------------------------------------------------------


class Expansion:
    """The terms for one alpha, evaluated in mpmath at the working precision when called. In the
    methods, nu names the large parameter L = self.large(n)."""

    def __init__(self, alpha, order: int = ORDER, shifted: bool = True):
        # alpha kept exact (a float, int or Fraction is exact): every coefficient is evaluated at
        # the working precision of the call, which the cancellations near the ends raise.
        # shifted: the large parameter the turning point x+ instead of nu (x = x+ t).
        self.alpha_exact = Fraction(alpha)
        self.order = order
        self.shifted = shifted
        self._cache: dict = {}

    @property
    def alpha(self):
        return _mpq(self.alpha_exact)

    @property
    def a2(self):
        return _mpq(self.alpha_exact**2)

    def _coefficients(self):
        if ("coefficients", mp.prec) not in self._cache:
            self._cache["coefficients", mp.prec] = self._coefficients_now()
        return self._cache["coefficients", mp.prec]

    def _coefficients_now(self):
        a2 = self.a2
        gamma_j = [_eval_a2(g, a2) for g in bessel_modulus(self.order)]
        gamma_a = [_mpq(g) for g in airy_modulus(self.order)]
        return {
            "u": [self._laurent(u_m) for u_m in wkb_corrections(self.order, self.shifted)],
            "phi": [self._laurent(p) for p in phase_corrections(self.order, self.shifted)],
            "angle": _eval_a2(SHIFTED_ANGLE_TERM, a2) if self.shifted else mpf(0),
            "gamma_j": gamma_j,
            "b_j": _phase_inverse_coefficients(gamma_j),
            "gamma_a": gamma_a,
            "b_a": _phase_inverse_coefficients(gamma_a),
        }

    def _laurent(self, p):
        out: dict = {}
        for (i, j), c in p.items():
            out[i] = out.get(i, 0) + _mpq(c) * self.a2**j
        return out

    @staticmethod
    def _at(laurent, tau):
        return sum(c * tau**i for i, c in laurent.items())

    def u(self, tau):
        return [self._at(u_m, tau) for u_m in self._coefficients()["u"]]

    def phi(self, tau, angle=None):
        """Phi_1..Phi_M at tau; shifted, Phi_1 has a term in the angle phi = 2 arctan tau, which
        the Airy side takes as -psi = phi - pi (the phase counted from the edge)."""
        c = self._coefficients()
        values = [self._at(p, tau) for p in c["phi"]]
        if self.shifted:
            values[0] += c["angle"] * (2 * mp.atan(tau) if angle is None else angle)
        return values

    def large(self, n: int):
        """The large parameter: nu = 4n + 2 alpha + 2, or shifted the turning point
        x+ = (nu + sqrt(nu^2 - 4 (alpha^2 - 1))) / 2."""
        nu = 4 * n + 2 * self.alpha + 2
        if self.shifted:
            return (nu + mp.sqrt(nu**2 - 4 * (self.a2 - 1))) / 2
        return nu

    # --- the normalisation ---

    def _bessel_slope_at_zero(self):
        """kappa_m = lim Z_m / tau at tau -> 0, m = 1..order (Z = Z0 + sum eps^m Z_m ~ c sqrt(t))."""
        with mp.extradps(2 * self.order * 30 + 20):
            tau = mpf(10) ** -30
            Z = self.bessel_series(tau)
            return [+(z / tau) for z in Z[1:]]

    def log_normalisation(self, nu):
        """With L = nu (shifted=False): ln K, K = c^(2 alpha) n! (nu/4)^alpha / Gamma(n + alpha + 1),
        as its series in eps = nu^-2; c = lim Z / sqrt(t) at t -> 0."""
        eps = 1 / mpf(nu) ** 2
        c = [mpf(1)] + self._bessel_slope_at_zero()
        log_c = _s_log(c)
        a = (self.alpha + 1) / 2
        # ln Gamma(w + a) - ln Gamma(w + 1 - a) - (2a - 1) ln w, w = nu/4, a = (alpha + 1)/2: only
        # the even powers of 1/w, -2 B_{2i+1}(a) / (2i (2i + 1) w^(2i)).
        log_r = [mpf(0)] + [
            -2 * mp.bernpoly(2 * i + 1, a) * mpf(4) ** (2 * i) / (2 * i * (2 * i + 1)) for i in range(1, self.order + 1)
        ]
        return sum((2 * self.alpha * log_c[m] - log_r[m]) * eps**m for m in range(self.order + 1))

    # --- the Bessel and Airy data ---

    def bessel_zero(self, k: int):
        """(j_{alpha,k}, S_J(j_{alpha,k})): mpmath's zero for k <= SERIES_ZEROS_FROM, beyond it the
        root of theta_J(j) = (k - 1/2) pi with theta_J and S_J by their series (McMahon's),
        whose error there is below 10^-(6M)."""
        if k <= SERIES_ZEROS_FROM:
            return bessel_data(self.alpha_exact, k)
        c = self._coefficients()
        return _series_zero((k + self.alpha / 2 - mpf(1) / 4) * mp.pi, c["b_j"], c["gamma_j"])

    def airy_zero(self, k: int):
        """((2/3)|a_k|^(3/2), S_A(|a_k|)) likewise, from theta_A(xi) = (k - 1/2) pi beyond SERIES_ZEROS_FROM."""
        if k <= SERIES_ZEROS_FROM:
            return airy_data(k)
        c = self._coefficients()
        return _series_zero((k - mpf(1) / 4) * mp.pi, c["b_a"], c["gamma_a"])

    # --- the three expansions ---

    def bessel_series(self, tau):
        """[Z0, Z1, ..]: nu Z(t) = j at the zero, theta_J(nu Z) = Phi(t)."""
        phi = 2 * mp.atan(tau)
        Z0 = (phi + mp.sin(phi)) / 4
        return _solve_phase(Z0, self.phi(tau), self._coefficients()["b_j"])

    def airy_series(self, tau, psi):
        """[Xi0, Xi1, ..]: nu Xi(t) = (2/3)|a|^(3/2) at the zero, psi = pi - phi."""
        Xi0 = (psi - mp.sin(psi)) / 4
        return _solve_phase(Xi0, [-p for p in self.phi(tau, -psi)], self._coefficients()["b_a"])

    # --- nodes ---

    # --- which expansion for which node ---

    def bessel_count(self) -> int:
        """K_J: the Bessel-type expansion for zeros k <= K_J, the bulk beyond. The bulk's error at a
        fixed k is that of McMahon's series for j_{alpha,k} truncated like the phase, the same at
        every large n: K_J is the last k below 40 where the bulk at n = 10^6 is off the Bessel-type
        expansion by more than TARGET / 4 (and at least 1)."""
        if "bessel_count" in self._cache:
            return self._cache["bessel_count"]
        n = 10**6
        last_bad = 0
        with mp.workdps(40):
            for k in range(1, 41 + int(3 * abs(self.alpha))):
                exact = self.bessel_node(n, k)
                try:
                    bulk = self.bulk_node(n, k)
                    error = max(abs(b / e - 1) for b, e in zip(bulk, exact))
                except RuntimeError:
                    error = mpf(1)
                if error > TARGET / 4:
                    last_bad = k
                elif k > last_bad + 8:
                    break
        self._cache["bessel_count"] = max(last_bad, 1)
        return self._cache["bessel_count"]

    def region(self, n: int, k: int) -> str:
        """'bulk' for K_J < k <= n - AIRY_COUNT where the larger of its last terms, that of the
        phase relative to (k + alpha/2 - 1/4) pi and that of the slope U, is below TARGET at the
        zero's leading-order place (they overestimate its error, by about ten, except near the
        ends: for alpha = 5/2 the Hankel series stops, the last terms vanish at small k and the
        error does not); elsewhere 'bessel' or 'airy', whichever has the smaller last term."""
        inside = self.bessel_count() < k <= n - AIRY_COUNT
        if inside and self.bulk_last_term(n, k) < TARGET:
            return "bulk"
        bessel, airy = self.last_terms(n, k)
        return "bessel" if bessel < airy else "airy"

    def bulk_last_term(self, n: int, k: int):
        nu = self.large(n)
        beta = (k + self.alpha / 2 - mpf(1) / 4) * mp.pi
        if not 0 < 4 * beta / nu < mp.pi:
            return mpf(1)
        with mp.workdps(30):
            tau = mp.tan(_kepler(4 * beta / nu) / 2)
            M = self.order
            phase = abs(self._at(self._coefficients()["phi"][-1], tau)) * nu ** (1 - 2 * M) / beta
            slope = abs(self._at(self._coefficients()["u"][-1], tau)) / nu ** (2 * M)
            return max(phase, slope)

    def last_terms(self, n: int, k: int):
        """|eps^M X_M / X_0| of the Bessel-type and Airy-type series at the zero's leading-order place."""
        nu = self.large(n)
        eps = 1 / nu**2
        bessel = airy = mp.inf  # where the zero j or xi lies past the range's end, L pi / 4
        with mp.workdps(30):
            j, _ = self.bessel_zero(k)
            if 4 * j / nu < mp.pi:
                phi = _kepler(4 * j / nu)
                with mp.extradps(int(2 * self.order * max(0, -mp.log10(phi))) + 10):
                    Z = self.bessel_series(mp.tan(phi / 2))
                    bessel = abs(Z[-1] / Z[0]) * eps**self.order
            xi, _ = self.airy_zero(n + 1 - k)
            if 4 * xi / nu < mp.pi:
                psi = _kepler_edge(4 * xi / nu)
                with mp.extradps(int((2 * self.order + 2) * max(0, -mp.log10(psi))) + 10):
                    X = self.airy_series(1 / mp.tan(psi / 2), psi)
                    airy = abs(X[-1] / X[0]) * eps**self.order
        return bessel, airy

    def node(self, n: int, k: int):
        """(x, scaled weight w e^x x^-alpha, ln w) of zero k of L_n^(alpha), 1 <= k <= n, by the
        expansion region(n, k) names."""
        return getattr(self, self.region(n, k) + "_node")(n, k)

    def bulk_node(self, n: int, k: int):
        """(x, scaled weight, ln w) of zero k of L_n^(alpha) from the phase alone:
        nu Z0 + sum_m Phi_m nu^(1-2m) = (k + alpha/2 - 1/4) pi, scaled weight 2 pi tau / U."""
        nu = self.large(n)
        eps = 1 / nu**2
        beta = (k + self.alpha / 2 - mpf(1) / 4) * mp.pi
        phi = _kepler(4 * beta / nu)
        for _ in range(100):
            tau = mp.tan(phi / 2)
            value = nu * (phi + mp.sin(phi)) / 4 + sum(p * nu * eps**m for m, p in enumerate(self.phi(tau), 1)) - beta
            U = 1 + sum(u * eps**m for m, u in enumerate(self.u(tau), 1))
            step = value / (nu * U / (2 * (1 + tau**2)))
            phi -= step
            if abs(step) < mpf(2) ** (10 - mp.prec) * phi:
                break
        else:
            raise RuntimeError("no convergence")
        tau = mp.tan(phi / 2)
        U = 1 + sum(u * eps**m for m, u in enumerate(self.u(tau), 1))
        x = nu * mp.sin(phi / 2) ** 2
        scaled = 2 * mp.pi * tau / U
        return x, scaled, mp.log(scaled) + self.alpha * mp.log(x) - x

    def bessel_node(self, n: int, k: int, zero=None):
        """Zero k from the Bessel-type expansion nu Z(t) = j_{alpha,k}, scaled weight pi S_J(j) / Z'(t)."""
        nu = self.large(n)
        j, S = self.bessel_zero(k) if zero is None else zero
        phi = _kepler(4 * j / nu)
        # Z_m cancels its terms of size tau^(1-2m) down to tau: that many more digits.
        extra = int(2 * self.order * max(0, -mp.log10(phi))) + 10
        with mp.extradps(extra):
            nu = self.large(n)
            eps = 1 / nu**2
            j, phi = +j, +phi
            coeffs = self._coefficients()
            for _ in range(100):
                tau = mp.tan(phi / 2)
                Z = self.bessel_series(tau)
                value = nu * sum(z * eps**m for m, z in enumerate(Z)) - j
                slope = self._slope(tau, Z, coeffs["gamma_j"], eps)  # dZ/dt
                step = value / (nu * slope * tau / (1 + tau**2))  # dt/dphi = tau / (1 + tau^2)
                phi -= step
                if abs(step) < mpf(2) ** (10 - mp.prec + 3.33 * extra) * phi:
                    break
            else:
                raise RuntimeError("no convergence")
            tau = mp.tan(phi / 2)
            Z = self.bessel_series(tau)
            slope = self._slope(tau, Z, coeffs["gamma_j"], eps)
            x = nu * mp.sin(phi / 2) ** 2
            scaled = mp.pi * S / slope
            log_w = mp.log(scaled) + self.alpha * mp.log(x) - x
        return +x, +scaled, +log_w

    def _slope(self, tau, X, gamma, eps):
        """d X / dt as a series summed: Phi'(t) / nu = sigma0 U and theta'(nu X) = 1 / S(nu X), so
        X' = sigma0 U S(nu X) with S's series in eps at the series X."""
        U = [mpf(1)] + self.u(tau)
        S = _modulus_at(X, gamma)
        product = _s_mul(U, S)
        return sum(p * eps**m for m, p in enumerate(product)) / (2 * tau)

    def airy_node(self, n: int, k: int, zero=None):
        """Zero k from the Airy-type expansion nu Xi(t) = (2/3)|a_{n+1-k}|^(3/2), scaled weight
        pi S_A / |Xi'(t)|."""
        nu = self.large(n)
        xi, S = self.airy_zero(n + 1 - k) if zero is None else zero
        psi = _kepler_edge(4 * xi / nu)
        # Xi_m cancels terms of size tau^(2m-1) down to tau^-3.
        extra = int((2 * self.order + 2) * max(0, -mp.log10(psi))) + 10
        with mp.extradps(extra):
            nu = self.large(n)
            eps = 1 / nu**2
            xi, psi = +xi, +psi
            coeffs = self._coefficients()
            for _ in range(100):
                tau = 1 / mp.tan(psi / 2)
                X = self.airy_series(tau, psi)
                value = nu * sum(z * eps**m for m, z in enumerate(X)) - xi
                slope = -self._slope(tau, X, coeffs["gamma_a"], eps)  # dXi/dt < 0
                step = value / (-nu * slope * tau / (1 + tau**2))  # dt/dpsi = -tau / (1 + tau^2)
                psi -= step
                if abs(step) < mpf(2) ** (10 - mp.prec + 3.33 * extra) * psi:
                    break
            else:
                raise RuntimeError("no convergence")
            tau = 1 / mp.tan(psi / 2)
            X = self.airy_series(tau, psi)
            slope = self._slope(tau, X, coeffs["gamma_a"], eps)
            x = nu * mp.cos(psi / 2) ** 2
            scaled = mp.pi * S / slope
            log_w = mp.log(scaled) + self.alpha * mp.log(x) - x
        return +x, +scaled, +log_w


def _series_zero(beta, b, gamma):
    """(X, S(X)) with X + sum_i b_i X^(1-2i) = beta and S(X) = sum_i gamma_i X^-2i, by Newton's method."""
    X = beta
    for _ in range(100):
        value = X + sum(b_i * X ** (1 - 2 * i) for i, b_i in enumerate(b, 1)) - beta
        slope = 1 + sum((1 - 2 * i) * b_i * X ** (-2 * i) for i, b_i in enumerate(b, 1))
        step = value / slope
        X -= step
        if abs(step) < mpf(2) ** (5 - mp.prec) * X:
            return X, sum(g * X ** (-2 * i) for i, g in enumerate(gamma))
    raise RuntimeError("no convergence")


def _kepler(y):
    """phi in (0, pi) with phi + sin(phi) = y, 0 < y < pi: Newton's method from below (the left
    side is concave and increasing, so the iterates rise to the root)."""
    tolerance = mpf(2) ** (5 - mp.prec)
    with mp.extradps(15):
        phi = y / 2
        for _ in range(200):
            step = (phi + mp.sin(phi) - y) / (1 + mp.cos(phi))
            phi -= step
            if abs(step) < tolerance * phi:
                return +phi
    raise RuntimeError("no convergence")


def _kepler_edge(y):
    """psi in (0, pi) with psi - sin(psi) = y."""
    tolerance = mpf(2) ** (5 - mp.prec)
    # psi - sin(psi) ~ psi^3 / 6 loses about 2 log10(1 / psi) digits
    with mp.extradps(15 + int(2 * max(0, -mp.log10(y)) / 3)):
        psi = mp.cbrt(6 * y)
        for _ in range(200):
            step = (psi - mp.sin(psi) - y) / (1 - mp.cos(psi))
            psi -= step
            if abs(step) < tolerance * psi:
                return +psi
    raise RuntimeError("no convergence")


@functools.cache
def _bessel_data_at(alpha: Fraction, k: int, prec: int):
    a = _mpq(alpha)
    if a >= 0:
        j = mpmath.besseljzero(a, k)
    else:
        # interlacing: j_{a+1,k-1} < j_{a,k} < j_{a+1,k}
        low = mpmath.besseljzero(a + 1, k - 1) if k > 1 else mpf(10) ** -10
        high = mpmath.besseljzero(a + 1, k)
        j = mp.findroot(lambda x: mpmath.besselj(a, x), (low * 1.0001 + 1e-9, high * 0.9999), solver="anderson")
    return j, 2 / (mp.pi * j * mpmath.besselj(a + 1, j) ** 2)


def bessel_data(alpha, k: int):
    """(j_{alpha,k}, S_J = 2 / (pi j J_{alpha+1}(j)^2)), reference values by mpmath."""
    with mp.extradps(10):
        j, S = _bessel_data_at(Fraction(alpha), k, mp.prec)
    return +j, +S


@functools.cache
def _airy_data_at(k: int, prec: int):
    a = mpmath.airyaizero(k)
    return 2 * (-a) ** mpf(1.5) / 3, mp.sqrt(-a) / (mp.pi * mpmath.airyai(a, derivative=1) ** 2)


def airy_data(k: int):
    """(xi = (2/3)|a_k|^(3/2), S_A = |a_k|^(1/2) / (pi Ai'(a_k)^2)), reference values by mpmath."""
    with mp.extradps(10):
        xi, S = _airy_data_at(k, mp.prec)
    return +xi, +S


# --- measuring against exact nodes ------------------------------------------------------------


def node_errors(expansion: Expansion, n: int, k: int):
    """(region, ulps of x, of the scaled weight, of ln w) of the expansion's zero k of order n
    against Newton's method on the recurrence at the working precision."""
    region = expansion.region(n, k)
    try:
        x, scaled, log_w = getattr(expansion, region + "_node")(n, k)
    except RuntimeError:  # no root: the order is far too small for the expansion
        return region, math.inf, math.inf, math.inf
    exact_x, _, exact_scaled, exact_log_w = precise.laguerre_node(n, expansion.alpha_exact, x)
    if abs(exact_x - x) > abs(x) * mpf(10) ** -12:
        # too far off for Newton's method to be sure of reaching zero k: far outside the target anyway
        return region, math.inf, math.inf, math.inf
    return region, precise.ulps(x, exact_x), precise.ulps(scaled, exact_scaled), precise.ulps(log_w, exact_log_w)


def sample_zeros(expansion: Expansion, n: int, every_below: int = 200, spread: int = 30):
    """Every zero for n <= every_below; else the Bessel-type ones and a few past them, the Airy-type
    ones and a few before them, and `spread` zeros evenly between."""
    if n <= every_below:
        return list(range(1, n + 1))
    low = expansion.bessel_count() + 5
    high = n - AIRY_COUNT - 5
    middle = [low + round(i * (high - low) / (spread + 1)) for i in range(1, spread + 1)]
    return sorted(set(range(1, low + 1)) | set(middle) | set(range(high, n + 1)))


# Above this order a smaller sample: the reference costs O(n) per Newton step.
LARGE = 2000


def large_sample(expansion: Expansion, n: int):
    """The first three zeros, the last Bessel-type and first bulk ones, five bulk zeros spread
    evenly, the last bulk and first Airy-type ones and the last three."""
    bessel = expansion.bessel_count()
    edge = n - AIRY_COUNT
    spread = [bessel + round(i * (edge - bessel) / 6) for i in range(1, 6)]
    return sorted({1, 2, 3, bessel, bessel + 1, *spread, edge, edge + 1, n - 2, n - 1, n})


def worst_errors(expansion: Expansion, n: int, ks=None):
    """{region: (worst ulps of x, of the scaled weight, of ln w, zeros measured)} over the zeros ks
    (sample_zeros by default) of order n."""
    worst: dict = {}
    for k in sample_zeros(expansion, n) if ks is None else ks:
        region, *errors = node_errors(expansion, n, k)
        old = worst.get(region, (0.0, 0.0, 0.0, 0))
        worst[region] = (*(max(a, b) for a, b in zip(old[:3], errors)), old[3] + 1)
    return worst


def _worst_of(worst) -> float:
    return max(max(w[:3]) for w in worst.values())


# The measured N0 (by --find-n0) with the defaults, L = x+ and M = ORDER, by alpha.
MEASURED_N0 = {
    Fraction(0): 12,
    Fraction(1, 2): 5,
    Fraction(-1, 2): 7,
    Fraction(5, 2): 7,
    Fraction(5): 11,
    Fraction(10): 13,
    Fraction(20): 21,
    Fraction(50): 43,
    Fraction(100): 66,
}
REPORT_ALPHAS = ("0", "1/2", "-1/2", "5/2", "50")
REPORT_ORDERS = (30, 50, 100, 200, 500, 1000, 2000, 10**4, 10**5)

# The target in ulps of the value: 0.05 ulp, a relative error between 2^-53/20 and 2^-52/20.
TARGET_ULPS = 0.05


def smallest_order(expansion: Expansion, start: int = 4, confirm: int = 3) -> int:
    """N0: the smallest n from which every zero of n and of the `confirm` orders after it (sampled
    as sample_zeros does) is within TARGET_ULPS; a doubling search, then a bisection, assuming the
    errors fall with n (as they do, like nu^(-2M-2))."""

    def good(n):
        return all(_worst_of(worst_errors(expansion, m)) <= TARGET_ULPS for m in range(n, n + confirm + 1))

    high = start
    while not good(high):
        high *= 2
    low = max(start, high // 2) if high > start else start - 1
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (low, middle) if good(middle) else (middle, high)
    return high


def term_sizes(expansion: Expansion, n: int, k: int):
    """The region of zero k of order n and the sizes |eps^m X_m / X_0|, m = 1..M, of its series
    at the zero's place: Z (Bessel-type), Xi (Airy-type) or the phase (bulk, relative to
    (k + alpha/2 - 1/4) pi)."""
    region = expansion.region(n, k)
    x, _, _ = getattr(expansion, region + "_node")(n, k)
    nu = expansion.large(n)
    eps = 1 / nu**2
    t = x / nu
    with mp.extradps(int((2 * expansion.order + 2) * abs(mp.log10(t * (1 - t)))) + 10):
        tau = mp.sqrt(t / (1 - t))
        if region == "bessel":
            series = expansion.bessel_series(tau)
        elif region == "airy":
            series = expansion.airy_series(tau, 2 * mp.atan(1 / tau))
        else:
            series = [(k + expansion.alpha / 2 - mpf(1) / 4) * mp.pi / nu] + expansion.phi(tau)
        return region, [float(abs(eps**m * series[m] / series[0])) for m in range(1, len(series))]


def agreement(expansion: Expansion, n: int, k: int):
    """The largest relative difference, over x, the scaled weight and ln w, between the region's
    expansion at zero k of order n and the other two where they come within 1e-10 of it (None
    where neither does)."""
    region = expansion.region(n, k)
    values = []
    for name in [region] + [other for other in ("bessel", "bulk", "airy") if other != region]:
        try:
            values.append(getattr(expansion, name + "_node")(n, k))
        except RuntimeError:
            continue
    values = [v for v in values if all(mp.isfinite(c) for c in v)]
    good = [v for v in values if max(abs(a / b - 1) for a, b in zip(v, values[0])) < 1e-10] if values else []
    if len(good) < 2:
        return None
    return max(float(abs(a / b - 1)) for v in good[1:] for a, b in zip(v, good[0]))


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--report", action="store_true", help="worst errors in ulps by alpha, orders and region")
    parser.add_argument("--terms", action="store_true", help="the terms' sizes at orders up to 2^32 - 1")
    parser.add_argument("--find-n0", action="store_true", help="search N0 for each alpha")
    parser.add_argument(
        "--alphas",
        type=lambda text: [Fraction(a) for a in text.split(",")],
        default=[Fraction(a) for a in REPORT_ALPHAS],
        help="comma-separated, e.g. 0,1/2,-1/2",
    )
    parser.add_argument("--orders", type=int, nargs="+", default=list(REPORT_ORDERS), help="the orders n")
    parser.add_argument("--start", type=int, default=4, help="where --find-n0 starts its doubling search")
    parser.add_argument("--order", type=int, default=ORDER, help="the expansions' order M")
    parser.add_argument("--dps", type=int, default=40)
    parser.add_argument("--plain", action="store_true", help="the large parameter nu instead of the turning point")
    args = parser.parse_args(argv)
    mp.dps = args.dps
    for alpha in args.alphas:
        expansion = Expansion(alpha, args.order, not args.plain)
        if args.find_n0:
            started = time.time()
            n0 = smallest_order(expansion, args.start)
            print(f"alpha {float(alpha):g}: N0 = {n0}  ({time.time() - started:.0f} s)", flush=True)
        if args.terms:
            print(f"alpha {float(alpha):g}: |eps^m X_m / X_0|, m = 1..{args.order}")
            for n in (10**6, 2**32 - 1):
                bessel = expansion.bessel_count()
                for k in sorted({1, bessel, bessel + 1, n // 2, n - AIRY_COUNT, n - AIRY_COUNT + 1, n}):
                    region, sizes = term_sizes(expansion, n, k)
                    agree = agreement(expansion, n, k)
                    print(
                        f"  n {n:>10} k {k:>10} {region:<6} "
                        + " ".join(f"{s:7.1e}" for s in sizes)
                        + ("" if agree is None else f"   others within {agree:7.1e}"),
                        flush=True,
                    )
        if args.report:
            n0 = MEASURED_N0.get(alpha)
            print(f"alpha {float(alpha):g}  K_J = {expansion.bessel_count()}  N0 = {n0}")
            orders = sorted(set(args.orders) | (set(range(n0, n0 + 5)) if n0 else set()))
            for n in orders:
                if n0 is not None and n < n0:
                    continue
                started = time.time()
                worst = worst_errors(expansion, n, large_sample(expansion, n) if n > LARGE else None)
                for region in ("bessel", "bulk", "airy"):
                    if region in worst:
                        x, scaled, log_w, count = worst[region]
                        print(
                            f"  n {n:>8}  {region:<6}  zeros {count:>5}"
                            f"   x {x:8.1e}  scaled {scaled:8.1e}  ln w {log_w:8.1e}"
                        )
                print(f"  ({time.time() - started:.0f} s)", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
