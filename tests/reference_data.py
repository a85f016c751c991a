"""Gauss–Legendre nodes to 40 digits, read from tests/data/gauss_legendre_reference.csv.xz
(written by tools/gen_reference.py), split into doubles to measure errors in ulps against them
(tools/precise.py's ulps_of_split).

Each row is node k <= (n + 1) / 2 of the n-point rule, numbered by increasing angle: its angle
theta, weight w and node x = cos(theta). Node n + 1 - k is the mirror image: angle pi - theta,
node -x, the same weight. The quantities are named "theta", "pi_minus_theta", "w" and "x".

    data = reference_data.load()
    rows = data.rows(1000)                          # indices of the rows of order 1000
    hi, lo = data.hi_lo("w")                        # the double nearest each weight, and the rest
    errors = precise.ulps_of_split(got_w, hi[rows], lo[rows])

The Gauss-Hermite and generalised Gauss-Laguerre files (tools/gen_hermite_laguerre_reference.py)
number the nodes by increasing x, k = 1 the smallest, with the weight w, the scaled weight
w / W(x) and ln w: "x", "w", "w_scaled" and "log_w". Hermite's hold only the nodes x >= 0
(k > n / 2; node n + 1 - k is -x with the same weights), Laguerre's every rule's alpha, exactly.

    laguerre = reference_data.load(reference_data.LAGUERRE_FILE)
    rows = laguerre.rows(1000, alpha=Fraction(1, 2))
"""

from __future__ import annotations

import functools
import lzma
from dataclasses import dataclass
from fractions import Fraction
from pathlib import Path

import numpy as np
from mpmath import mp, mpf

from tools import precise

DATA_FILE = Path(__file__).resolve().parent / "data" / "gauss_legendre_reference.csv.xz"
# The same form for the rules with fixed ends (tools/gen_lobatto_radau_reference.py): Gauss-Lobatto
# nodes k <= (n + 1) / 2 with its end node 1 (theta = 0, x = 1), and every node of Gauss-Radau with
# x = -1 fixed (node n: theta = pi, x = -1), where pi_minus_theta is the angle of the mirror rule.
LOBATTO_FILE = DATA_FILE.with_name("gauss_lobatto_reference.csv.xz")
RADAU_FILE = DATA_FILE.with_name("gauss_radau_reference.csv.xz")
HERMITE_FILE = DATA_FILE.with_name("gauss_hermite_reference.csv.xz")
LAGUERRE_FILE = DATA_FILE.with_name("gauss_laguerre_reference.csv.xz")
# Orders 10^5 to 2^32 - 1 from the expansions (tools/gen_laguerre_large_reference.py).
LAGUERRE_LARGE_FILE = DATA_FILE.with_name("gauss_laguerre_large_reference.csv.xz")
QUANTITIES = ("theta", "pi_minus_theta", "w", "x")
COLUMNS = ("n", "k", "theta", "w", "x")
HERMITE_COLUMNS = ("n", "k", "x", "w", "w_scaled", "log_w")
LAGUERRE_COLUMNS = ("n", "k", "alpha", "x", "w", "w_scaled", "log_w")
# The columns of each file by its name; every other file has COLUMNS.
COLUMNS_OF = {
    HERMITE_FILE.name: HERMITE_COLUMNS,
    LAGUERRE_FILE.name: LAGUERRE_COLUMNS,
    LAGUERRE_LARGE_FILE.name: LAGUERRE_COLUMNS,
}
# Enough binary digits to hold the stored 40 decimal ones, and pi - theta beside them.
PRECISION_BITS = 200


