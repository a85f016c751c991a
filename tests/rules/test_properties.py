"""Properties that every rule has, checked over the families (Gauss–Legendre, Gauss–Lobatto,
Gauss–Radau with either end fixed) and over both binding modules where both have the rule: the
classic Gauss–Legendre rules of _kavlor and of kavlor.classic, and the faithful rules of kavlor.

A rule of n nodes integrates every polynomial up to its degree exactly: 2n - 1 when all n nodes
are free (Gauss–Legendre), one less for each node fixed at an end of [-1, 1] (2n - 2 for
Gauss–Radau, 2n - 3 for Gauss–Lobatto), and not one degree more. Its mirror image x -> -x is the
rule itself, or for Gauss–Radau the rule with the other end fixed. Its slices and single nodes
are the whole rule's elements bit for bit, and no bit depends on the number of threads.

Elements are numbered by increasing x. _kavlor is built for .venv's CPython 3.12 alone: its rules
are skipped where it is not installed, as in the wheel's environments."""

from __future__ import annotations

import hashlib
import math
import os
import subprocess
import sys
from collections.abc import Callable
from dataclasses import dataclass

import numpy as np
import pytest

LARGEST = 4294967295
EPS = np.finfo(np.float64).eps


def newton_weight_error(n):
    """Relative error of the Newton rule's weights (roots_legendre_brute): they use P_n' at the
    iterate before the root, up to 1e-15 away, and |P_n''/P_n'| grows like n^2."""
    return max(4 * EPS, 2e-15 * n * n)


@dataclass(frozen=True)
class Rule:
    """A rule of one binding module, by the names of its functions there: whole(n) gives x and w
    on [-1, 1], slice(n, start, stop, angles=True) gives x, w and theta of elements start to
    stop - 1, node(n, k) the element k."""

    module: str
    whole: str
    slice: str | None = None
    node: str | None = None
    # The ends of [-1, 1] that are nodes: "a" (x = -1), "b" (x = +1) or both.
    fixed_ends: str = ""
    # Keyword arguments of each function, as (name, value) pairs.
    options: tuple[tuple[str, str], ...] = ()
    # The name of the rule's mirror image in RULES, where it is not the rule itself.
    mirror: str | None = None
    # False where x is cos(theta) with the platform's cosine, which mirrors the weights exactly
    # but not the nodes.
    exact_mirror: bool = True
    # Relative error of the weights, and absolute error of the nodes, beyond their rounding.
    weight_error: Callable[[int], float] = lambda n: 0.0
    node_error: float = 0.0
    # The largest order whose whole rule the tests compute (the Newton rule costs n^2).
    largest_whole: int = 2**21

    @property
    def least_order(self):
        return max(1, len(self.fixed_ends))

    def degree(self, n):
        return 2 * n - 1 - len(self.fixed_ends)


# The classic x = cos(theta), theta within a few ulps of at most pi; the Newton rule stops within
# 1e-15 of its roots.
CLASSIC_NODE_ERROR = 4 * EPS
NEWTON_NODE_ERROR = 1e-15
# Every rule of both modules, by name. A new family is one row (two where its mirror image is
# another rule, as Gauss-Radau's is).
RADAU = "kavlor.gauss_radau"
RADAU_B = "kavlor.gauss_radau, end b"
RULES = {
    "_kavlor.roots_legendre": Rule(
        "_kavlor", "roots_legendre", node="GLPair", exact_mirror=False, node_error=CLASSIC_NODE_ERROR
    ),
    "_kavlor.roots_legendre_brute": Rule(
        "_kavlor",
        "roots_legendre_brute",
        weight_error=newton_weight_error,
        node_error=NEWTON_NODE_ERROR,
        largest_whole=7001,
    ),
    "kavlor.classic.roots_legendre": Rule(
        "kavlor.classic",
        "roots_legendre",
        "roots_legendre_slice",
        "GLPair",
        exact_mirror=False,
        node_error=CLASSIC_NODE_ERROR,
    ),
    "kavlor.classic.roots_legendre_brute": Rule(
        "kavlor.classic",
        "roots_legendre_brute",
        weight_error=newton_weight_error,
        node_error=NEWTON_NODE_ERROR,
        largest_whole=7001,
    ),
    "kavlor.gauss_legendre": Rule("kavlor", "gauss_legendre", "gauss_legendre_slice", "gauss_legendre_node"),
    "kavlor.gauss_lobatto": Rule("kavlor", "gauss_lobatto", "gauss_lobatto_slice", "gauss_lobatto_node", "ab"),
    RADAU: Rule("kavlor", "gauss_radau", "gauss_radau_slice", "gauss_radau_node", "a", (("end", "a"),), RADAU_B),
    RADAU_B: Rule("kavlor", "gauss_radau", "gauss_radau_slice", "gauss_radau_node", "b", (("end", "b"),), RADAU),
}


