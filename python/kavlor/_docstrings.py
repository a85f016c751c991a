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
