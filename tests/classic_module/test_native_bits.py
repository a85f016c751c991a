"""kavlor.classic against _kavlor: the same bits for every function, whatever the blocks
that kavlor._native splits long computations into."""

import numpy as np
import pytest

import _kavlor
from kavlor import classic


def same_bits(got: np.ndarray, want: np.ndarray) -> bool:
    return got.shape == want.shape and np.array_equal(got.view(np.int64), want.view(np.int64))


@pytest.mark.parametrize("n", [1, 2, 3, 99, 100, 101, 1000, 1023, 1024, 12345, (1 << 18) + 3, 1_000_001])
def test_roots_legendre(n):
    got, want = classic.roots_legendre(n), _kavlor.roots_legendre(n)
    assert same_bits(got[0], want[0]) and same_bits(got[1], want[1])


@pytest.mark.parametrize("n", [1, 2, 3, 63, 64, 100, 101, 1000, 6001, 9000])
def test_roots_legendre_brute(n):
    got, want = classic.roots_legendre_brute(n), _kavlor.roots_legendre_brute(n)
    assert same_bits(got[0], want[0]) and same_bits(got[1], want[1])


@pytest.mark.parametrize("n", [1, 2, 7, 100, 101, 1000, 4294967295])
def test_glpair(n):
    for k in sorted(k for k in {1, 2, 20, 21, 22, n // 2, (n + 1) // 2, n - 1, n} if 1 <= k <= n):
        got, want = classic.GLPair(n, k), _kavlor.GLPair(n, k)
        assert (got.theta, got.weight, got.x()) == (want.theta, want.weight, want.x()), (n, k)
