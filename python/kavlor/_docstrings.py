"""The numpydoc of each family's public functions, from sections written once and the
family's own text (its row in _families)."""

from __future__ import annotations

import textwrap

from kavlor._family_texts import Family


def indented(text: str, spaces: int = 4) -> str:
    return textwrap.indent(text, " " * spaces)


def end_parameter(family: Family) -> str:
    if not family.has_end:
        return ""
    return """end : {"a", "b"}, optional
    The end of the interval that is a node: "a" (the default) or "b".
"""


def rule_doc(family: Family) -> str:
    end_type = ", end not a string" if family.has_end else ""
    end_value = ', or end is not "a" or "b"' if family.has_end else ""
    return f"""{family.rule_summary}

Parameters
----------
n : int
    The number of nodes, {family.order_range}.
a, b : float, optional
    The interval, [-1, 1] by default. A reversed interval (a > b) is allowed and
    gives the rule of the integral from a to b: the nodes in decreasing order and
    the weights negative, so that ``w @ f(x)`` has the sign of that integral.
{end_parameter(family)}angles : bool, optional
    Return the angles theta of the nodes on [-1, 1] (x = cos(theta), in
    decreasing order) in place of x, with the weights for [a, b]. Each angle is
    within half an ulp of itself, so the small angles of the nodes near x = +1
    keep every digit where x rounds to 1.0. Near x = -1, theta is close to pi and
    ``pi - theta`` computed from it loses digits: the exact distance pi - theta of
    node i is the angle of its mirror, ``theta[::-1][i]``.
barycentric : bool, optional
    Also return the barycentric weights lambda of the nodes, for interpolation at
    them (``p(t) = sum(lambda_i f_i / (t - x_i)) / sum(lambda_i / (t - x_i))``): each
    proportional to 1 / prod_{{j != i}} (x_i - x_j), scaled as
{indented(family.barycentric_scale)}
    computed on [-1, 1] (on [a, b] they change by one common factor only), element
    0 positive, each within 1 ulp of that value.

Returns
-------
x : numpy.ndarray
    The nodes, float64, in increasing order (decreasing for a > b), or the angles
    with angles=True.
w : numpy.ndarray
    Their weights, float64.
lambda : numpy.ndarray
    The barycentric weights, with barycentric=True only.

Raises
------
TypeError
    If n is not an integer, a, b not real numbers{end_type}, or angles, barycentric
    not True or False (``np.True_`` and ``np.False_`` too); raised before anything is
    computed.
ValueError
    If n is outside {family.order_range}, or a or b is not finite as a double
    (the message names the argument, its value and the range){end_value}.
MemoryError
    If the rule cannot fit in the memory the process can get.

See Also
--------
{family.slice_name} : any part of the rule, into new arrays or the caller's.
{family.node_name} : one node in O(1).
integrate : the rule applied to a function, in bounded memory.

Examples
--------
{family.rule_examples}
"""


def slice_sections(order_range: str, end: str) -> str:
    """What every slice function's docstring says between its summary and its examples;
    `end` is the text of the end parameter, empty for a rule without one."""
    end_type = " end not a string," if end else ""
    end_value = ' end is not "a" or "b",' if end else ""
    return f"""
Parameters
----------
n : int
    The order of the rule, {order_range}.
start, stop : int
    The elements start ≤ i < stop, with 0 ≤ start ≤ stop ≤ n.
{end}angles : bool, optional
    Also return the angles theta of the nodes.
x, w, theta : numpy.ndarray, optional
    Arrays to write into instead of new ones: float64 in the machine's byte order,
    1-D of length stop - start, contiguous, aligned, writeable, sharing no memory.
    Giving theta implies angles=True. A given array is held for the call: another
    thread's resize of it raises ValueError meanwhile.

Returns
-------
x, w : numpy.ndarray
    The nodes and weights of elements start to stop - 1: the given arrays, or new ones.
theta : numpy.ndarray
    Their angles, with angles=True or a theta array only.

Raises
------
TypeError
    If n, start or stop is not an integer,{end_type} angles not True or False
    (``np.True_`` and ``np.False_`` too), or an array not a NumPy array of float64.
ValueError
    If n, start or stop is out of range (the message names it, its value and the
    range),{end_value} or an array has the wrong shape, strides, alignment or
    writeability, or shares memory with another.
MemoryError
    If the new arrays cannot fit in the memory the process can get.
"""


def slice_doc(family: Family) -> str:
    return f"""{family.slice_summary}
{slice_sections(family.order_range, end_parameter(family))}
Examples
--------
{family.slice_examples}
"""


