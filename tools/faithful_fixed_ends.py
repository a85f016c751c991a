"""A prototype of the faithful evaluation of one Gauss-Lobatto or Gauss-Radau node, in Python
floats, operation for operation as the core's faithful Gauss-Legendre node
(src/core/faithful_expansion.hpp, double_double.hpp, sincos.hpp): every value binary64, each
operation rounded to nearest in a fixed order, double-double where the Gauss-Legendre evaluation
has it, exact two-products by Dekker's splitting (the same bits as a fused multiply-add).

It shows, before any C++ exists, that the tables and fits of tools/gen_lobatto_radau_tables.py
reach the accuracy of the faithful Gauss-Legendre rule; bench/accuracy_lobatto_radau.py measures it
against the 40-digit references.

The node (numbering of tools/lobatto_radau.py: node k by increasing angle, Radau with -1 fixed):
* ends: Lobatto x = +-1, Radau x = -1, the angle 0 or the double nearest pi; the weights
  2 / (n (n - 1)) and 2 / n^2 as one double-double quotient of an exact product;
* n <= 100: read from the tables, mirrored Lobatto angles as pi - (hi + lo) rounded once;
* n > 100: the expansion from the node's end (tools/lobatto_radau.py's side_of) with that end's
  Bessel data (order 1: the new tables and series; order 0, Radau's free end: the Gauss-Legendre
  tables and series) and that side's fitted polynomials; rho = n - 1/2 (Lobatto) or n (Radau),
  so v = 1/rho in double-double as the Gauss-Legendre v = 1/(n + 1/2). From the far end the
  angle is pi - phi rounded once and x = -cos phi. The middle of an odd Lobatto order is x = 0,
  theta = the double nearest pi/2.
"""

from __future__ import annotations

import functools

from tools import lobatto_radau as lr
from tools import table_files

HALF_PI = 1.5707963267948966


@functools.cache
def tables():
    """Every array of the five generated files the evaluation reads, name -> values."""
    found = {}
    for name in (
        "kavlor_tables.inc",
        "faithful_tables.inc",
        "lobatto_radau_tables.inc",
        "lobatto_radau_fits.inc",
        "bessel_tables.inc",
    ):
        found.update(table_files.read_arrays(table_files.CORE / name))
    return found


def largest_tabulated():
    """The largest tabulated order: RadauFirst[n] holds an entry for every n up to it, and one more
    that ends its last order's nodes."""
    return len(tables()["RadauFirst"]) - 2


# --- double-double, as double_double.hpp ---------------------------------------------------


def two_sum(a, b):
    s = a + b
    b_virtual = s - a
    a_virtual = s - b_virtual
    return s, (a - a_virtual) + (b - b_virtual)


def fast_two_sum(a, b):
    s = a + b
    return s, b - (s - a)


def split(a):
    c = 134217729.0 * a
    hi = c - (c - a)
    return hi, a - hi


def two_product(a, b):
    p = a * b
    ah, al = split(a)
    bh, bl = split(b)
    return p, ((ah * bh - p) + ah * bl + al * bh) + al * bl


def add(a, b):
    s = two_sum(a[0], b[0])
    return fast_two_sum(s[0], s[1] + (a[1] + b[1]))


def add_double(a, b):
    s = two_sum(a[0], b)
    return fast_two_sum(s[0], s[1] + a[1])


def multiply(a, b):
    p = two_product(a[0], b[0])
    return fast_two_sum(p[0], p[1] + (a[0] * b[1] + a[1] * b[0]))


def multiply_double(a, b):
    p = two_product(a[0], b)
    return fast_two_sum(p[0], p[1] + a[1] * b)


def reciprocal(a):
    q = 1.0 / a
    p = two_product(q, a)
    return q, ((1.0 - p[0]) - p[1]) / a


def divide(a, b):
    q = a[0] / b[0]
    p = two_product(q, b[0])
    remainder = ((a[0] - p[0]) - p[1]) + (a[1] - q * b[1])
    return q + remainder / b[0]


def horner(coefficients, x):
    value = coefficients[0]
    for c in coefficients[1:]:
        value = value * x + c
    return value


def negated(a):
    return -a[0], -a[1]


# --- sin and cos, as sincos.hpp ------------------------------------------------------------


def sin_cos(alpha):
    T = tables()
    steps = (alpha[0] * 40.74366543152521 + 6755399441055744.0) - 6755399441055744.0
    N = int(steps)
    A, B, C = T["PiOver128Parts"]
    head = alpha[0] - steps * A
    r0 = two_sum(head, -(steps * B))
    r = two_sum(r0[0], (r0[1] - steps * C) + alpha[1])
    z = r[0] * r[0]
    sin_tail = horner(T["SinTaylor"], z)
    cos_tail = horner(T["CosTaylor"], z)
    sin_r = fast_two_sum(r[0], r[1] + r[0] * (sin_tail * z))
    cos_r = fast_two_sum(1.0, cos_tail * z)
    S = (T["SinHi"][N], T["SinLo"][N])
    Cn = (T["CosHi"][N], T["CosLo"][N])
    sin_alpha = add(multiply(S, cos_r), multiply(Cn, sin_r))
    cos_alpha = add(multiply(Cn, cos_r), multiply(negated(S), sin_r))
    return sin_alpha, cos_alpha


# --- Bessel data ---------------------------------------------------------------------------


def pi_dd():
    return tuple(tables()["PiDD"])


