"""Rules in a process that can start no thread (a pids cgroup with pids.max = 1), in both binding
modules: their OpenMP loops run on the calling thread, with the same bits, instead of the
runtime ending the process."""

import importlib

import numpy as np

# Each module's rules, whole and tabulated, Newton's and, in kavlor, every family and integrate.
RULES = {
    "_kavlor": (
        "from _kavlor import roots_legendre, roots_legendre_brute",
        "[roots_legendre(10**6), roots_legendre(4097), roots_legendre_brute(3001)]",
    ),
    "kavlor": (
        "import kavlor\nimport kavlor.classic",
        "[kavlor.gauss_legendre(10**6), kavlor.gauss_legendre(2001), kavlor.classic.roots_legendre(10**6),"
        " kavlor.classic.roots_legendre_brute(3001), (kavlor.integrate(lambda x: x * x, 0.0, 1.0, 10**6),),"
        " kavlor.gauss_lobatto(10**6), kavlor.gauss_radau(10**6, end='b')]",
    ),
}


def test_rules_without_threads(binding, same_bits_without_threads):
    same_bits_without_threads(*RULES[binding])
    assert isinstance(importlib.import_module(binding).roots_legendre(3)[0], np.ndarray)
