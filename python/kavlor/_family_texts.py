"""The text of each faithful rule family's docstrings, and its row as Python describes it: the
native family and its facts (name, least order, whether an end is chosen as a node), the names of
its public functions, and the text in which their docstrings differ. Plain Python, without
kavlor._native, which imports this module and _docstrings as it starts to give its functions their
numpydoc; _families makes the rows from the native table."""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from kavlor._native import Family as NativeFamily


@dataclass(frozen=True)
class Family:
    native: NativeFamily
    name: str
    smallest_order: int
    has_end: bool
    title: str
    # The whole rule's summary: its nodes, weights, degree and what the faithful evaluation gives.
    rule_summary: str
    # The common scale of the barycentric weights, in a numpydoc paragraph.
    barycentric_scale: str
    rule_examples: str
    node_summary: str
    node_examples: str
    slice_summary: str
    slice_examples: str

    @property
    def rule_name(self) -> str:
        return f"gauss_{self.name}"

    @property
    def slice_name(self) -> str:
        return f"gauss_{self.name}_slice"

    @property
    def node_name(self) -> str:
        return f"gauss_{self.name}_node"

    @property
    def order_range(self) -> str:
        return f"{self.smallest_order} ≤ n ≤ 4294967295"


TEXTS = {
    "legendre": dict(
        title="Gauss–Legendre",
        rule_summary="""The n-point Gauss–Legendre rule on [a, b]: nodes and weights.

The faithful evaluation: on [-1, 1], x, w and theta each lie within a little over
half an ulp of the exact values (the worst found is 0.5001 ulp), the nodes are
exactly mirror-symmetric (``x[::-1] == -x``), and the middle node of an odd order
is exactly 0. On [a, b], with h = (b - a) / 2 and m = (a + b) / 2 each correctly
rounded (without overflow for any finite a and b), each node x is mapped as
``a + h * (1 + x)`` for x ≤ -1/2, ``m + h * x`` in the middle and ``b - h * (1 - x)``
for x ≥ 1/2: exact at the ends (x = -1 gives a, x = +1 gives b), accurate relative
to the distance from the nearer end, every node in [min(a, b), max(a, b)] and in the
order of the rule, and [-1, 1] maps to itself exactly. Each weight is multiplied by
h, one rounding. The rule integrates polynomials of degree up to 2n - 1 exactly.""",
        barycentric_scale="``(-1)**i * sin(theta_i) * sqrt(w_i)``,",
        rule_examples="""\
>>> import numpy as np
>>> import kavlor
>>> x, w = kavlor.gauss_legendre(5)
>>> x[2], bool((x[::-1] == -x).all())
(np.float64(0.0), True)
>>> x, w = kavlor.gauss_legendre(20, 0.0, np.pi)
>>> float(w @ np.sin(x))
2.0
>>> x, w = kavlor.gauss_legendre(3, 1.0, -1.0)
>>> bool(x[0] > x[2]), float(w.sum())
(True, -2.0)
>>> x, w, lam = kavlor.gauss_legendre(4, barycentric=True)
>>> f = x**3; t = 0.3
>>> round(float((lam * f / (t - x)).sum() / (lam / (t - x)).sum()), 15)
0.027""",
        node_summary="""Node k of the n-point Gauss–Legendre rule on [-1, 1], in O(1).

Element k of ``gauss_legendre(n)``, bit for bit, without computing the rule: the
nodes are numbered 0 to n - 1 in increasing order. The faithful evaluation: x, w and
theta each within a little over half an ulp of the exact values; node n - 1 - k is
exactly the mirror of node k (x negated, the same w), and the middle node of an odd
order is exactly x = 0.""",
        node_examples="""\
>>> from kavlor import gauss_legendre_node
>>> gauss_legendre_node(5, 2)
Node(x=0.0, w=0.5688888888888889, theta=1.5707963267948966)
>>> gauss_legendre_node(4294967295, 0).w
4.0228028011311076e-19""",
        slice_summary="""Elements start ≤ i < stop of the n-point Gauss–Legendre rule on [-1, 1].

Bit for bit ``gauss_legendre(n)`` cut to start:stop, without the rest of the rule, for
every order up to 4294967295: nodes in increasing order. The faithful evaluation: x, w
and theta each within a little over half an ulp, mirrored nodes exactly -x, the middle
node of an odd order exactly 0. Computed in parallel straight into the result arrays;
Ctrl-C interrupts it, leaving given arrays partly written.""",
        slice_examples="""\
>>> import numpy as np
>>> from kavlor import gauss_legendre_slice
>>> x, w = gauss_legendre_slice(1_000_001, 499_999, 500_002)
>>> float(x[1]), bool(x[0] == -x[2])
(0.0, True)
>>> theta = np.empty(2)
>>> _, _, got = gauss_legendre_slice(4294967295, 0, 2, theta=theta)
>>> got is theta
True""",
    ),
    "lobatto": dict(
        title="Gauss–Lobatto",
        rule_summary="""The n-point Gauss–Lobatto rule on [a, b]: nodes and weights, both ends included.

The nodes are a, b and the n - 2 zeros of P'_{n-1} mapped to [a, b]; the weights
are 2 / (n (n - 1) P_{n-1}(x)^2) on [-1, 1], so 2 / (n (n - 1)) at both ends. The
rule integrates polynomials of degree up to 2n - 3 exactly. The faithful
evaluation: on [-1, 1], x, w and theta each within a little over half an ulp, the
ends exactly -1 and +1 with correctly rounded weights, the rule exactly
mirror-symmetric and the middle node of an odd order exactly 0. Mapped to [a, b]
as `gauss_legendre` maps its rule: the end nodes are exactly a and b.""",
        barycentric_scale="``(-1)**i * sqrt(w_i)``,",
        rule_examples="""\
>>> import numpy as np
>>> import kavlor
>>> x, w = kavlor.gauss_lobatto(5)
>>> x.tolist()  # ±sqrt(3/7), correctly rounded
[-1.0, -0.6546536707079772, 0.0, 0.6546536707079772, 1.0]
>>> float(w[0]), round(float(w @ x**6) * 7 / 2, 14)  # exact for degree 2n - 3 = 7
(0.1, 1.0)
>>> x, w = kavlor.gauss_lobatto(4, 0.0, 2.0)
>>> float(x[0]), float(x[-1])
(0.0, 2.0)
>>> x, w, lam = kavlor.gauss_lobatto(3, barycentric=True)
>>> (lam / lam[0]).tolist()
[1.0, -2.0, 1.0]""",
        node_summary="""Node k of the n-point Gauss–Lobatto rule on [-1, 1], in O(1).

Element k of ``gauss_lobatto(n)``, bit for bit, without computing the rule: nodes
numbered 0 to n - 1 in increasing order, node 0 being x = -1 and node n - 1 x = +1
exactly. The faithful evaluation: x, w and theta each within a little over half an
ulp; node n - 1 - k is exactly the mirror of node k, and the middle node of an odd
order is exactly x = 0.""",
        node_examples="""\
>>> from kavlor import gauss_lobatto_node
>>> gauss_lobatto_node(3, 0)
Node(x=-1.0, w=0.3333333333333333, theta=3.141592653589793)
>>> gauss_lobatto_node(5, 2)
Node(x=0.0, w=0.7111111111111111, theta=1.5707963267948966)""",
        slice_summary="""Elements start ≤ i < stop of the n-point Gauss–Lobatto rule on [-1, 1].

Bit for bit ``gauss_lobatto(n)`` cut to start:stop, without the rest of the rule, for
every order up to 4294967295: nodes in increasing order, element 0 being x = -1 and
element n - 1 x = +1. The faithful evaluation, as ``gauss_lobatto_node``. Computed in
parallel straight into the result arrays; Ctrl-C interrupts it, leaving given arrays
partly written.""",
        slice_examples="""\
>>> from kavlor import gauss_lobatto_slice
>>> x, w, theta = gauss_lobatto_slice(4294967295, 0, 2, angles=True)
>>> float(x[0]), float(theta[0]), bool(theta[1] < theta[0])
(-1.0, 3.141592653589793, True)""",
    ),
    "radau": dict(
        title="Gauss–Radau",
        rule_summary="""The n-point Gauss–Radau rule on [a, b]: nodes and weights, one end included.

With end="a" the nodes are a and the n - 1 zeros of (P_{n-1}(x) + P_n(x)) / (1 + x)
mapped to [a, b]; the weights are 2 / n^2 at a and (1 - x) / (n^2 P_{n-1}(x)^2) at
the others, on [-1, 1]. With end="b" the rule is its mirror image, b a node. It
integrates polynomials of degree up to 2n - 2 exactly. The faithful evaluation: on
[-1, 1], x, w and theta each within a little over half an ulp, the fixed end exactly
-1 or +1 with a correctly rounded weight. Mapped to [a, b] as `gauss_legendre` maps
its rule: the fixed end node is exactly a (or b).""",
        barycentric_scale="""``(-1)**i * sqrt((1 - x_i) * w_i)`` with end="a" and
``(-1)**i * sqrt((1 + x_i) * w_i)`` with end="b" (x_i on [-1, 1]),""",
        rule_examples="""\
>>> import kavlor
>>> x, w = kavlor.gauss_radau(3)
>>> float(x[0]), float(w[0]), float(w @ x**4), 2 / 5
(-1.0, 0.2222222222222222, 0.4, 0.4)
>>> x, w = kavlor.gauss_radau(3, 0.0, 1.0, end="b")
>>> float(x[-1])
1.0
>>> x, w, lam = kavlor.gauss_radau(4, barycentric=True)
>>> t = 0.1
>>> round(float((lam * x**3 / (t - x)).sum() / (lam / (t - x)).sum()), 15)
0.001""",
        node_summary="""Node k of the n-point Gauss–Radau rule on [-1, 1], in O(1).

Element k of ``gauss_radau(n, end=end)``, bit for bit, without computing the rule:
nodes numbered 0 to n - 1 in increasing order. With end="a" node 0 is x = -1 exactly,
with end="b" node n - 1 is x = +1, the mirror image (x negated, the same w). The
faithful evaluation: x, w and theta each within a little over half an ulp.""",
        node_examples="""\
>>> from kavlor import gauss_radau_node
>>> gauss_radau_node(2, 0)
Node(x=-1.0, w=0.5, theta=3.141592653589793)
>>> gauss_radau_node(2, 1, end="b").x
1.0""",
        slice_summary="""Elements start ≤ i < stop of the n-point Gauss–Radau rule on [-1, 1].

Bit for bit ``gauss_radau(n, end=end)`` cut to start:stop, without the rest of the
rule, for every order up to 4294967295: nodes in increasing order. The faithful
evaluation, as ``gauss_radau_node``. Computed in parallel straight into the result
arrays; Ctrl-C interrupts it, leaving given arrays partly written.""",
        slice_examples="""\
>>> from kavlor import gauss_radau_slice
>>> x, w = gauss_radau_slice(1000, 998, 1000, end="b")
>>> float(x[1]), float(w[1]) == 2 / 1000**2
(1.0, True)""",
    ),
}


def describe(native: NativeFamily, name: str, smallest_order: int, has_end: bool) -> Family:
    """The row of the native family with these facts, with its text."""
    return Family(native, name, smallest_order, has_end, **TEXTS[name])
