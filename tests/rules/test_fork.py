"""A child made by fork() after a parallel rule computes its rules, with the same bits.

GNU libgomp keeps its thread pool in memory that a forked child inherits, but not
its threads, so a child's first parallel region would wait for them forever.
"""

# Large enough for parallel regions, whole rules and slices, tabulated and not.
CALLS = """
import kavlor
import kavlor.classic

CALLS = [
    lambda: kavlor.gauss_legendre(100_001),
    lambda: kavlor.gauss_legendre(12_345, 0.0, 3.0, angles=True),
    lambda: kavlor.gauss_legendre(100),
    lambda: kavlor.classic.roots_legendre_slice(4294967295, 2147400000, 2147500000, angles=True),
    lambda: kavlor.classic.roots_legendre_slice(10**6, 5, 30_007),
]
"""


def test_forked_pool_after_parallel_rules_gives_the_same_bits(forked_pool_matches):
    assert forked_pool_matches(CALLS) == "True\n"