# kavlor.classic.roots_legendre_slice, which the native module documents with this text.
CLASSIC_SLICE_DOC = f"""Elements start ≤ i < stop of the n-point rule by the classic evaluation.

Bit for bit ``roots_legendre(n)`` cut to start:stop, without the rest of the rule,
for every order up to 4294967295. Computed in parallel; Ctrl-C interrupts it, leaving
given arrays partly written.
{slice_sections("1 ≤ n ≤ 4294967295", "")}
Examples
--------
>>> from kavlor.classic import roots_legendre_slice
>>> x, w, theta = roots_legendre_slice(4294967295, 0, 3, angles=True)
>>> theta.shape
(3,)
"""


def node_doc(family: Family) -> str:
    end_type = ", or end not a string" if family.has_end else ""
    end_value = ', or end is not "a" or "b"' if family.has_end else ""
    return f"""{family.node_summary}

Parameters
----------
n : int
    The order of the rule, {family.order_range}.
k : int
    The node, 0 ≤ k ≤ n - 1, in increasing order of x.
{end_parameter(family)}
Returns
-------
Node
    The node's x, w and theta.

Raises
------
TypeError
    If n or k is not an integer (an int, or an object with ``__index__``){end_type}.
ValueError
    If n or k is out of range (the message names the argument, its value and the
    range){end_value}.

Examples
--------
{family.node_examples}
"""


# --- Rules on infinite intervals: Gauss–Hermite and generalised Gauss–Laguerre

INFINITE_ACCURACY = """x (relatively), the scaled weight and the log weight each lie within a little over
half an ulp of the exact values, and w too wherever it is a normal double (w is
subnormal, or 0, only where the exact weight rounds so): the same bits on every machine."""

WEIGHTS_PARAMETER = """weights : {"plain", "scaled", "log"}, optional
    Which weights: "plain" (the default) the weights w, "scaled" w / W(x) with W the
    weight function, so that ``sum(w_scaled * f(x))`` approximates the integral of f
    alone, or "log" ln w. Neither of the last two underflows at any order."""

SLICE_OUTPUTS = """x, w : numpy.ndarray, optional
    Arrays of length stop - start (float64, contiguous, writeable) to write into
    instead of new ones."""

SLICE_RAISES = """Raises
------
TypeError
    If an argument has the wrong type; the message names it.
ValueError
    If n, start, stop or alpha is out of range, or weights is unknown; the message names
    the argument, its value and the range.
MemoryError
    If the arrays cannot fit in the memory the process can get."""

WEIGHTED_NODE_DOC = """One node of a rule on an infinite interval: x and its weight three ways.

The value that gauss_hermite_node and gauss_laguerre_node return. Immutable; compared
(all four fields), hashed and pickled by value; its repr shows each float exactly.

Parameters
----------
x : float
    The node.
w : float
    Its weight (subnormal or 0 where the exact weight rounds so).
w_scaled : float
    Its weight divided by the weight function at x.
log_w : float
    The natural logarithm of its weight.

Examples
--------
>>> from kavlor import gauss_hermite_node
>>> gauss_hermite_node(3, 1)
WeightedNode(x=0.0, w=1.1816359006036774, w_scaled=1.1816359006036774, log_w=0.1668998348165357)
"""

HERMITE_NODE_DOC = f"""Node k of the n-point Gauss–Hermite rule, with its weight three ways.

Physicists' (weight e^(-x²) on ℝ) or, with probabilists=True, probabilists' (weight
e^(-x²/2), nodes and weights √2 times the physicists'). {INFINITE_ACCURACY}

Parameters
----------
n : int
    The order of the rule, 1 ≤ n ≤ 4294967295.
k : int
    The node, 0 ≤ k ≤ n - 1, by increasing x: element k of ``gauss_hermite(n)``.
probabilists : bool, optional
    The probabilists' rule instead of the physicists'.

Returns
-------
WeightedNode
    x, w, w_scaled = w e^(x²) (e^(x²/2) for the probabilists') and log_w = ln w.

Raises
------
TypeError
    If n or k is not an integer, or probabilists not a bool.
ValueError
    If n or k is out of range; the message names the argument, its value and the range.

Examples
--------
>>> from kavlor import gauss_hermite_node
>>> node = gauss_hermite_node(1000, 999)
>>> node.w, node.log_w
(0.0, -1955.2348731309314)
"""

