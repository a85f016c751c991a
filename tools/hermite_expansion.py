#!/usr/bin/env python3
"""Gauss-Hermite nodes and weights of large orders in O(1) per node: the uniform Airy-type
expansion, its coefficients and its measured accuracy (a research prototype, in mpmath).

For every order n >= N0 = 50 up to 2^32 - 1 and every node, the node x_k of the physicists'
rule (weight e^{-x^2}), its scaled weight w_k e^{x_k^2} and its log weight ln w_k come out of a
fixed sequence of operations: one Kepler equation, sines and cosines of one angle, five short
polynomials and a table of 20 Airy zeros. Before its final rounding the expansion is within
0.0031 ulp of the exact values (measured below), far inside the 0.05 ulp that a faithful
double-double evaluation may spend. Nodes are numbered from the largest, k = 1, to the middle,
k <= (n + 1) / 2 (x >= 0); the others are their mirror images, and the middle node of odd n is 0.

The equation and its Airy form
------------------------------
u(x) = e^{-x^2/2} H_n(x) solves u'' + (2n + 1 - x^2) u = 0. With nu = 2n + 1 and x = sqrt(nu) t,

    d^2u/dt^2 = nu^2 (t^2 - 1) u,

with turning points t = +-1 and nothing else: the zeros fill -1 < t < 1. Put
u = C (eta')^(-1/2) Ai(nu^(2/3) eta(t)), eta increasing with eta(1) = 0. Since V = Ai(nu^(2/3) eta)
solves d^2V/deta^2 = nu^2 eta V, and (eta')^(-1/2) V(eta(t)) solves
w'' = (nu^2 eta eta'^2 - {eta, t}/2) w, where {f, t} = f'''/f' - (3/2)(f''/f')^2 is the Schwarzian
derivative, the form is exact when

    eta eta'^2 - eps {eta, t} / 2 = t^2 - 1,        eps = 1 / nu^2.

Its formal solution eta = eta_0 + eps eta_1 + eps^2 eta_2 + ..., each eta_s regular at the turning
point, is the uniform (Olver) expansion: Ai is the recessive solution at t -> +inf, as u is, and
the expansion holds uniformly on -1 < t < inf; the nodes x >= 0 need 0 <= t < 1 only. The zeros of
u are where nu^(2/3) eta(t) = a_k, the zeros of Ai: eta(t_k) = zeta_k = nu^(-2/3) a_k.

The node: the inverse function
------------------------------
Rather than inverting eta node by node, the inverse function t = T(zeta) is expanded. With
{eta, t} = -eta'^2 {T, zeta} the equation becomes

    (T^2 - 1) T'^2 = zeta + eps {T, zeta} / 2,     ' = d/dzeta,

and T = T_0 + eps T_1 + eps^2 T_2 + ...: (T_0^2 - 1) T_0'^2 = zeta, T_0 = 1 + 2^(-1/3) zeta + ...,
and for s >= 1 the linear equations 2 T_0 T_0'^2 T_s + 2 (T_0^2 - 1) T_0' T_s' = R_s, R_s made of
T_0..T_(s-1). In Taylor series at the turning point zeta = 0 the coefficient of zeta^m in T_s enters
its own equation multiplied by 2^(1/3)(1 + 2m), never 0, so each T_s follows coefficient by
coefficient and is the unique solution regular at zeta = 0 (inverse_series: 70 digits, series of
180 terms). They converge for |zeta| < (3 pi/4)^(2/3) = 1.77, the image of the other turning point
t = -1; the nodes need zeta in [-(3 pi/8)^(2/3), 0] = [-1.115, 0]. Then

    t_k = T_0(zeta_k) + eps T_1(zeta_k) + eps^2 T_2(zeta_k) + ...,   x_k = sqrt(nu) t_k,

with T_s(0) = 1, 0.0321, -0.0119, 0.0179, -0.0616, 0.381 (s = 0..5) at the edge and
T_s(-1.115) = 0, 0.0884, -0.0954, 0.448, -5.23, 116 at x = 0: an asymptotic series, its terms
growing like (2s)!, good at eps = 1/101^2 to the fifth term.

The Kepler angle
----------------
T_0 is the Liouville-Green variable inverted: (2/3)(-zeta)^(3/2) = integral_t^1 sqrt(1 - s^2) ds.
With t = cos(theta/2), theta in [0, pi] (0 at the edge t = 1, pi at x = 0), the integral is
(theta - sin theta)/4, so

    theta_k - sin theta_k = M_k = 4 Z_k / nu,    Z_k = (2/3)|a_k|^(3/2),    T_0(zeta_k) = cos(theta_k/2):

Kepler's equation of eccentricity 1, solved by Newton's method (kepler_angle: f = theta - sin theta
- M is increasing and convex). The Airy zeros enter only through their phase Z_k: no cube root
is taken. As theta - sin theta = theta^3 (1 - theta^2/20 + ...)/6, zeta is theta^2 times a
function of theta^2 that does not vanish, so the corrections T_s are analytic functions of
u = (theta/pi)^2 on [0, 1], up to u = 4 (theta = 2 pi, t = -1) and complex points farther out.

The weight
----------
At a zero, w e^{x^2} = 1 / (n psi_(n-1)(x)^2) = 2^(n+1) n! sqrt(pi) / u'(x)^2 (H_n' = 2n H_(n-1)).
With u = C (eta')^(-1/2) Ai(nu^(2/3) eta), u'(x) = C nu^(1/6) eta'^(1/2) Ai'(a_k), and the
normalisation turns out to carry no correction at all:

    w e^{x^2} = nu^(-1/6) / (eta'(t_k) Ai'(a_k)^2)

(measured: at n = 100..800, nodes from k = 1 to the middle, with T_0..T_6, the two sides agree
within 1e-26 to 1e-43, the difference shrinking like nu^-14 as the truncation does: the Stirling
series of 2^n n! and the limits of the eta_s at t -> inf cancel term by term). As
eta' = 1/T'(zeta), and along the nodes dzeta/dtheta = -sin^2(theta/2) / (2 sqrt(-zeta)),

    w e^{x^2} = rho_k / (sqrt(nu) sin(theta_k/2))
                * (1 - 4 theta_k / (pi^2 sin(theta_k/2)) sum_s eps^s dT_s/du),

rho_k = |a_k|^(1/2) / Ai'(a_k)^2: the weight needs no functions of its own, only the u-derivatives
of the node's corrections (4 theta / (pi^2 sin(theta/2)) runs from 4/pi^2 to 4/pi). The log
weight is ln w = ln(w e^{x^2}) - x^2; it is below ln w(0) < -1.1 for n >= 50: no cancellation.

The Airy zeros
--------------
Write Ai(-x) = M(x) sin(vartheta(x)), Bi(-x) = M(x) cos(vartheta(x)). M^2 = Ai^2 + Bi^2, a
product of solutions of y'' + x y = 0, solves P''' + 4x P' + 2P = 0; in powers of x^-3 this gives
M^2 = (pi sqrt x)^-1 (1 - 5/32 x^-3 + 1155/2048 x^-6 - ...), the Wronskian gives
vartheta' = 1 / (pi M^2), and the zeros are vartheta(|a_k|) = k pi. Reverting, with w = pi (k - 1/4),

    Z_k = w (1 + 5/72 w^-2 - 1255/31104 w^-4 + 272075/2239488 w^-6 - ...),
    rho_k = pi dZ_k/dw = pi (1 - 5/72 w^-2 + 3 (1255/31104) w^-4 - ...)

(airy_series, in exact rationals; rho = pi dZ/dw because Ai'(a_k)^2 = 1/(pi^2 M^2) and
vartheta' = 1/(pi M^2)). Six terms are within 7.4e-22 of Z and 9.5e-21 of rho from k = 21 on
(measured at k = 20); for k <= 20, Z_k and rho_k are tabulated (airy_table, from mpmath's Airy zeros).

The correction polynomials
--------------------------
For the core, T_1..T_5 are replaced by polynomials P_s(u) of degrees 16, 16, 12, 10 and 6 (65
coefficients, doubles), fitted by weighted least squares at 60 digits to the values and the
u-derivatives of T_s at Chebyshev points of u in [0, 1]; each residual is weighted by its effect
at n = 50 in units of 2^-53: on t relative to t (t no smaller than pi/(2 nu), that of the node
nearest 0), and on the weight through the derivative. The variable u was chosen among theta^2,
t_0 = cos(theta/2), zeta and sin^2(theta/2) as the one where the fits converge fastest: about a
factor 11 per degree, against 5 for t_0 and 4 for zeta. Measured effect at n = 50, node / weight:
P_1 2.0e-4 / 3.1e-4 ulp, P_2 1.5e-5 / 4.3e-5, P_3 1.2e-3 / 3.2e-3, P_4 4.1e-4 / 1.0e-3, P_5 6.1e-4 /
1.5e-3 (printed by --report); above n = 50 each shrinks like nu^(-2s). In double, Horner's
rounding adds at most some 5e-4 ulp at n = 50: the coefficients of P_1 sum to 0.088 in absolute
value, no cancellation; those of P_3..P_5 cancel (up to 343) but are scaled by eps^3 and less.

Where it holds: measured errors
-------------------------------
`python -m tools.hermite_expansion --report` compares the expansion (five terms, the fitted
polynomials, everything else exact at 60 digits) with Newton's nodes on the orthonormal
recurrence (tools/precise.py): every node of 33 orders from 50 to 3000 (and separately of every
order from 50 to 130: the same worst figures), and a sample of 61 nodes at n = 10^4, 30001 and 10^5. Worst errors in
ulps (of the exact value's binade), with the (n, k) where they occur:

         n          k                x                 w e^{x^2}             ln w
    50..99      k <= 20         3.0e-4 (50, 14)     3.0e-3 (50, 5)       5.4e-4 (51, 14)
    50..99      bulk            8.5e-5 (64, 22)     3.2e-4 (64, 21)      1.3e-4 (64, 21)
    50..99      last 10         6.9e-4 (50, 25)     2.5e-3 (50, 16)      1.6e-3 (51, 26)
    100..199    k <= 20         5.7e-6              6.9e-5               1.1e-5
    100..199    bulk            8.2e-6              1.1e-4               1.9e-5
    100..199    last 10         5.6e-5              1.1e-4               6.0e-5
    200..999    k <= 20         7.1e-7              1.5e-5               1.4e-6
    200..999    20 < k <= n/10  4.0e-7              3.5e-5               7.8e-7
    200..999    bulk            3.7e-6              4.0e-5               4.5e-6
    200..999    last 10         1.4e-5              1.1e-5               5.8e-6
    1000..3000  k <= 20         1.2e-8              6.0e-7               3.2e-8
    1000..3000  20 < k <= n/10  1.7e-7              2.7e-5               3.9e-7
    1000..3000  bulk            3.7e-7              4.9e-7               2.9e-7
    1000..3000  last 10         1.6e-6              4.4e-7               2.0e-7
    10^4..10^5  k <= 20         4.4e-11             5.6e-9               9.8e-11
    10^4..10^5  20 < k <= n/10  2.8e-8              3.7e-5               5.9e-8
    10^4..10^5  bulk            4.6e-10             6.2e-9               8.3e-10
    10^4..10^5  last 10         2.1e-7              5.3e-9               1.9e-9

("bulk": 20 < k, beyond n/10 or, below n = 200, anywhere before the last 10 nodes; "last 10":
the 10 nodes nearest x = 0.) The worst, 3.0e-3 ulp, is at n = 50, from the fits and the
truncation after eps^5; the 3e-5 ulp of the weight at k = 21 is the Airy series' (it does not
shrink with n). Other choices, measured the same way (all nodes, worst of x / weight / ln w):
four terms fitted for n = 100 (degrees 16, 14, 10, 6: 50 coefficients) give 2.2e-3 ulp from
N0 = 100 on (every order 100..160 and the orders above), 1.7e-2 at n = 70, 0.36 at n = 50;
five exact terms give 1.3e-2 at n = 40, six 1e-4 at n = 40. So N0 could go to about 40 with a
sixth polynomial; below that the series' growth sets in (T_6(-1.115) = -4170).

Up to n = 2^32 - 1 the terms only shrink: the largest eps^s T_s relative to t over the nodes, and
eps^s times the weight's term, s = 1..5 (kept) and 6:

    n = 10^6        2.8e-8  7.6e-21  8.9e-33  2.6e-44  ... | 3.4e-14  2.2e-26  4.3e-38 ...
    n = 10^8        2.8e-10 7.6e-27  8.9e-43  2.6e-58  ... | 3.4e-18  2.2e-34  4.3e-50 ...
    n = 2^32 - 1    6.6e-12 9.6e-32  6.1e-51  9.6e-70  ... | 1.9e-21  6.5e-41  6.9e-60 ...

(relative to t the first term is largest at the nodes nearest 0, where t ~ pi/(2 nu) and the
term is eps T_1(-1.115), so it falls like 1/nu only). From n ~ 10^8 on the node needs the first
correction only, from n ~ 10^9 the weight none; the Kepler angle and the Airy phase carry the rest.

The double-double evaluation
----------------------------
Per order: nu, eps = 1/nu^2 (double), sqrt(nu) and 4/nu (double-double). Per node k:

1. Z_k and rho_k: k <= 20 from a table of 20 double-double pairs each; above, w = pi (k - 1/4)
   (double-double pi times an exact double), the six-term series in w^-2 in double, added to
   w and to pi in double-double (the corrections are below 1e-3 relative).
2. M = 4 Z_k / nu, and theta from Kepler's equation: Newton in double from a start of a few
   terms, then one Newton step in double-double on phi = theta/2, 2 phi - sin 2 phi = M, with
   one double-double sincos of phi; after the step (about 1e-16 of phi), sin and cos of phi
   are moved by the step to first order (its square, 1e-32 of phi, is left out). Near the edge theta - sin theta ~
   theta^3/6 loses nothing that matters: x depends on theta only through 1 - theta^2/8.
3. u = (theta/pi)^2 in double; P_s(u) and P_s'(u) by Horner in double, s = 1..5 (65
   coefficients); S = sum eps^s P_s, D = sum eps^s P_s' in double.
4. t = cos(phi) + S (double-double plus double), x = sqrt(nu) t. At x near 0, cos(phi) must be
   relatively exact near its zero (phi near pi/2): the reduction against pi/2 in double-double.
5. w e^{x^2} = rho / (sqrt(nu) sin(phi)) * (1 - 4 theta D / (pi^2 sin(phi))): one double-double
   division, the bracket a double-double 1 minus a double below 2e-5 (at n = 50).
6. ln w = ln(w e^{x^2}) - x^2: one double-double logarithm, x^2 = nu t^2.

Usage
-----
    python -m tools.hermite_expansion --report          # the table above (about 13 minutes)
    python -m tools.hermite_expansion --report --quick  # fewer orders
    python -m tools.hermite_expansion --report --orders 100 101 150   # these orders, every node
"""

