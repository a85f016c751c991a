"""_kavlor in a process that can start no thread (a pids cgroup with pids.max = 1): its
OpenMP loops run on the calling thread, with the same bits, instead of the runtime ending
the process."""

import numpy as np

import _kavlor


def test_rules_without_threads(same_bits_without_threads):
    same_bits_without_threads(
        "from _kavlor import roots_legendre, roots_legendre_brute",
        "[roots_legendre(10**6), roots_legendre(4097), roots_legendre_brute(3001)]",
    )
    assert isinstance(_kavlor.roots_legendre(3)[0], np.ndarray)
