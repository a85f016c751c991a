"""A child made by fork() after a parallel rule computes its rules, with the same bits.

GNU libgomp keeps its thread pool in memory that a forked child inherits, but not
its threads, so a child's first parallel region would wait for them forever.
"""

import subprocess
import sys
import textwrap

# In a fresh interpreter: parallel rules first, then a fork-started pool that
# computes the same rules in its workers. A hung worker fails the wait, and the
# pool is terminated rather than left behind.
SCRIPT = """
import hashlib
import multiprocessing

import kavlor

# Large enough for parallel regions, whole rules and slices, tabulated and not.
CALLS = [
    lambda: kavlor.gauss_legendre(100_001),
    lambda: kavlor.gauss_legendre(12_345, 0.0, 3.0, angles=True),
    lambda: kavlor.gauss_legendre(100),
    lambda: kavlor.roots_legendre_slice(4294967295, 2147400000, 2147500000, angles=True),
    lambda: kavlor.roots_legendre_slice(10**6, 5, 30_007),
]


def digest(index):
    return hashlib.sha256(b"".join(a.tobytes() for a in CALLS[index]())).hexdigest()


if __name__ == "__main__":
    parent = [digest(i) for i in range(len(CALLS))]
    pool = multiprocessing.get_context("fork").Pool(2)
    try:
        children = pool.map_async(digest, range(len(CALLS))).get(timeout=60)
    except multiprocessing.TimeoutError:
        children = "the forked workers hung"
    finally:
        pool.terminate()
    print(children == parent or (parent, children))
"""


def test_forked_pool_after_parallel_rules_gives_the_same_bits(tmp_path):
    script = tmp_path / "fork_after_rules.py"
    script.write_text(textwrap.dedent(SCRIPT))
    result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "True\n"
