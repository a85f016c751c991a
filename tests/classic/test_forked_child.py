"""A child made by fork() after a parallel rule computes its rules, with the same bits.

GNU libgomp keeps its thread pool in memory that a forked child inherits, but not
its threads, so a child's first parallel region would wait for them forever.
"""

# Large enough for parallel regions: a whole rule, a tabulated one, the Newton rule.
CALLS = """
from _kavlor import roots_legendre, roots_legendre_brute

CALLS = [
    lambda: roots_legendre(100_001),
    lambda: roots_legendre(12_345),
    lambda: roots_legendre(100),
    lambda: roots_legendre_brute(1001),
]
"""


def test_forked_pool_after_parallel_rules_gives_the_same_bits(forked_pool_matches):
    assert forked_pool_matches(CALLS) == "True\n"