LAGUERRE_NODE_DOC = f"""Node k of the n-point generalised Gauss–Laguerre rule, with its weight three ways.

Weight x^alpha e^(-x) on [0, ∞), alpha > -1. {INFINITE_ACCURACY} From an order that grows with
alpha (about 20 + 2|alpha|) each node comes in O(1) from asymptotic expansions; below it from
Newton's method on the three-term recurrence, a few passes of n steps. Above alpha = 200,
where the expansions are not measured, every node comes from the recurrence and n ≤ 10000.

Parameters
----------
n : int
    The order of the rule, 1 ≤ n ≤ 4294967295.
k : int
    The node, 0 ≤ k ≤ n - 1, by increasing x: element k of ``gauss_laguerre(n, alpha)``.
alpha : float, optional
    The exponent of the weight function, -1 < alpha < ∞; 0 by default.

Returns
-------
WeightedNode
    x, w, w_scaled = w e^x x^(-alpha) and log_w = ln w.

Raises
------
TypeError
    If n or k is not an integer, or alpha not a real number.
ValueError
    If n, k or alpha is out of range; the message names the argument, its value and the
    range.

Examples
--------
>>> from kavlor import gauss_laguerre_node
>>> gauss_laguerre_node(2, 0)
WeightedNode(x=0.585786437626905, w=0.8535533905932737, w_scaled=1.5333260331194167, log_w=-0.15834718382037494)
"""

HERMITE_ORDER = "n : int\n    The order of the rule, 1 ≤ n ≤ 4294967295."
LAGUERRE_ORDER = "n : int\n    The order of the rule, 1 ≤ n ≤ 4294967295."
PROBABILISTS_PARAMETER = """probabilists : bool, optional
    The probabilists' rule (weight e^(-x²/2)) instead of the physicists' (e^(-x²))."""
ALPHA_PARAMETER = """alpha : float, optional
    The exponent of the weight function x^alpha e^(-x), -1 < alpha < ∞; 0 by default."""
RULE_RETURNS = """Returns
-------
x : numpy.ndarray
    The nodes, increasing.
w : numpy.ndarray
    Their weights, in the form asked for."""


def infinite_slice_doc(title: str, node_call: str, order: str, parameter: str, examples: str) -> str:
    """The numpydoc of a slice function of a rule on an infinite interval."""
    return f"""Elements start ≤ i < stop of the n-point {title} rule: (x, w).

Element i is ``{node_call}``, bit for bit, whatever the slice; computed in parallel.
{INFINITE_ACCURACY}

Parameters
----------
{order}
start, stop : int
    The elements, 0 ≤ start ≤ stop ≤ n, by increasing x.
{parameter}
{WEIGHTS_PARAMETER}
{SLICE_OUTPUTS}

{RULE_RETURNS}

{SLICE_RAISES}

Examples
--------
{examples}"""


def infinite_rule_doc(summary: str, order: str, parameter: str, slice_name: str, examples: str) -> str:
    """The numpydoc of a whole-rule function of a rule on an infinite interval."""
    range_name = slice_name.replace("_slice", "_range")
    return f"""{summary}

Parameters
----------
{order}
{parameter}
{WEIGHTS_PARAMETER}
min_weight : float, optional
    Return only the nodes whose plain weight w is above min_weight, 0 ≤ min_weight < inf
    (0: those whose weight does not underflow to 0), whatever form `weights` asks for:
    the run of elements ``{range_name}`` gives, found in O(1). None (the default)
    returns every node.

{RULE_RETURNS}

Raises
------
TypeError, ValueError
    As ``{slice_name}``: the message names the argument, its value and the range.
MemoryError
    If the rule cannot fit in the memory the process can get.

Examples
--------
{examples}"""


HERMITE_SLICE_DOC = infinite_slice_doc(
    "Gauss–Hermite",
    "gauss_hermite_node(n, i)",
    HERMITE_ORDER,
    PROBABILISTS_PARAMETER,
    """>>> from kavlor import gauss_hermite_slice
>>> x, log_w = gauss_hermite_slice(1000, 0, 3, weights="log")
>>> log_w.round(1).tolist()
[-1955.2, -1921.0, -1893.0]
""",
)

LAGUERRE_SLICE_DOC = infinite_slice_doc(
    "generalised Gauss–Laguerre",
    "gauss_laguerre_node(n, i, alpha)",
    LAGUERRE_ORDER,
    ALPHA_PARAMETER,
    """>>> from kavlor import gauss_laguerre_slice
>>> x, w = gauss_laguerre_slice(1000, 998, 1000, alpha=2.5, weights="scaled")
>>> x.round(3).tolist()
[3904.46, 3948.221]
""",
)

