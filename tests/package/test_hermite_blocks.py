"""The Gauss-Hermite rule's ways to the same bits: whole rules and slices compute the elements at
or above the middle, in SIMD blocks, and mirror the others; a single node is computed alone, on
the scalar path. Element for element, bit for bit, they must agree: at the orders where the
blocks meet the middle node, the tabulated Airy zeros, a short last block and a change in the
number of corrections, and at an order whose slices the package fills in several calls."""

import numpy as np
import pytest

import kavlor

FIELDS = {"plain": "w", "scaled": "w_scaled", "log": "log_w"}


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.int64)


@pytest.mark.parametrize("n", [50, 51, 63, 64, 65, 82, 83, 96, 97, 132, 133, 420, 421, 3809, 3810, 4001])
@pytest.mark.parametrize("probabilists", [False, True])
def test_whole_rules_are_their_single_nodes(n, probabilists):
    nodes = [kavlor.gauss_hermite_node(n, k, probabilists=probabilists) for k in range(n)]
    for weights, field in FIELDS.items():
        x, w = kavlor.gauss_hermite(n, probabilists=probabilists, weights=weights)
        assert np.array_equal(bits(x), bits([node.x for node in nodes]))
        assert np.array_equal(bits(w), bits([getattr(node, field) for node in nodes]))


@pytest.mark.parametrize("weights", FIELDS)
def test_slices_filled_in_several_calls_are_the_whole_rule(weights):
    n = 600_001
    x, w = kavlor.gauss_hermite(n, weights=weights)
    assert np.array_equal(x[::-1], -x) and np.array_equal(bits(w[::-1]), bits(w)) and bits(x[n // 2]) == 0
    for start, stop in ((0, 350_000), (100, 299_999), (250_000, n), (299_990, 300_011), (599_000, n)):
        xs, ws = kavlor.gauss_hermite_slice(n, start, stop, weights=weights)
        assert np.array_equal(bits(xs), bits(x[start:stop])) and np.array_equal(bits(ws), bits(w[start:stop]))
    for k in (0, 1, 19, 20, 21, 299_999, 300_000, 300_001, n - 21, n - 20, n - 1):
        node = kavlor.gauss_hermite_node(n, k)
        assert bits([node.x, getattr(node, FIELDS[weights])]).tolist() == bits([x[k], w[k]]).tolist()