class Functions:
    """A rule's functions, taken from its module (skipping the test where the module is not
    installed) with the rule's options bound."""

    def __init__(self, name):
        self.rule = rule = RULES[name]
        self.module = pytest.importorskip(rule.module)
        self.options = dict(rule.options)

    def whole(self, n):
        return getattr(self.module, self.rule.whole)(n, **self.options)

    def part(self, n, start, stop):
        """x, w and theta of elements start to stop - 1: a slice, or else a cut of the whole rule
        with no angles."""
        if self.rule.slice is None:
            x, w = self.whole(n)
            return x[start:stop], w[start:stop], None
        return getattr(self.module, self.rule.slice)(n, start, stop, angles=True, **self.options)

    def node(self, n, k):
        """(x, w, theta) of element k."""
        function = getattr(self.module, self.rule.node)
        if self.rule.node == "GLPair":  # numbered from 1 by increasing angle: element k is n - k
            pair = function(n, n - k)
            return pair.x(), pair.weight, pair.theta
        node = function(n, k, **self.options)
        return node.x, node.w, node.theta


def rules_with(*fields):
    """The names of the rules that have every one of the named fields (functions, fixed ends)."""
    return [name for name, rule in RULES.items() if all(getattr(rule, field) for field in fields)]


def whole_orders(rule, orders):
    return [n for n in orders if rule.least_order <= n <= rule.largest_whole]


# --- Mirror symmetry


def parts(functions, n, count=2000):
    """(start, stop) of the parts checked: the whole rule when it is short or has no slices, else
    its first, middle and last count elements."""
    if n <= 3 * count or functions.rule.slice is None:
        return [(0, n)]
    middle = n // 2 - count // 2
    return [(0, count), (middle, middle + count), (n - count, n)]


MIRROR_ORDERS = [*range(1, 120), 999, 1000, 1001, 1999, 10_000, 10_001, 2**20 + 1, LARGEST]


