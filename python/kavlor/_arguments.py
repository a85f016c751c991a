"""The checks of the package's arguments, one per kind of argument, each raising TypeError for
the wrong type and ValueError naming the argument, its value and the range."""

from __future__ import annotations

import math
import numbers
import operator
from typing import Any

import numpy as np
import numpy.typing as npt

from kavlor._families import BY_NAME, ENDS, RULES, Family

LARGEST_ORDER = 4294967295
# The rules on infinite intervals, which integrate takes beside the families of RULES.
INFINITE_RULES = ("hermite", "laguerre")

FloatArray = npt.NDArray[np.float64]
# A yes-or-no argument: Python's bool, or NumPy's.
Flag = bool | np.bool_


def shown(name: str, value: Any) -> str:
    """`name=repr(value)`, or a description where repr refuses (ints of more than 4300 digits)."""
    try:
        return f"{name}={value!r}"
    except ValueError:
        return f"an integer of {int(value).bit_length()} bits"


def check_integer(value: Any, name: str, low: int, high: float, range_text: str) -> int:
    """value as an int in low..high: TypeError unless it is an integer (an int, or anything
    with __index__, as kavlor._native takes it), ValueError naming the argument, its value
    and the range otherwise, in the words of kavlor._native."""
    try:
        integer = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer; got {type(value).__name__}") from None
    if not low <= integer <= high:
        raise ValueError(f"{name} must satisfy {range_text}; got {shown(name, integer)}")
    return integer


def check_order(n: Any) -> int:
    """n as an int in 1..LARGEST_ORDER: TypeError for a non-integer, ValueError out of range."""
    return check_integer(n, "n", 1, LARGEST_ORDER, f"1 ≤ n ≤ {LARGEST_ORDER}")


def check_scipy_order(n: Any) -> int:
    """n as SciPy's roots_* functions take it: any number equal to a positive integer, with
    SciPy's error otherwise."""
    m = int(n)
    if n < 1 or n != m:
        raise ValueError("n must be a positive integer.")
    return m


def check_interval(a: Any, b: Any) -> tuple[float, float]:
    """The interval ends as finite floats: TypeError unless each is a real number (bool is
    not), ValueError naming the end when it is not finite as a double."""
    ends = []
    for name, value in (("a", a), ("b", b)):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{name} must be a real number; got {type(value).__name__}")
        try:
            end = float(value)
        except OverflowError:  # an int or Fraction beyond the largest double, such as 10**400
            end = math.nan
        if not math.isfinite(end):
            raise ValueError(f"{name} must be a finite real number; got {shown(name, value)}")
        ends.append(end)
    return ends[0], ends[1]


