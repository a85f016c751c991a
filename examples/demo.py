"""A short tour of _kavlor and kavlor: single pairs, a huge order, whole rules and integrals."""

import cmath
import math
import time

import numpy as np

import _kavlor
import kavlor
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

n = 4294967294
_, _, theta = kavlor.roots_legendre_slice(n, n - 14, n, angles=True)
print(f"\nThe 14 nodes nearest x = 1 of the rule of {n:,} nodes: all x round to 1.0, the angles do not:")
print("  x     =", sorted(set(np.cos(theta).tolist())))
print("  theta =", theta[:3].tolist(), "...", theta[-1:].tolist())

start = time.perf_counter()
value = kavlor.integrate(lambda x: np.cos(1e3 * x), -1.0, 1.0, 10**7, chunk=1 << 20)
print(f"\nkavlor.integrate of cos(1000 x) over [-1, 1] with 10^7 nodes in chunks: {value!r}")
print(f"  exact 2 sin(1000)/1000 = {2 * math.sin(1000) / 1000!r}   ({time.perf_counter() - start:.2f} s)")

value = kavlor.integrate(lambda x: np.exp(1j * x), 0.0, 1.0, 1000)
print(f"\nA complex integrand: the integral of e^(ix) over [0, 1] = {value!r}")
print(f"  exact (e^i - 1) / i                         = {(cmath.exp(1j) - 1) / 1j!r}")

print("\nThe package's rules come from the faithful evaluation: x, w and theta within a little over")
print("half an ulp, mirrored nodes exactly -x, the middle node exactly 0. The 5-point rule again:")
x, w = kavlor.gauss_legendre(5)
print("  x =", x.tolist())
print("  w =", w.tolist())
print("  exact sum of w x:", math.fsum(w * x))
n = 10**6 + 1
x, w = kavlor.gauss_legendre(n)
print(f"  the rule of {n:,} nodes: middle x = {float(x[n // 2])!r}, x[::-1] == -x: {bool(np.all(x[::-1] == -x))}")