def bessel_data(a, i):
    """(j_{a,i}, the weights' Bessel square) in double-double: tables for small i, series beyond."""
    T = tables()
    zeros, squares = T[f"BesselZeros{a}"], T[f"BesselSquares{a}"]
    b = i + (a / 2 - 0.25)
    j = (zeros[i - 1], T[f"BesselZerosLo{a}"][i - 1]) if i <= len(zeros) else _series_zero(b, f"BesselZeroSeries{a}")
    c = (
        (squares[i - 1], T[f"BesselSquaresLo{a}"][i - 1])
        if i <= len(squares)
        else _series_square(b, f"BesselSquareSeries{a}")
    )
    return j, c


def _series_zero(b, name):
    # b = i + a/2 - 1/4 is exact; z = pi b in double-double, plus the series in r^2, r = 1/z.
    z = multiply_double(pi_dd(), b)
    r = 1.0 / z[0]
    return add_double(z, horner(tables()[name], r * r) * r)


def _series_square(b, name):
    s = reciprocal(b)
    s2 = s[0] * s[0]
    two_over_pi_squared = tuple(tables()["TwoOverPiSquaredDD"])
    return add_double(multiply(two_over_pi_squared, s), (horner(tables()[name], s2) * (s2 * s2)) * s[0])


# --- the expansion, as faithful_expansion.hpp ----------------------------------------------


def expansion(v, two_v, j, c, prefix):
    """(phi as double-double, x = cos phi, weight) from the side's fitted polynomials."""
    T = tables()
    P = [T[f"{prefix}AngleP{m}"] for m in range(1, 5)]
    Q = [T[f"{prefix}WeightQ{m}"] for m in range(1, 5)]
    v_squared = v[0] * v[0]
    alpha = multiply(j, v)
    sc_sin, sc_cos = sin_cos(alpha)
    d = alpha[0] * alpha[0]
    u = v_squared * (j[0] / sc_sin[0])
    h = u * u
    E = horner(P[0], d) + h * (horner(P[1], d) + h * (horner(P[2], d) + h * horner(P[3], d)))
    eps = (E * (u * alpha[0])) * v[0]
    theta = add_double(alpha, eps)
    sin_eps = two_product(sc_sin[0], eps)
    higher = (eps * eps) * ((sc_sin[0] * eps) / 6.0 - 0.5 * sc_cos[0])
    head = two_sum(sc_cos[0], -sin_eps[0])
    x = head[0] + (head[1] + ((sc_cos[1] - (sin_eps[1] + sc_sin[1] * eps)) + higher))
    F = horner(Q[0], d) + h * (horner(Q[1], d) + h * (horner(Q[2], d) + h * horner(Q[3], d)))
    correction = fast_two_sum(1.0, h * F)
    weight = divide(multiply(two_v, sc_sin), multiply(multiply(c, j), correction))
    return theta, x, weight


def mirrored(theta):
    """pi - theta, rounded once."""
    return add(pi_dd(), negated(theta))[0]


def end_weight(family, n):
    """2 / (n (n - 1)) or 2 / n^2: the exact product as a double-double, one quotient."""
    product = two_product(float(n), float(n - 1) if family == lr.LOBATTO else float(n))
    return divide((2.0, 0.0), product)


def node(family, n, k):
    """(theta, w, x) of node k of order n, Radau with -1 fixed."""
    pi = pi_dd()
    if family == lr.LOBATTO and k in (1, n):
        return (0.0, end_weight(family, n), 1.0) if k == 1 else (pi[0], end_weight(family, n), -1.0)
    if family == lr.RADAU and k == n:
        return pi[0], end_weight(family, n), -1.0
    if n <= largest_tabulated():
        return _tabulated(family, n, k)
    end, i = lr.side_of(family, n, k)
    side = lr.SIDES[(family, end if family == lr.RADAU else 1)]
    prefix = "Lobatto" if family == lr.LOBATTO else ("RadauPlus" if end == 1 else "RadauMinus")
    rho = float(n) - 0.5 if family == lr.LOBATTO else float(n)
    v = reciprocal(rho)
    two_v = (2.0 * v[0], 2.0 * v[1])
    j, c = bessel_data(side.a, i)
    phi, x, w = expansion(v, two_v, j, c, prefix)
    if family == lr.LOBATTO and n % 2 and 2 * k - 1 == n:
        return HALF_PI, w, 0.0
    if end == 1:
        return phi[0], w, x
    return mirrored(phi), w, -x


def _tabulated(family, n, k):
    T = tables()
    if family == lr.LOBATTO:
        if n % 2 and 2 * k - 1 == n:
            return HALF_PI, T["LobattoMiddleW"][n], 0.0
        first = T["LobattoFirst"][n]
        if 2 * k <= n:
            e = first + k - 2
            return T["LobattoTheta"][e], T["LobattoW"][e], T["LobattoX"][e]
        e = first + (n + 1 - k) - 2
        return mirrored((T["LobattoTheta"][e], T["LobattoThetaLo"][e])), T["LobattoW"][e], -T["LobattoX"][e]
    e = T["RadauFirst"][n] + k - 1
    return T["RadauTheta"][e], T["RadauW"][e], T["RadauX"][e]


def mirrored_radau_angle(n, k):
    """The angle of the mirror rule (+1 fixed) at its node n + 1 - k: pi - theta_k, rounded once
    from the same double-double the node's own angle comes from."""
    T = tables()
    if k == n:
        return 0.0
    if n <= largest_tabulated():
        e = T["RadauFirst"][n] + k - 1
        return mirrored((T["RadauTheta"][e], T["RadauThetaLo"][e]))
    end, i = lr.side_of(lr.RADAU, n, k)
    side = lr.SIDES[(lr.RADAU, end)]
    v = reciprocal(float(n))
    j, c = bessel_data(side.a, i)
    phi, _, _ = expansion(v, (2.0 * v[0], 2.0 * v[1]), j, c, "RadauPlus" if end == 1 else "RadauMinus")
    return mirrored(phi) if end == 1 else phi[0]