from __future__ import annotations

import argparse
import functools
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

from tools import precise
from tools.precise import DPS, nearest

# Orders of the expansion in eps = 1/nu^2 kept, T_1..T_5 (the weight uses their derivatives).
ORDERS = 5
# Taylor coefficients in zeta carried for the exact correction functions (see inverse_series).
TAYLOR_TERMS = 180
# The Airy zeros a_k and |a_k|^(1/2) / Ai'(a_k)^2 are tabulated for k <= AIRY_TABLE; above, their
# asymptotic series in w^-2, w = pi (k - 1/4), is summed to AIRY_TERMS terms.
AIRY_TABLE = 20
AIRY_TERMS = 6


# --- power series ----------------------------------------------------------------------------
# A truncated power series is the list of its coefficients, lowest power first; a series in two
# variables (zeta and eps) is the list over the powers of eps of series in zeta.


def _product(a, b):
    return [mpmath.fdot(a[: k + 1], b[k::-1]) for k in range(len(a))]


def _sum(a, b):
    return [x + y for x, y in zip(a, b)]


def _scaled(a, c):
    return [c * x for x in a]


def _derivative(a):
    return [(j + 1) * a[j + 1] for j in range(len(a) - 1)] + [mpf(0)]


def _reciprocal(a):
    b = [1 / a[0]]
    for k in range(1, len(a)):
        b.append(-b[0] * mpmath.fdot(a[1 : k + 1], b[k - 1 :: -1]))
    return b


