"""The table of rule families: every family's public functions exist with their numpydoc
sections and signatures, and reach the native entry points with the family's own number."""

import numpy as np
import pytest

import kavlor
from kavlor import _native
from kavlor._families import FAMILIES

SECTIONS = {
    "rule": ["Parameters", "Returns", "Raises", "See Also", "Examples"],
    "slice": ["Parameters", "Returns", "Raises", "Examples"],
    "node": ["Parameters", "Returns", "Raises", "Examples"],
}


def public_functions(family):
    return {
        "rule": getattr(kavlor, family.rule_name),
        "slice": getattr(kavlor, family.slice_name),
        "node": getattr(kavlor, family.node_name),
    }


@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.name)
def test_each_function_has_its_sections_and_its_order_range(family):
    for kind, function in public_functions(family).items():
        doc = function.__doc__
        lines = doc.splitlines()
        headings = [line for line, under in zip(lines, lines[1:]) if under and set(under) == {"-"}]
        assert headings == SECTIONS[kind], (function.__name__, headings)
        assert f"{family.smallest_order} ≤ n ≤ 4294967295" in doc
        # A native function's doc begins with its signature line.
        summary = next(line for line in lines if line and not line.startswith(f"{function.__name__}("))
        assert family.title in summary
        assert function.__name__ in kavlor.__all__
        assert ("\nend : " in doc) == family.has_end


@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.name)
def test_each_family_reaches_the_native_entry_points(family):
    """The public functions give the bits of rule_node and rule_slice with the family's number,
    and refuse orders below the family's least one with its range."""
    n = 7
    end = {"end": "b"} if family.has_end else {}
    native_end = "b" if family.has_end else None
    functions = public_functions(family)
    x, w, theta = _native.rule_slice(family.native, n, 0, n, end=native_end, angles=True)
    assert all(np.array_equal(a, b) for a, b in zip(functions["slice"](n, 0, n, angles=True, **end), (x, w, theta)))
    assert functions["node"](n, 3, **end) == _native.rule_node(family.native, n, 3, native_end)
    assert functions["node"](n, 3, **end).x == x[3]
    assert np.array_equal(functions["rule"](n, **end)[1], w)
    below = family.smallest_order - 1
    for call in (
        lambda: functions["node"](below, 0, **end),
        lambda: functions["slice"](below, 0, 0, **end),
        lambda: functions["rule"](below, **end),
    ):
        message = f"^n must satisfy {family.smallest_order} ≤ n ≤ 4294967295; got n={below}$"
        with pytest.raises(ValueError, match=message):
            call()
