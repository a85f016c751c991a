"""A child made by fork() after a parallel rule computes its rules, with the same bits, in both
binding modules.

GNU libgomp keeps its thread pool in memory that a forked child inherits, but not
its threads, so a child's first parallel region would wait for them forever.
"""

# Large enough for parallel regions: whole rules, tabulated and not, slices, the Newton rule.
CALLS = {
    "_kavlor": """
from _kavlor import roots_legendre, roots_legendre_brute

CALLS = [
    lambda: roots_legendre(100_001),
    lambda: roots_legendre(12_345),
    lambda: roots_legendre(100),
    lambda: roots_legendre_brute(1001),
]
""",
    "kavlor": """
import kavlor
import kavlor.classic

CALLS = [
    lambda: kavlor.gauss_legendre(100_001),
    lambda: kavlor.gauss_legendre(12_345, 0.0, 3.0, angles=True),
    lambda: kavlor.gauss_legendre(100),
    lambda: kavlor.classic.roots_legendre_slice(4294967295, 2147400000, 2147500000, angles=True),
    lambda: kavlor.classic.roots_legendre_slice(10**6, 5, 30_007),
    lambda: kavlor.gauss_lobatto(100_001),
    lambda: kavlor.gauss_radau_slice(4294967295, 0, 100_000, end="b"),
]
""",
}


def test_forked_pool_after_parallel_rules_gives_the_same_bits(binding, forked_pool_matches):
    assert forked_pool_matches(CALLS[binding]) == "True\n"