def _product2(A, B):
    """The product of two series in (eps, zeta), to the lower of their orders in eps."""
    levels = min(len(A), len(B))
    result = []
    for s in range(levels):
        total = _product(A[0], B[s])
        for i in range(1, s + 1):
            total = _sum(total, _product(A[i], B[s - i]))
        result.append(total)
    return result


def _reciprocal2(A):
    """1 / A of a series in (eps, zeta) whose leading coefficient is not 0."""
    first = _reciprocal(A[0])
    B = [first]
    for s in range(1, len(A)):
        total = _product(A[1], B[s - 1])
        for i in range(2, s + 1):
            total = _sum(total, _product(A[i], B[s - i]))
        B.append(_scaled(_product(first, total), -1))
    return B


def _schwarzian2(T):
    """{T, zeta} = T'''/T' - (3/2) (T''/T')^2 of a series in (eps, zeta)."""
    first = [_derivative(x) for x in T]
    second = [_derivative(x) for x in first]
    third = [_derivative(x) for x in second]
    inverse = _reciprocal2(first)
    ratio = _product2(second, inverse)
    return [_sum(x, _scaled(y, mpf(-3) / 2)) for x, y in zip(_product2(third, inverse), _product2(ratio, ratio))]


@functools.cache
def inverse_series(orders: int = ORDERS + 1, terms: int = TAYLOR_TERMS):
    """Taylor coefficients in zeta of T_0..T_orders (see the module's docstring):

        t = T_0(zeta) + eps T_1(zeta) + eps^2 T_2(zeta) + ...   solves (t^2 - 1) t'^2 = zeta + (eps/2) {t, zeta},

    ' = d/dzeta. Each order is a linear equation 2 T_0 T_0'^2 T_s + 2 (T_0^2 - 1) T_0' T_s' = R_s,
    R_s from the lower orders, whose Taylor coefficients follow one from the other: the
    coefficient of zeta^m multiplies 2^(1/3) (1 + 2m), never 0, so the solution regular at the
    turning point zeta = 0 is unique. The series converge for |zeta| < (3 pi / 4)^(2/3) = 1.77,
    the image of the other turning point t = -1; the nodes need zeta in [-(3 pi / 8)^(2/3), 0],
    down to -1.115, where the terms shrink like 0.63^m."""
    with mp.workdps(DPS + 10):
        zero = [mpf(0)] * terms
        # T_0 = 1 + U: (2U + U^2) U'^2 = zeta, U = c_1 zeta + ..., 2 c_1^3 = 1; the coefficient
        # c_m enters the zeta^m coefficient as (2 + 4m) c_1^2 c_m.
        c = [mpf(1), mpf(2) ** (-mpf(1) / 3)] + [mpf(0)] * (terms - 2)
        square_part = [mpf(0), 2 * c[1]] + [mpf(0)] * (terms - 2)  # 2U + U^2
        slope_square = [c[1] ** 2] + [mpf(0)] * (terms - 1)  # U'^2
        for m in range(2, terms):
            q = mpmath.fdot(c[1:m], c[m - 1 : 0 : -1])  # (2U + U^2)_m without c_m
            v = mpmath.fdot(
                [(i + 1) * c[i + 1] for i in range(1, m - 1)], [(m - i) * c[m - i] for i in range(1, m - 1)]
            )
            rest = mpmath.fdot(square_part[2:m], slope_square[m - 2 : 0 : -1])
            c[m] = -(rest + q * slope_square[0] + square_part[1] * v) / ((2 + 4 * m) * c[1] ** 2)
            square_part[m] = 2 * c[m] + q
            slope_square[m - 1] = v + 2 * c[1] * m * c[m]
        T = [c]
        slope = _derivative(c)
        # The linear operator: A T_s + B T_s', A = 2 T_0 T_0'^2, B = 2 (T_0^2 - 1) T_0'.
        A = _scaled(_product(c, _product(slope, slope)), 2)
        B = _scaled(_product(_sum(_product(c, c), [mpf(-1)] + zero[1:]), slope), 2)
        one = [mpf(1)] + zero[1:]
        for s in range(1, orders + 1):
            trial = T + [zero]
            first = [_derivative(x) for x in trial]
            square = _product2(trial, trial)
            square[0] = _sum(square[0], _scaled(one, -1))
            left = _product2(square, _product2(first, first))
            residual = _sum(left[s], _scaled(_schwarzian2(T)[s - 1], mpf(-1) / 2))
            tau = []
            for m in range(terms):
                known = mpmath.fdot([A[m - j] + (B[m - j + 1] * j if m - j + 1 < terms else 0) for j in range(m)], tau)
                tau.append((-residual[m] - known) / (A[0] + B[1] * m))
            T.append(tau)
        return [[+x for x in series] for series in T]


