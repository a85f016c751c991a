"""The classic evaluation, bit for bit that of the module ``_kavlor``, on every supported CPython.

Correctly rounded tables for orders up to 100, and above them the asymptotic expansion
evaluated in double arithmetic with libm's sin and cos: theta and the weight within a few
ulps, and x = cos(theta), whose error in ulps grows like n near the middle of a rule. Use
it to reproduce results made with ``_kavlor``; for new work the faithful functions of
``kavlor`` are more accurate and as fast.
"""

from kavlor._native import GLPair, QuadPair, roots_legendre, roots_legendre_brute, roots_legendre_slice

__all__ = ["GLPair", "QuadPair", "roots_legendre", "roots_legendre_brute", "roots_legendre_slice"]
