"""The four-term expansions of the faithful evaluation and their fit, for the generators of the
Gauss-Legendre (tools/gen_faithful_tables.py) and the Gauss-Lobatto and Gauss-Radau
(tools/gen_lobatto_radau_tables.py) tables.

With v = 1/rho, j the Bessel zero of a node's number from its end, t = j v, sigma = sin t,
u = v^2 j / sigma, h = u^2, d = t^2 and c the Bessel square, the node's angle from its end and its
weight are

    angle  = t + v u t (P1(d) + h P2(d) + h^2 P3(d) + h^3 P4(d)),
    weight = 2 v sigma / (c j (1 + h (Q1(d) + h Q2(d) + h^2 Q3(d) + h^3 Q4(d)))),

an expansion in powers of v^2 at fixed t. The polynomials are fitted together by weighted least
squares (QR at the working precision) to exact nodes, each residual weighted by its effect on the
result in units of 2^-53.
"""

from __future__ import annotations

import sys

import mpmath
from mpmath import mp, mpf

from tools.precise import nearest


def _fit(rows, degrees):
    """Weighted least squares for y = sum_m h^m P_m(d); rows are (d, h, y, weight)."""
    columns = [(m, i) for m, degree in enumerate(degrees) for i in range(degree + 1)]
    A = mp.matrix(len(rows), len(columns))
    b = mp.matrix(len(rows), 1)
    # Columns scaled to unit size, so that QR sees no spread of magnitudes.
    scales = []
    for c, (m, i) in enumerate(columns):
        values = [weight * h**m * d**i for d, h, _, weight in rows]
        scale = max(abs(value) for value in values)
        scales.append(scale)
        for r, value in enumerate(values):
            A[r, c] = value / scale
    for r, (_, _, y, weight) in enumerate(rows):
        b[r] = weight * y
    solution, _ = mp.qr_solve(A, b)
    coefficients = [solution[c] / scales[c] for c in range(len(columns))]
    polynomials, start = [], 0
    for degree in degrees:
        # Highest power first, as Horner reads them.
        polynomials.append([nearest(c) for c in reversed(coefficients[start : start + degree + 1])])
        start += degree + 1
    return polynomials


def horner(coefficients, x):
    """The polynomial with the given coefficients, highest power first, at x, in mpf."""
    value = mpf(coefficients[0])
    for c in coefficients[1:]:
        value = value * x + c
    return value


def series(polynomials, d, h):
    """P1(d) + h P2(d) + h^2 P3(d) + ... for polynomials = [P1, P2, ...]."""
    value = mpf(0)
    for polynomial in reversed(polynomials):
        value = value * h + horner(polynomial, d)
    return value


def residual_rows(v, j, c, t, angle, weight, smaller):
    """The rows (d, h, y, weight) that one exact node gives the angle fit and the weight fit:
    v = 1/rho, j the Bessel zero and c the Bessel square of the node's number, t = j v; angle and
    weight the exact node's, the angle from its end; smaller the size the angle's error is
    relative to (the angle, or |x| in the angle's units). Each residual is weighted by its effect
    on the result in units of 2^-53."""
    unit = mpf(2) ** -53
    sigma = mp.sin(t)
    u = v * v * j / sigma
    h, d = u * u, t * t
    scale = v * u * t
    return (
        (d, h, (angle - t) / scale, scale / smaller / unit),
        (d, h, (2 * v * sigma / (c * j * weight) - 1) / h, h / unit),
    )


def fit_angle_and_weight(rows, angle_degrees, weight_degrees, report=False, label=""):
    """The angle polynomials P1..P4 and weight polynomials Q1..Q4, as doubles, fitted to rows, a
    list of residual_rows; with report, the worst weighted residuals are printed."""
    angle_rows, weight_rows = [r[0] for r in rows], [r[1] for r in rows]
    angle = _fit(angle_rows, angle_degrees)
    weight = _fit(weight_rows, weight_degrees)
    if report:
        for name, rows, polynomials in (("angle", angle_rows, angle), ("weight", weight_rows, weight)):
            worst = max(abs(series(polynomials, d, h) - y) * w for d, h, y, w in rows)
            print(f"{label}{name}: worst residual {mpmath.nstr(worst, 3)} units of 2^-53", file=sys.stderr)
    return angle, weight