def _horner(coefficients, x):
    """A polynomial at x, its coefficients lowest power first."""
    value = mpf(0)
    for c in reversed(coefficients):
        value = value * x + c
    return value


def zeta_of_theta(theta):
    """zeta = -((3/8)(theta - sin theta))^(2/3): the Airy variable of the node whose Kepler angle
    is theta."""
    return -((mpf(3) / 8 * (theta - mp.sin(theta))) ** (mpf(2) / 3))


def _derivative_in_u(series, theta):
    """(T, dT/du) of a series T(zeta) at the Kepler angle theta, u = (theta/pi)^2: with
    dzeta/dtheta = -sin^2(theta/2) / (2 sqrt(-zeta)) (as dt_0/dzeta =
    sqrt(-zeta) / sin(theta/2) and dt_0/dtheta = -sin(theta/2) / 2) and du/dtheta = 2 theta / pi^2."""
    zeta = zeta_of_theta(theta)
    value = _horner(series, zeta)
    slope = _horner([j * c for j, c in enumerate(series)][1:], zeta)
    return value, slope * (-(mp.sin(theta / 2) ** 2) / (2 * mp.sqrt(-zeta))) * mp.pi**2 / (2 * theta)


def exact_corrections(theta, orders: int = ORDERS):
    """[(T_s, dT_s/du) for s = 1..orders] at the Kepler angle theta, u = (theta/pi)^2, from the
    Taylor series in zeta."""
    T = inverse_series(max(orders, ORDERS + 1))
    return [_derivative_in_u(T[s], theta) for s in range(1, orders + 1)]