def check_real(value: Any, name: str, low: float = -math.inf, strict: bool = True) -> float:
    """A real number as a finite float above `low` (at least `low` unless strict): TypeError
    unless it is a real number (bool is not), ValueError naming it, its value and the range,
    in the words of kavlor._native."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number; got {type(value).__name__}")
    try:
        real = float(value)
    except OverflowError:  # an int or Fraction beyond the largest double, such as 10**400
        real = math.inf
    if not (math.isfinite(real) and (real > low or (not strict and real == low))):
        lower = "-inf <" if low == -math.inf else f"{low!r} {'<' if strict else '≤'}"
        raise ValueError(f"{name} must satisfy {lower} {name} < inf; got {name}={real!r}")
    return real


def check_infinite_interval(a: Any, b: Any, rule: str) -> tuple[float, float, float]:
    """The interval of a rule on an infinite interval as (origin, direction, sign): the rule's
    nodes t go to x = origin + direction t, and the sum is multiplied by sign. Gauss–Hermite
    takes (-inf, inf), or (inf, -inf) for the negative; Gauss–Laguerre [a, inf) for finite a,
    (-inf, b] mirrored (x = b - t), and the two reversed for the negatives. TypeError unless a
    and b are real numbers, ValueError naming them otherwise."""
    ends = []
    for name, value in (("a", a), ("b", b)):
        if isinstance(value, bool) or not isinstance(value, numbers.Real):
            raise TypeError(f"{name} must be a real number; got {type(value).__name__}")
        try:
            ends.append(float(value))
        except OverflowError:  # an int or Fraction beyond the largest double, such as 10**400
            ends.append(math.nan)
    first, second = ends
    if rule == "hermite":
        if math.isinf(first) and math.isinf(second) and first != second:
            return 0.0, 1.0, 1.0 if first < second else -1.0
        raise ValueError(
            f"rule='hermite' integrates over (-inf, inf): a and b must be -inf and inf (or inf and -inf); "
            f"got a={first!r}, b={second!r}"
        )
    if math.isinf(first) != math.isinf(second) and not math.isnan(first) and not math.isnan(second):
        if math.isfinite(first):
            return first, 1.0 if second > 0 else -1.0, 1.0 if second > 0 else -1.0
        return second, 1.0 if first > 0 else -1.0, -1.0 if first > 0 else 1.0
    raise ValueError(
        "rule='laguerre' integrates over [a, inf) or (-inf, b]: one of a and b must be infinite and the "
        f"other finite; got a={first!r}, b={second!r}"
    )


def check_for_rule(value: Any, default: Any, name: str, rule: str, owner: str) -> None:
    """A keyword of one rule (alpha of "laguerre", probabilists of "hermite") given another rule
    with a value other than its default: ValueError, in the words of check_end_for_rule."""
    if rule != owner and value != default:
        raise ValueError(f"{name} is for rule={owner!r} only; got {name}={value!r} with rule={rule!r}")


def check_chunk(chunk: Any) -> int:
    """chunk as a positive int: TypeError for a non-integer, ValueError below 1. A chunk
    beyond the order is cut to the order."""
    return check_integer(chunk, "chunk", 1, math.inf, "chunk ≥ 1")


def check_family_order(n: Any, family: Family) -> int:
    """n as an int in the family's range, from its least order to LARGEST_ORDER."""
    smallest = family.smallest_order
    return check_integer(n, "n", smallest, LARGEST_ORDER, f"{smallest} ≤ n ≤ {LARGEST_ORDER}")


def check_rule_order(n: Any, rule: str) -> int:
    """n as an int in the range of the family named `rule`."""
    return check_family_order(n, BY_NAME[rule])


def check_flag(value: Any, name: str) -> bool:
    """A yes-or-no argument as a bool: True or False, or NumPy's np.True_ or np.False_;
    TypeError for anything else, whose truth is no answer (the string "no" is true)."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False; got {type(value).__name__}")


def check_choice(value: Any, name: str, choices: tuple[str, ...]) -> str:
    """A string argument that names one of `choices`: TypeError unless it is a str,
    ValueError naming it and the choices otherwise, in the words of kavlor._native."""
    words = " or ".join(", ".join(repr(choice) for choice in choices).rsplit(", ", 1))
    if not isinstance(value, str):
        raise TypeError(f"{name} must be {words}; got {type(value).__name__}")
    if value not in choices:
        raise ValueError(f"{name} must be {words}; got {shown(name, str(value))}")
    return str(value)


def check_end(end: Any) -> str:
    """The fixed end of a rule that has one (Gauss–Radau), "a" or "b"."""
    return check_choice(end, "end", ENDS)


def check_rule(rule: Any, infinite: bool = False) -> str:
    """rule as the name of one of the families, RULES, or with `infinite` also of the rules
    on infinite intervals, INFINITE_RULES."""
    return check_choice(rule, "rule", RULES + INFINITE_RULES if infinite else RULES)


def check_end_for_rule(end: Any, rule: str) -> str:
    """The fixed end, "a" or "b", of a rule that has one (Gauss–Radau); the other rules take
    the default alone."""
    fixed_end = check_end(end)
    if fixed_end != "a" and (rule not in BY_NAME or not BY_NAME[rule].has_end):
        with_end = " or ".join(repr(family.name) for family in BY_NAME.values() if family.has_end)
        raise ValueError(f"end is for rule={with_end} only; got end={fixed_end!r} with rule={rule!r}")
    return fixed_end


def check_integrand(f: Any, args: Any) -> tuple[Any, ...]:
    """The extra arguments of the integrand f(x, *args) as a tuple, once f is seen to be
    callable: TypeError otherwise, and when args is not a tuple (SciPy's fixed_quad takes
    only tuples; a list would be unpacked, a single number not)."""
    if not callable(f):
        raise TypeError(f"f must be callable; got {type(f).__name__}")
    if not isinstance(args, tuple):
        raise TypeError(f"args must be a tuple of extra arguments of f; got {type(args).__name__}")
    return args
