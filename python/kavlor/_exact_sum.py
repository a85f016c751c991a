"""ExactSum: a sum of doubles rounded once, whatever the parts it was summed in."""

from __future__ import annotations

import math
from collections.abc import Iterable

import numpy as np

from kavlor._arguments import FloatArray

# Every finite double is a whole number of units of 2**-1074, the least subnormal.
UNIT_EXPONENT = 1074


class ExactSum:
    """A sum of doubles rounded once, at the end, as IEEE arithmetic defines the sum: nan
    when a term is nan or the terms hold both inf and -inf; else inf or -inf when a term
    is one; else the exact sum of the terms rounded to the nearest double, which is what
    math.fsum gives, and inf or -inf beyond the largest double, where fsum raises.

    The finite terms are carried in a Python int of units of 2**-1074, which no sum of
    doubles can overflow, so that sums of parts of the terms merge into the sum of all
    of them whatever the parts: a chunk whose pairwise sum overflowed, or the runs of
    chunks that Dask workers sum, give the same result as one sum of every term."""

    def __init__(self, terms: Iterable[float] = ()) -> None:
        self.units = 0
        self.nan = self.inf = self.minus_inf = False
        # The sum when the exact sum is zero: -0.0 when every term is -0.0, as in IEEE
        # addition; None before any term.
        self.zero: float | None = None
        for term in terms:
            self.add(term)

    def add(self, term: float) -> None:
        if math.isfinite(term):
            numerator, denominator = term.as_integer_ratio()  # denominator: a power of two up to 2**1074
            self.units += numerator << (UNIT_EXPONENT + 1 - denominator.bit_length())
            self.see_zero(math.copysign(0.0, term) if term == 0.0 else 0.0)
        elif math.isnan(term):
            self.nan = True
        elif term > 0:
            self.inf = True
        else:
            self.minus_inf = True

    def see_zero(self, zero: float) -> None:
        self.zero = zero if self.zero is None else self.zero + zero

    def add_array(self, terms: FloatArray) -> None:
        """Adds every element of a float64 array exactly, in time linear in its length but
        some hundred times that of np.sum: for a chunk whose pairwise sum is not finite."""
        finite = np.isfinite(terms)
        if not finite.all():
            self.nan |= bool(np.isnan(terms).any())
            self.inf |= bool(np.isposinf(terms).any())
            self.minus_inf |= bool(np.isneginf(terms).any())
            terms = terms[finite]
        if terms.size == 0:
            return
        # term = m 2**e with 1/2 <= |m| < 1, so M = m 2**53 is an integer and the term is
        # M units shifted left by e + 1021 (right, with only zeros lost, for subnormals).
        mantissas, exponents = np.frexp(terms)
        integers = np.ldexp(mantissas, 53).astype(np.int64)
        order = np.argsort(exponents, kind="stable")
        exponents, integers = exponents[order], integers[order]
        starts = np.flatnonzero(np.diff(exponents, prepend=exponents[0] - 1))
        # The int64 sums of each exponent's integers, split in high and low parts of
        # below 2**27 each, cannot overflow for fewer than 2**36 terms.
        high = np.add.reduceat(integers >> 27, starts)
        low = np.add.reduceat(integers & ((1 << 27) - 1), starts)
        for exponent, h, lo in zip(exponents[starts].tolist(), high.tolist(), low.tolist()):
            shift = exponent + UNIT_EXPONENT - 53
            total = (h << 27) + lo
            self.units += total << shift if shift >= 0 else total >> -shift
        self.see_zero(-0.0 if bool(np.all(np.signbit(terms) & (terms == 0))) else 0.0)

    def merge(self, other: ExactSum) -> None:
        """Adds the terms that `other` has summed."""
        self.units += other.units
        self.nan |= other.nan
        self.inf |= other.inf
        self.minus_inf |= other.minus_inf
        if other.zero is not None:
            self.see_zero(other.zero)

    def __float__(self) -> float:
        if self.nan or (self.inf and self.minus_inf):
            return math.nan
        if self.inf or self.minus_inf:
            return math.inf if self.inf else -math.inf
        if self.units == 0:
            return 0.0 if self.zero is None else self.zero
        try:
            # The quotient of two ints is correctly rounded, and raises where it rounds to inf.
            return self.units / (1 << UNIT_EXPONENT)
        except OverflowError:
            return math.inf if self.units > 0 else -math.inf