# --- the Airy zeros ---------------------------------------------------------------------------


@functools.cache
def airy_series() -> list[Fraction]:
    """h_1..h_AIRY_TERMS of Z = (2/3)|a_k|^(3/2) = w (1 + h_1 w^-2 + h_2 w^-4 + ...), w = pi (k - 1/4).

    Ai(-x) = M(x) sin(vartheta(x)), Bi(-x) = M(x) cos(vartheta(x)): M^2 = Ai^2 + Bi^2 solves
    P''' + 4x P' + 2P = 0 (products of solutions of y'' + x y = 0), so
    M^2 = (pi sqrt x)^-1 sum m_j x^(-3j), m_0 = 1, m_j = b (b - 1)(b - 2) m_(j-1) / (12 j),
    b = 5/2 - 3j; the Wronskian gives vartheta' = 1 / (pi M^2), and the large-x form of Ai fixes
    vartheta = pi/4 + (2/3) x^(3/2) + ... . The zeros are vartheta(|a_k|) = k pi, that is
    Z + sum g_j Z^(1-2j) = w with Z = (2/3) x^(3/2); reverting gives the h_j."""
    terms = AIRY_TERMS
    m = [Fraction(1)]
    for j in range(1, terms + 1):
        b = Fraction(5, 2) - 3 * j
        m.append(b * (b - 1) * (b - 2) * m[-1] / (12 * j))
    inverse = [Fraction(1)]  # 1 / sum m_j y^j
    for j in range(1, terms + 1):
        inverse.append(-sum(m[i] * inverse[j - i] for i in range(1, j + 1)))
    # vartheta - pi/4 - Z = sum g_j Z^(1-2j): the term n_j x^(3/2-3j) / (3/2 - 3j), x^(3/2) = 3Z/2.
    g = [Fraction(0)] + [
        inverse[j] * Fraction(3, 2) ** (1 - 2 * j) / (Fraction(3, 2) - 3 * j) for j in range(1, terms + 1)
    ]
    # Z = w R, R = 1 + sum h_j u^j with u = w^-2: R + sum g_j R^(1-2j) u^j = 1, solved order by order
    # in u with exact rational series arithmetic.
    h = [Fraction(1)]
    for j in range(1, terms + 1):
        trial = h + [Fraction(0)]
        total = _rational_coefficient(trial, g, j)
        h.append(-total)
    return h[1:]


def _rational_coefficient(R, g, j):
    """The u^j coefficient of R + sum_i g_i R^(1-2i) u^i for the series R (u^0 coefficient 1)."""
    total = R[j]
    for i in range(1, j + 1):
        total += g[i] * _rational_power(R, 1 - 2 * i, j - i)
    return total


