"""Kavlor: Gauss–Legendre quadrature for every order up to 4294967295.

Single pairs in constant time, whole rules in parallel, rules on any interval,
integration in bounded memory, and rules in chunks on Dask (kavlor.dask).

Two evaluations: the classic one (GLPair, roots_legendre, roots_legendre_slice,
roots_legendre_brute, bit for bit those of _kavlor; x = cos theta) and the faithful
one (gauss_legendre_slice, and through it gauss_legendre, integrate, kavlor.dask
and the command line: x, w and theta each within a little over half an ulp,
exactly symmetric, the same bits on every machine).
"""

from kavlor._native import (
    GLPair,
    QuadPair,
    gauss_legendre_slice,
    roots_legendre,
    roots_legendre_brute,
    roots_legendre_slice,
)
from kavlor._quadrature import LARGEST_ORDER, gauss_legendre, integrate

__all__ = [
    "LARGEST_ORDER",
    "GLPair",
    "QuadPair",
    "gauss_legendre",
    "gauss_legendre_slice",
    "integrate",
    "roots_legendre",
    "roots_legendre_brute",
    "roots_legendre_slice",
]
