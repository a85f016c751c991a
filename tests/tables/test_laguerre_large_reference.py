"""The 40-digit Gauss-Laguerre references of orders 10^5 to 2^32 - 1, from the expansions of
tools/laguerre_expansion.py: the file's form and coverage, some rows computed again to the
digit, and the expansions against Newton's method on the recurrence at 10^5."""

from __future__ import annotations

from fractions import Fraction

import pytest
import reference_data
from mpmath import mp, mpf

from tools import gen_laguerre_large_reference as generator
from tools import precise, reference_rows


@pytest.fixture(scope="module")
def large():
    return reference_data.load(reference_data.LAGUERRE_LARGE_FILE)


def test_every_alpha_and_order_holds_its_sampled_nodes(large):
    assert "tools/gen_laguerre_large_reference.py" in large.header and "do not edit" in large.header
    for alpha in generator.ALPHAS:
        for n in generator.ORDERS:
            rows = large.rows(n, alpha)
            assert [int(k) for k in large.k[rows]] == generator.sampled_nodes(n), (alpha, n)


@pytest.mark.parametrize(
    ("alpha", "n", "k"),
    [
        (Fraction(0), 10**6, 1),
        (Fraction(1.7), 2**32 - 1, 2**32 - 1),
        (Fraction(100), 10**8, 10**8 // 3),
        (Fraction(-1, 2), 10**5, 10),
    ],
)
def test_rows_compute_again_to_the_digit(large, alpha, n, k):
    rows = large.rows(n, alpha)
    row = rows[[int(v) for v in large.k[rows]].index(k)]
    with mp.workdps(generator.WORKING_DPS):
        node = generator.expanded_node(alpha, n, k)
        stored = tuple(large.text[name][row] for name in ("x", "w", "w_scaled", "log_w"))
        assert tuple(reference_rows.decimal(v, generator.DIGITS) for v in node) == stored


@pytest.mark.parametrize(("alpha", "k"), [(Fraction(1, 2), 2), (Fraction(5, 2), generator.VERIFY_ORDER // 2)])
def test_expansions_agree_with_newton_at_ten_to_the_fifth(alpha, k):
    n = generator.VERIFY_ORDER
    with mp.workdps(generator.WORKING_DPS):
        x, _, scaled, log_w = generator.expanded_node(alpha, n, k)
        exact_x, _, exact_scaled, exact_log_w = precise.laguerre_node(n, alpha, x)
        difference = reference_rows.relative_difference((x, scaled, log_w), (exact_x, exact_scaled, exact_log_w))
        assert difference < mpf(generator.VERIFY_BOUND)