@pytest.mark.parametrize("name", RULES)
def test_mirror_image(name):
    """Element k of the rule is element n - 1 - k of its mirror image with x negated (the weights
    alone where x is the platform's cosine); x increases and the weights are positive; an odd
    self-mirrored rule has x = +0 and theta = pi/2 in the middle, and so integrates x to 0."""
    functions = Functions(name)
    rule = functions.rule
    mirror = Functions(rule.mirror or name)
    for n in MIRROR_ORDERS:
        if n < rule.least_order or (n > rule.largest_whole and rule.slice is None):
            continue
        for start, stop in parts(functions, n):
            x, w, _ = functions.part(n, start, stop)
            mirror_x, mirror_w, _ = mirror.part(n, n - stop, n - start)
            assert np.array_equal(w, mirror_w[::-1]), (n, start)
            if rule.exact_mirror:
                assert np.array_equal(x, -mirror_x[::-1]), (n, start)
            # Beyond 2^21 nodes, neighbours near ±1 lie closer than the doubles there.
            assert np.all(np.diff(x) > 0 if n <= 2**21 else np.diff(x) >= 0) and np.all(w > 0), (n, start)
        if rule.exact_mirror and rule.mirror is None and n % 2:
            x, _, theta = functions.part(n, n // 2, n // 2 + 1)
            assert x[0] == 0.0 and not np.signbit(x[0]), n
            assert theta is None or theta[0] == 1.5707963267948966, n
            if n <= rule.largest_whole:
                x, w = functions.whole(n)
                assert math.fsum(w * x) == 0.0, n


FIXED_END_ORDERS = [2, 3, 4, 101, 1000, 1001, LARGEST]


@pytest.mark.parametrize("name", rules_with("node", "fixed_ends"))
@pytest.mark.parametrize("n", FIXED_END_ORDERS)
def test_fixed_ends_exact(name, n):
    """A fixed end is x = -1 with theta = pi, or x = +1 with theta = 0, exactly."""
    functions = Functions(name)
    if "a" in functions.rule.fixed_ends:
        assert functions.node(n, 0)[::2] == (-1.0, math.pi)
    if "b" in functions.rule.fixed_ends:
        assert functions.node(n, n - 1)[::2] == (1.0, 0.0)


# --- Exactness on polynomials


@pytest.mark.parametrize("name", RULES)
def test_exact_on_legendre_polynomials_up_to_the_degree(name):
    """The Legendre polynomials P_j, whose integrals are 2 for j = 0 and 0 beyond, by their
    recurrence (j + 1) P_{j+1} = (2j + 1) x P_j - j P_{j-1}, to the recurrence's own error, some
    j ulps of the sum of |w P_j|, and to the error of the nodes (their rounding, half an ulp, and
    more in the classic rules) times |P_j'|, from P_{j+1}' = P_{j-1}' + (2j + 1) P_j; one degree
    beyond, the rule is not exact."""
    functions = Functions(name)
    rule = functions.rule
    for n in whole_orders(rule, [1, 2, 3, 8, 21, 100, 101, 250, 1001]):
        x, w = functions.whole(n)
        node_error = np.spacing(abs(x)) / 2 + rule.node_error
        degree = rule.degree(n)
        previous, p = np.zeros_like(x), np.ones_like(x)
        previous_derivative, derivative = np.zeros_like(x), np.zeros_like(x)
        for j in range(degree + 2):
            exact = 2.0 if j == 0 else 0.0
            if j <= degree:
                tolerance = ((10 + j) * EPS + rule.weight_error(n)) * (abs(w) @ abs(p))
                tolerance += (abs(w) * node_error) @ abs(derivative)
                assert abs(w @ p - exact) <= tolerance, (n, j)
            else:  # one degree beyond, the rule is not exact
                assert abs(w @ p) > 1e-3 / n, (n, j)
            previous_derivative, derivative = derivative, previous_derivative + (2 * j + 1) * p
            previous, p = p, ((2 * j + 1) * x * p - j * previous) / (j + 1)


@pytest.mark.parametrize("name", RULES)
def test_integrates_the_highest_even_monomial(name):
    """x^m for the largest even m up to the degree, whose integral is 2 / (m + 1); x^m magnifies
    an ulp of x near ±1 about n times."""
    functions = Functions(name)
    rule = functions.rule
    for n in whole_orders(rule, [1, 2, 3, 7, 50, 100, 101, 500, 2000]):
        x, w = functions.whole(n)
        m = rule.degree(n) // 2 * 2
        got, exact = math.fsum(w * x**m), 2 / (m + 1)
        assert abs(got - exact) <= (2 * n * EPS + rule.weight_error(n)) * exact, (n, got, exact)


@pytest.mark.parametrize("name", RULES)
def test_weights_sum_to_two(name):
    """The weights add up to 2, the length of [-1, 1], and x^4 integrates to 2/5, both to the
    rounding of n terms."""
    functions = Functions(name)
    rule = functions.rule
    for n in whole_orders(rule, [1, 2, 3, 4, 29, 59, 99, 100, 101, 1000, 65537]):
        x, w = functions.whole(n)
        tolerance = 4 * n * 2**-53
        assert abs(math.fsum(w) - 2) <= tolerance + 2 * rule.weight_error(n), n
        if rule.degree(n) >= 4:
            assert abs(math.fsum(w * x**4) - 0.4) <= tolerance + 0.4 * rule.weight_error(n), n


# --- Parts of the rule


def slice_cases():
    """(n, start, stop): whole rules, their middles and ends, slices through the seams of SIMD
    batches and blocks, and slices of the largest order."""
    cases = [
        (1, 0, 1),
        (2, 0, 2),
        (3, 0, 3),
        (7, 0, 7),
        (100, 0, 100),
        (100, 10, 90),
        (101, 0, 101),
        (101, 3, 99),
        (101, 49, 53),
        (1000, 0, 1000),
        (1000, 499, 501),
        (1001, 0, 1001),
        (12345, 17, 6000),
        (12345, 6000, 6345),
        (LARGEST, 0, 200),
        (LARGEST, LARGEST // 2 - 100, LARGEST // 2 + 100),
    ]
    for n in [601, 1001, 123457, LARGEST]:
        cases += [(n, start, start + 600) for start in (0, n // 2 - 300, n - 600)]
    return cases


@pytest.mark.parametrize(
    "name, n, start, stop",
    [
        (name, *case)
        for name in rules_with("slice", "node")
        for case in slice_cases()
        if case[0] >= RULES[name].least_order
    ],
)
def test_slices_are_the_whole_rule(name, n, start, stop):
    """A slice is, element for element, the whole rule cut (where the whole rule is computed) and
    the single nodes, x, w and theta bit for bit."""
    functions = Functions(name)
    x, w, theta = functions.part(n, start, stop)
    if n <= functions.rule.largest_whole:
        whole_x, whole_w = functions.whole(n)
        assert np.array_equal(x, whole_x[start:stop]) and np.array_equal(w, whole_w[start:stop])
    for i in range(start, stop):
        assert functions.node(n, i) == (x[i - start], w[i - start], theta[i - start]), i


NODE_ORDERS = [*range(1, 301), 1001, 4096, 12345, 54321, 100001]


@pytest.mark.parametrize("name", rules_with("node"))
def test_node_is_the_element_of_the_whole_rule(name):
    functions = Functions(name)
    for n in whole_orders(functions.rule, NODE_ORDERS):
        x, w = functions.whole(n)
        nodes = [functions.node(n, k)[:2] for k in range(n)]
        assert list(zip(x.tolist(), w.tolist())) == nodes, n


# --- Threads


# Whole rules, tabulated and not, and slices with their angles, of orders that fill many blocks.
WHOLE_THREAD_ORDERS = [1, 2, 3, 99, 100, 101, 1001, 2000, 7001, 12345, 700_001, 1_000_003]
SLICE_THREAD_ORDERS = [5000, 123457, 2**20 + 3]


def digest(binding):
    """A digest of the bits of every rule of the binding module (_kavlor or kavlor)."""
    found = hashlib.sha256()
    for name, rule in RULES.items():
        if rule.module.split(".")[0] != binding:
            continue
        functions = Functions(name)
        results = [functions.whole(n) for n in whole_orders(rule, WHOLE_THREAD_ORDERS)]
        if rule.slice:
            results += [functions.part(n, 0, n) for n in SLICE_THREAD_ORDERS]
            results.append(functions.part(LARGEST, 3, 600_000))
        for arrays in results:
            for array in arrays:
                found.update(array.tobytes())
    return found.hexdigest()


DIGEST = (
    "import sys\nsys.path.insert(0, {directory!r})\nimport test_properties\nprint(test_properties.digest({binding!r}))"
)


def test_same_bits_on_any_number_of_threads(binding):
    """Rules larger than one block, whose blocks the Newton rule sizes by the number of threads:
    the same bits on 1, 2 and 3 threads and on as many as the runtime chooses."""
    script = DIGEST.format(directory=os.path.dirname(__file__), binding=binding)
    digests = set()
    for threads in ("1", "2", "3", None):
        environment = {
            key: value for key, value in os.environ.items() if key not in ("OMP_NUM_THREADS", "KAVLOR_NUM_THREADS")
        }
        if threads:
            environment.update(OMP_NUM_THREADS=threads, KAVLOR_NUM_THREADS=threads)
        run = subprocess.run(
            [sys.executable, "-c", script], env=environment, capture_output=True, text=True, timeout=600
        )
        assert run.returncode == 0, run.stderr
        digests.add(run.stdout)
    assert len(digests) == 1