HERMITE_RULE_DOC = infinite_rule_doc(
    """The n-point Gauss–Hermite rule: nodes and weights.

Physicists' (weight e^(-x²) on ℝ, total √π) or, with probabilists=True, probabilists'
(weight e^(-x²/2), total √(2π)): ``sum(w * f(x))`` approximates the integral of f(x) times
the weight function, exactly for polynomials f of degree up to 2n - 1. Exactly symmetric
(``x[::-1] == -x``), the middle node of an odd order exactly 0. """
    + INFINITE_ACCURACY
    + """ Plain weights of large rules
underflow (below 1e-308 past x ≈ 26.6); the scaled and log weights never do.""",
    HERMITE_ORDER,
    PROBABILISTS_PARAMETER,
    "gauss_hermite_slice",
    """>>> import numpy as np
>>> from kavlor import gauss_hermite
>>> x, w = gauss_hermite(20)
>>> bool(np.isclose(np.sum(w * x**2), np.sqrt(np.pi) / 2, rtol=1e-15))
True
>>> x, w = gauss_hermite(30, probabilists=True)
>>> round(float(np.sum(w * x**4) / np.sqrt(2 * np.pi)), 12)
3.0
""",
)

LAGUERRE_RULE_DOC = infinite_rule_doc(
    """The n-point generalised Gauss–Laguerre rule: nodes and weights.

Weight x^alpha e^(-x) on [0, ∞), alpha > -1, total Γ(alpha + 1): ``sum(w * f(x))``
approximates the integral of f(x) times the weight function, exactly for polynomials f of
degree up to 2n - 1. """
    + INFINITE_ACCURACY
    + """ From an order that grows with alpha
(about 20 + 2|alpha|) each node comes in O(1) from asymptotic expansions; below it from Newton's
method on the three-term recurrence, a few passes of n steps. Above alpha = 200, where the
expansions are not measured, every node comes from the recurrence and n ≤ 10000.""",
    LAGUERRE_ORDER,
    ALPHA_PARAMETER,
    "gauss_laguerre_slice",
    """>>> import numpy as np
>>> from kavlor import gauss_laguerre
>>> x, w = gauss_laguerre(10, alpha=2.5)
>>> round(float(np.sum(w * x) / np.sum(w)), 12)
3.5
""",
)


def significant_range_doc(title: str, rule_call: str, order: str, parameter: str, examples: str) -> str:
    """The numpydoc of the function that gives the run of significant elements of a rule."""
    return f"""The elements of the n-point {title} rule whose weight is above min_weight, as a range.

The 0-based bounds of the nodes whose plain weight w is above min_weight: element i of
``{rule_call}`` is in the range exactly when ``w[i] > min_weight``. With the default 0,
the nodes whose weight does not underflow to 0 (large rules have many that do; their
scaled and log weights do not). The weights rise to one peak and fall, so these nodes
are one run; ``range(0, 0)`` when no weight is above min_weight.

Found in O(1): the run's ends are estimated from the asymptotic distribution of the
nodes and the shape of ln w, refined from the single nodes there, and settled by a
search that starts at the estimate and doubles its steps; a few dozen nodes at most,
whatever n, and the ends decided by the weights themselves.

Parameters
----------
{order}
{parameter}
min_weight : float, optional
    The threshold, 0 ≤ min_weight < inf; 0 by default.

Returns
-------
range
    The elements start ≤ i < stop, by increasing x.

Raises
------
TypeError
    If an argument has the wrong type; the message names it.
ValueError
    If n, min_weight or alpha is out of range; the message names the argument, its
    value and the range.

Examples
--------
{examples}"""


HERMITE_RANGE_DOC = significant_range_doc(
    "Gauss–Hermite",
    "gauss_hermite(n, probabilists=probabilists)",
    HERMITE_ORDER,
    PROBABILISTS_PARAMETER,
    """>>> from kavlor import gauss_hermite_range, gauss_hermite_node
>>> gauss_hermite_range(1000)
range(138, 862)
>>> run = gauss_hermite_range(4294967295, min_weight=1e-300)
>>> len(run), gauss_hermite_node(4294967295, run.start - 1).w <= 1e-300 < gauss_hermite_node(4294967295, run.start).w
(1539161, True)
""",
)

LAGUERRE_RANGE_DOC = significant_range_doc(
    "generalised Gauss–Laguerre",
    "gauss_laguerre(n, alpha)",
    LAGUERRE_ORDER,
    ALPHA_PARAMETER,
    """>>> from kavlor import gauss_laguerre_range
>>> gauss_laguerre_range(1000)
range(0, 532)
>>> gauss_laguerre_range(1000, 20.0, min_weight=1e-10)  # cut at both ends
range(4, 209)
""",
)
