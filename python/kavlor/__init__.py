"""Kavlor: Gauss–Legendre quadrature for every order up to 4294967295.

Single pairs in constant time, whole rules in parallel, rules on any interval,
integration in bounded memory, and rules in chunks on Dask (kavlor.dask).
"""

from kavlor._native import GLPair, QuadPair, roots_legendre, roots_legendre_brute, roots_legendre_slice
from kavlor._quadrature import LARGEST_ORDER, gauss_legendre, integrate

__all__ = [
    "LARGEST_ORDER",
    "GLPair",
    "QuadPair",
    "gauss_legendre",
    "integrate",
    "roots_legendre",
    "roots_legendre_brute",
    "roots_legendre_slice",
]
