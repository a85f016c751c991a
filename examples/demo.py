"""A short tour of _kavlor: single pairs, a huge order, and a whole rule at work."""

import math
import time

import numpy as np

import _kavlor
from _kavlor import GLPair, QuadPair, roots_legendre

print(_kavlor.__doc__)

print("\nThe 5-point rule, pair by pair (node k = 1 is nearest x = +1):")
for k in range(1, 6):
    pair = GLPair(5, k)
    print(f"  k={k}  theta={pair.theta:.17g}  x={pair.x():+.17f}  w={pair.weight:.17g}")

n = 4294967295
pair = GLPair(n, 2147483648)
print(f"\nThe middle node of the largest order, n = {n}, in constant time:")
print(f"  {pair!r}  theta={pair.theta!r}  weight={pair.weight!r}")
pair = GLPair(n, 1)
print(f"  its first node: theta={pair.theta!r}  weight={pair.weight!r}")

print("\nA QuadPair of your own:", QuadPair(theta=0.5, weight=0.25), "x =", QuadPair(0.5, 0.25).x())

n = 1_000_000
start = time.perf_counter()
x, w = roots_legendre(n)
built = time.perf_counter() - start
integral = math.fsum(w * np.exp(x) * np.cos(5 * x))
# The integral of e^x cos(5x) over [-1, 1], from the antiderivative e^x (cos 5x + 5 sin 5x) / 26.
exact = (math.e * (math.cos(5) + 5 * math.sin(5)) - (math.cos(5) - 5 * math.sin(5)) / math.e) / 26
print(f"\nA rule of {n:,} nodes in {built * 1e3:.1f} ms; its arrays share one capsule: {x.base is w.base}")
print(f"  integral of e^x cos(5x) over [-1, 1] = {integral!r}")
print(f"  exact                                = {exact!r}   error {integral - exact:+.2e}")