def _rational_power(R, exponent, index):
    """The u^index coefficient of R^exponent, R = 1 + ..., by the J. C. P. Miller recurrence."""
    power = [Fraction(1)]
    for k in range(1, index + 1):
        power.append(sum((exponent * i - (k - i)) * R[i] * power[k - i] for i in range(1, min(k, len(R) - 1) + 1)) / k)
    return power[index]


@functools.cache
def airy_table():
    """(Z_k, rho_k) for k = 1..AIRY_TABLE at the working precision: Z = (2/3)|a_k|^(3/2),
    rho = |a_k|^(1/2) / Ai'(a_k)^2."""
    rows = []
    with mp.workdps(DPS + 10):
        for k in range(1, AIRY_TABLE + 1):
            a = mpmath.airyaizero(k)
            rows.append((2 * (-a) ** (mpf(3) / 2) / 3, mp.sqrt(-a) / mpmath.airyai(a, derivative=1) ** 2))
    return rows


def airy_phase(k: int):
    """(Z_k, rho_k) from the table or from the series: rho = pi dZ/dw (the derivative of the zero's
    phase with respect to its continuous index), rho = pi (1 - sum (2j - 1) h_j w^-2j)."""
    if k <= AIRY_TABLE:
        return airy_table()[k - 1]
    w = mp.pi * (k - mpf(1) / 4)
    u = 1 / (w * w)
    h = airy_series()
    Z = w * (1 + u * _horner([mpf(c.numerator) / c.denominator for c in h], u))
    rho = mp.pi * (1 - u * _horner([(2 * j + 1) * mpf(c.numerator) / c.denominator for j, c in enumerate(h)], u))
    return Z, rho


# --- Kepler's equation ------------------------------------------------------------------------


def kepler_angle(M):
    """theta >= 0 with theta - sin theta = M > 0 (Kepler's equation of eccentricity 1), by Newton's
    method: f = theta - sin theta - M is increasing and convex, so once right of the root the
    iterates fall monotonically onto it. theta - sin theta ~ theta^3/6 cancels near the edge, so
    the iteration carries 64 more bits than the result."""
    tolerance = mpf(2) ** -mp.prec
    with mp.extraprec(64):
        # cbrt(6M) lies left of the root (theta - sin theta <= theta^3/6): the first step moves right.
        theta = min(mp.cbrt(6 * M), mp.pi)
        for _ in range(100):
            step = (theta - mp.sin(theta) - M) / (1 - mp.cos(theta))
            theta -= step
            if abs(step) <= tolerance * theta:
                return +theta
    raise RuntimeError("Kepler's equation did not converge")


# --- the fitted correction polynomials -------------------------------------------------------

# Degrees in u = (theta/pi)^2 of the polynomials P_1..P_5 that stand for T_1..T_5.
FIT_DEGREES = (16, 16, 12, 10, 6)
# The order whose errors the fit weighs: the smallest order the expansion serves.
FIT_ORDER = 50
UNIT = mpf(2) ** -53


def _fit_weights(theta, s: int):
    """The weights of a value row and a derivative row of P_s at theta: the effect of an error of
    1 in P_s on t relative to t (t no smaller than at the node nearest 0, pi / (2 nu)) and of an
    error of 1 in P_s' on the weight, at the order FIT_ORDER, in units of 2^-53."""
    nu = mpf(2 * FIT_ORDER + 1)
    scale = nu ** (-2 * s) / UNIT
    return scale / max(mp.cos(theta / 2), mp.pi / (2 * nu)), scale * 4 * theta / (mp.pi**2 * mp.sin(theta / 2))


@functools.cache
def fitted_polynomials(degrees: tuple[int, ...] = FIT_DEGREES):
    """P_1..P_len(degrees), each a list of doubles, lowest power first: weighted least squares
    (QR at the working precision) to the values and the u-derivatives of T_s at Chebyshev points
    in u, each residual weighted by its effect on the node or on the weight at the order
    FIT_ORDER in units of 2^-53 (_fit_weights); the weight needs the derivatives (see
    expansion_node)."""
    polynomials = []
    with mp.workdps(DPS):
        for s, degree in enumerate(degrees, start=1):
            points = 3 * degree + 20
            A, b = mp.matrix(2 * points, degree + 1), mp.matrix(2 * points, 1)
            for r in range(points):
                u = (1 - mp.cos(mp.pi * (r + mpf(1) / 2) / points)) / 2
                theta = mp.pi * mp.sqrt(u)
                value, slope = _derivative_in_u(inverse_series()[s], theta)
                for row, weight, target in zip((2 * r, 2 * r + 1), _fit_weights(theta, s), (value, slope)):
                    b[row] = weight * target
                    for j in range(degree + 1):
                        derivative = row % 2
                        A[row, j] = weight * (j * u ** (j - 1) if derivative else u**j) if j or not derivative else 0
            solution, _ = mp.qr_solve(A, b)
            polynomials.append([nearest(solution[j]) for j in range(degree + 1)])
    return polynomials