@dataclass(frozen=True, eq=False)
class ReferenceData:
    header: str  # the file's first line: generator, "do not edit", precision
    n: np.ndarray  # uint64, ascending, then k ascending
    k: np.ndarray  # uint64
    text: dict  # each column but n, k and alpha ("theta", "w", "x", ...) -> tuple of the stored decimal strings
    alpha: np.ndarray | None = None  # Laguerre's: Fraction objects

    def rows(self, n, alpha=None):
        """Indices of the rows of order n, and of Laguerre's alpha if given, by increasing k."""
        match = self.n == n
        if alpha is not None:
            match &= _alpha_rows(self, Fraction(alpha))
        return np.flatnonzero(match)

    def mpf(self, quantity, rows=None):
        """The quantity at the given row indices (all rows if None), as mpf of PRECISION_BITS bits."""
        source = "theta" if quantity == "pi_minus_theta" else quantity
        strings = self.text[source] if rows is None else [self.text[source][i] for i in rows]
        with mp.workprec(PRECISION_BITS):
            values = [mpf(s) for s in strings]
            if quantity == "pi_minus_theta":
                values = [mp.pi - v for v in values]
        return values

    def hi_lo(self, quantity):
        """(hi, lo) float64 arrays over all rows: hi the double nearest the value, lo the double
        nearest value - hi."""
        return _hi_lo(self, quantity)


@functools.cache
def _alpha_rows(data, alpha):
    """Where data.alpha is alpha, a boolean array: Fractions compare slowly, once per alpha."""
    return data.alpha == alpha


@functools.cache
def _hi_lo(data, quantity):
    hi, lo = np.empty(len(data.n)), np.empty(len(data.n))
    with mp.workprec(PRECISION_BITS):
        for i, value in enumerate(data.mpf(quantity)):
            hi[i], lo[i] = precise.split(value)
    hi.flags.writeable = lo.flags.writeable = False
    return hi, lo


@functools.cache
def load(path=DATA_FILE):
    """The whole file, parsed once per process."""
    expected = COLUMNS_OF.get(Path(path).name, COLUMNS)
    with lzma.open(path, "rt") as lines:
        header = next(lines).rstrip("\n")
        columns = next(lines).rstrip("\n").split(",")
        if tuple(columns) != expected:
            raise ValueError(f"{path}: columns {columns}, expected {list(expected)}")
        fields = [line.rstrip("\n").split(",") for line in lines]
    if any(len(row) != len(expected) for row in fields):
        raise ValueError(f"{path}: a row without {len(expected)} fields")
    values = dict(zip(expected, zip(*fields)))
    n, k, alpha = values.pop("n"), values.pop("k"), values.pop("alpha", None)
    return ReferenceData(
        header=header,
        n=np.array([int(v) for v in n], dtype=np.uint64),
        k=np.array([int(v) for v in k], dtype=np.uint64),
        text=values,
        alpha=None if alpha is None else np.array([Fraction(v) for v in alpha], dtype=object),
    )


def sample_rows(data, rng, whole_ranges, large_orders, large_count, from_end, between):
    """A few dozen row indices: for each (low, high, count) of whole_ranges, count at random among
    the rows of orders low..high; then, for large_count of the large_orders, the rows from_end
    in from each end of the order's stored rows and one at random in rows[between]."""
    picked = []
    for low, high, count in whole_ranges:
        candidates = np.flatnonzero((data.n >= low) & (data.n <= high))
        picked += rng.sample(candidates.tolist(), count)
    for n in rng.sample(large_orders, large_count):
        rows = data.rows(n).tolist()
        picked += [rows[from_end], rows[-1 - from_end], rng.choice(rows[between])]
    return sorted(picked)


def assert_computed_again(data, rows, reference_node, digits, context=()):
    """theta, w and x of each row are reference_node(n, k) rounded to `digits` significant digits;
    context leads each failure's message (the seed of the sample, the family)."""
    for i in rows:
        n, k = int(data.n[i]), int(data.k[i])
        again = reference_node(n, k)
        stored = [data.mpf(name, [i])[0] for name in ("theta", "w", "x")]
        for name, a, s in zip(("theta", "w", "x"), again, stored):
            assert abs(s - a) <= mpf(10) ** (1 - digits) * abs(a), (*context, n, k, name, s, a)