def fitted_corrections(theta, orders: int = ORDERS):
    """[(P_s(u), P_s'(u)) for s = 1..orders] at the Kepler angle theta, u = (theta/pi)^2."""
    u = (theta / mp.pi) ** 2
    rows = []
    for coefficients in fitted_polynomials()[:orders]:
        coefficients = [mpf(c) for c in coefficients]
        rows.append((_horner(coefficients, u), _horner([j * c for j, c in enumerate(coefficients)][1:], u)))
    return rows


# --- the expansion ----------------------------------------------------------------------------


def expansion_node(n: int, k: int, orders: int = ORDERS, corrections=fitted_corrections):
    """(x, w e^{x^2}, ln w) of node k of order n by the expansion, k = 1 the largest node, for
    k <= (n + 1) / 2 (x >= 0; the others are their mirror images), as mpf at the working
    precision. corrections(theta, orders) -> [(T_s, dT_s/du)] gives the correction functions
    (fitted_corrections, the polynomials; exact_corrections, the Taylor series), u = (theta/pi)^2:

        t = cos(theta/2) + sum eps^s T_s,   x = sqrt(nu) t,
        w e^{x^2} = rho / (sqrt(nu) sin(theta/2)) (1 - 4 theta / (pi^2 sin(theta/2)) sum eps^s dT_s/du)."""
    with mp.workdps(DPS):
        nu = mpf(2 * n + 1)
        eps = 1 / (nu * nu)
        Z, rho = airy_phase(k)
        theta = kepler_angle(4 * Z / nu)
        rows = corrections(theta, orders)
        half_sine = mp.sin(theta / 2)
        t = mp.cos(theta / 2) + _horner([mpf(0)] + [value for value, _ in rows], eps)
        slope = _horner([mpf(0)] + [slope for _, slope in rows], eps)
        scaled = rho / (mp.sqrt(nu) * half_sine) * (1 - 4 * theta / (mp.pi**2 * half_sine) * slope)
        if 2 * k == n + 1:
            t = mpf(0)
        x = mp.sqrt(nu) * t
        return x, scaled, mp.log(scaled) - x * x


# --- measuring it -----------------------------------------------------------------------------

# Orders whose every node is compared with Newton's nodes, and a smaller set for --quick.
FULL_ORDERS = (
    50,
    51,
    52,
    53,
    55,
    60,
    64,
    75,
    80,
    90,
    99,
    100,
    101,
    102,
    103,
    105,
    108,
    113,
    121,
    128,
    150,
    151,
    200,
    256,
    301,
    400,
    512,
    700,
    1000,
    1001,
    1500,
    2000,
    3000,
)
QUICK_ORDERS = (50, 51, 64, 100, 101, 200, 301, 1000)
# Orders compared at a sample of nodes, and orders where only the terms' sizes are shown.
SAMPLED_ORDERS = (10_000, 30_001, 100_000)
HUGE_ORDERS = (10**6, 10**8, 2**32 - 1)
N_RANGES = ((50, 99), (100, 199), (200, 999), (1000, 3000), (3001, 100_000))
K_RANGES = ("k <= 20", "20 < k <= n/10", "bulk", "last 10")


def _k_range(n: int, k: int) -> str:
    middle = (n + 1) // 2
    if k > middle - 10:
        return K_RANGES[3]
    if k <= AIRY_TABLE:
        return K_RANGES[0]
    return K_RANGES[1] if k <= n / 10 else K_RANGES[2]


def _errors(got, exact):
    """The errors in ulps of the expansion's (x, w e^{x^2}, ln w) against Newton's; x = 0 exactly
    counts as 0."""
    return tuple(0.0 if e == g == 0 else float(abs(g - e) / precise.ulp_of(e)) for g, e in zip(got, exact))


def reference_nodes(n: int, ks):
    """Newton's (x, w e^{x^2}, ln w) of the nodes k (k = 1 the largest) of order n: from the
    eigenvalues' starts up to order 3000, above from the expansion's own node rounded to double,
    checked to have moved less than a hundredth of the gap to the next node."""
    with mp.workdps(DPS):
        if n <= 3000:
            nodes = precise.hermite_nodes(n, [n + 1 - k for k in ks])
        else:
            nodes = []
            for k in ks:
                start = nearest(expansion_node(n, k)[0])
                node = precise.hermite_node(n, start)
                if abs(node[0] - start) > mpf(1) / (100 * mp.sqrt(2 * n)):
                    raise RuntimeError(f"Newton's method left node {k} of order {n}")
                nodes.append(node)
        return [(x, scaled, log_w) for x, _, scaled, log_w in nodes]


def sampled_ks(n: int) -> list[int]:
    """The first 25 nodes, a geometric sample to the middle and the last 5 before it."""
    middle = (n + 1) // 2
    ks = set(range(1, 26)) | set(range(middle - 4, middle + 1))
    ks.update(int(mpmath.nint(mpf(26) * (mpf(middle) / 26) ** (mpf(i) / 30))) for i in range(31))
    return sorted(ks)


def measure(orders, every_node: bool = True, corrections=fitted_corrections, terms: int = ORDERS):
    """{(n range, k range): (worst x, worst w e^{x^2}, worst ln w, the n and k of each)} in ulps."""
    worst = {}
    for n in orders:
        ks = list(range(1, (n + 1) // 2 + 1)) if every_node else sampled_ks(n)
        for k, exact in zip(ks, reference_nodes(n, ks)):
            errors = _errors(expansion_node(n, k, terms, corrections), exact)
            n_range = next(r for r in N_RANGES if r[0] <= n <= r[1])
            cell = worst.setdefault((n_range, _k_range(n, k)), [(0.0, None)] * 3)
            for i, e in enumerate(errors):
                if e >= cell[i][0]:
                    cell[i] = (e, (n, k))
        print(f"  order {n} measured", file=sys.stderr, flush=True)
    return worst


def print_table(worst):
    print(f"{'n':>14} {'k':>16} {'x':>22} {'w e^(x^2)':>22} {'ln w':>22}")
    for n_range in N_RANGES:
        for k_range in K_RANGES:
            cell = worst.get((n_range, k_range))
            if cell:
                columns = " ".join(f"{e:9.2e} ({n:>5},{k:>5})" for e, (n, k) in cell)
                print(f"{n_range[0]:>6}..{n_range[1]:<7} {k_range:>16} {columns}")


def print_fit_effects(samples: int = 300):
    """The largest effect of each polynomial's error on the node and on the weight at n =
    FIT_ORDER, in ulps (units of 2^-53), over u = i / samples."""
    print(f"\nFitted polynomials' largest effect at n = {FIT_ORDER} in ulps, node / weight:")
    with mp.workdps(DPS):
        for s, coefficients in enumerate(fitted_polynomials(), start=1):
            coefficients = [mpf(c) for c in coefficients]
            slopes = [j * c for j, c in enumerate(coefficients)][1:]
            node = weight = mpf(0)
            for i in range(1, samples + 1):
                u = mpf(i) / samples
                theta = mp.pi * mp.sqrt(u)
                value, slope = _derivative_in_u(inverse_series()[s], theta)
                node_weight, weight_weight = _fit_weights(theta, s)
                node = max(node, abs(_horner(coefficients, u) - value) * node_weight)
                weight = max(weight, abs(_horner(slopes, u) - slope) * weight_weight)
            print(f"  P_{s} (degree {len(coefficients) - 1}): {mpmath.nstr(node, 2)} / {mpmath.nstr(weight, 2)}")


def print_term_sizes(orders):
    """For huge orders: the largest size, over the nodes, of each term eps^s T_s relative to t
    and of each weight term relative to 1, s = 1..ORDERS + 1 (the last one omitted), and the
    Airy series' last term."""
    print(f"\n{'n':>12} term sizes relative to t (node) and to 1 (weight), s = 1..{ORDERS + 1}")
    with mp.workdps(DPS):
        for n in orders:
            nu = mpf(2 * n + 1)
            eps = 1 / nu**2
            node_sizes, weight_sizes = [mpf(0)] * (ORDERS + 1), [mpf(0)] * (ORDERS + 1)
            for k in sampled_ks(n):
                Z, _ = airy_phase(k)
                theta = kepler_angle(4 * Z / nu)
                t = max(mp.cos(theta / 2), mp.pi / (2 * nu))
                for s, (value, slope) in enumerate(exact_corrections(theta, ORDERS + 1)):
                    node_sizes[s] = max(node_sizes[s], abs(eps ** (s + 1) * value) / t)
                    weight = eps ** (s + 1) * 4 * theta / (mp.pi**2 * mp.sin(theta / 2)) * slope
                    weight_sizes[s] = max(weight_sizes[s], abs(weight))
            print(
                f"{n:>12} "
                + " ".join(mpmath.nstr(v, 2) for v in node_sizes)
                + " | "
                + " ".join(mpmath.nstr(v, 2) for v in weight_sizes)
            )
        w = mp.pi * (AIRY_TABLE + 1 - mpf(1) / 4)
        last = airy_series()[-1]
        size = abs(mpf(last.numerator) / last.denominator) * w ** (-2 * AIRY_TERMS)
        print(f"Airy series at k = {AIRY_TABLE + 1}: last term {mpmath.nstr(size, 2)} relative to Z")


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--report", action="store_true", help="print the worst errors in ulps by range of n and k")
    parser.add_argument("--quick", action="store_true", help="fewer orders")
    parser.add_argument("--orders", type=int, nargs="*", help="these orders, every node")
    args = parser.parse_args(argv)
    if not args.report:
        parser.print_help()
        return 0
    mp.dps = DPS
    orders = args.orders or (QUICK_ORDERS if args.quick else FULL_ORDERS)
    worst = measure(orders)
    worst.update(measure(SAMPLED_ORDERS if not args.quick else SAMPLED_ORDERS[:1], every_node=False))
    print(f"Worst errors in ulps of the expansion ({ORDERS} terms, fitted polynomials) before rounding, (n, k) where:")
    print_table(worst)
    print_fit_effects()
    print_term_sizes(HUGE_ORDERS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
