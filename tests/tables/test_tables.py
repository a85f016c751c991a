"""Tests of the constant tables in src/core/kavlor_tables.inc.

The regeneration test recomputes every table at high precision and compares
the checked-in file byte for byte; the other tests read the checked-in file
itself and check known values and the structure of the Gauss-Legendre rules.
"""

from __future__ import annotations

import math
import re
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

from tools import gen_tables as gen

ROOT = Path(__file__).resolve().parents[2]
INC = ROOT / "src" / "core" / "kavlor_tables.inc"


def _parse(text: str):
    """Arrays (name -> list of floats) and pointer tables (name -> member names)."""
    text = re.sub(r"//[^\n]*", "", text)
    arrays = {
        name: [float(v) for v in body.replace(",", " ").split()]
        for name, body in re.findall(r"constexpr double (\w+)\[\] = \{(.*?)\};", text, re.S)
    }
    pointers = {
        name: body.replace(",", " ").split()
        for name, size, body in re.findall(r"constexpr const double\* (\w+)\[(\d+)\] = \{(.*?)\};", text, re.S)
        if int(size) == len(body.replace(",", " ").split())
    }
    return arrays, pointers


TEXT = INC.read_text(encoding="utf-8")
ARRAYS, POINTERS = _parse(TEXT)

# Order n -> (angle array, weight array) with n // 2 entries each.
RULES = {
    n: (f"{'Even' if n % 2 == 0 else 'Odd'}ThetaZero{n // 2}", f"{'Even' if n % 2 == 0 else 'Odd'}W{n // 2}")
    for n in range(2, gen.MAX_ORDER + 1)
}
ANGLE_ARRAYS = [a for a, _ in RULES.values()]


def test_regenerated_file_is_identical():
    want = gen.render(gen.compute_tables())
    got = INC.read_bytes().decode("utf-8")
    diff = next(
        ((i + 1, a, b) for i, (a, b) in enumerate(zip(got.splitlines(), want.splitlines())) if a != b),
        ("end", len(got), len(want)),
    )
    assert got == want, f"{INC} is stale, first difference (line, got, want): {diff!r}"


def test_header_names_generator():
    first = TEXT.splitlines()[0]
    assert first.startswith("//") and "tools/gen_tables.py" in first and "do not edit" in first, first


def test_definitions_only():
    bad = [line for line in TEXT.splitlines() if line.lstrip().startswith(("#", "namespace", "using"))]
    assert not bad, bad


CHECK_VALUES = [
    ("Cl", 0, 1.0),
    ("Cl", 1, 1.0),
    ("Cl", 2, -0.5),
    ("Cl", 3, -1.5),
    ("Cl", 4, 0.375),
    ("Cl", 5, 1.875),
    ("Cl", 62, -0.10092368634714098),  # exact tie, rounded away from zero
    ("Cl", 97, 7.878530569639918),
    ("Cl", 98, -0.08039316907795835),
    ("Cl", 99, -7.958923738717876),
    ("Cl", 100, 0.07958923738717877),
    ("EvenThetaZero1", 0, 0.9553166181245093),
    ("EvenW1", 0, 1.0),
    ("OddThetaZero1", 0, 0.684719203002283),
    ("OddW1", 0, 0.5555555555555556),
    ("EvenThetaZero2", 0, 1.2238995864703726),
    ("EvenThetaZero2", 1, 0.533295680249127),
    ("EvenW2", 0, 0.6521451548625461),
    ("EvenW2", 1, 0.34785484513745385),
    ("OddThetaZero2", 0, 1.0021768036431216),
    ("OddThetaZero2", 1, 0.43663494922552215),
    ("OddW2", 0, 0.47862867049936647),
    ("OddW2", 1, 0.23692688505618908),
    ("EvenThetaZero50", 0, 1.5551667060340237),
    ("EvenThetaZero50", 1, 1.5239074648905824),
    ("EvenThetaZero50", 48, 0.054925923722497376),
    ("EvenThetaZero50", 49, 0.023928513799576872),
    ("EvenW50", 0, 0.031255423453863354),
    ("EvenW50", 1, 0.031224884254849358),
    ("EvenW50", 48, 0.0017093926535181052),
    ("EvenW50", 49, 0.0007346344905056717),
    ("OddThetaZero49", 0, 1.5392229300352103),
    ("OddThetaZero49", 1, 1.50764953407173),
    ("OddThetaZero49", 47, 0.055477938431281563),
    ("OddThetaZero49", 48, 0.02416899936118312),
    ("OddW49", 0, 0.03155766036791123),
    ("OddW49", 1, 0.03151046648162835),
    ("OddW49", 47, 0.001743906958219245),
    ("OddW49", 48, 0.0007494736467374053),
]


@pytest.mark.parametrize("name,index,want", CHECK_VALUES)
def test_check_value(name, index, want):
    got = ARRAYS[name][index]
    assert got == want, f"{name}[{index}]: got {got!r}, want {want!r}"


SIZES = [("Cl", 101)] + [(a, n // 2) for n, pair in RULES.items() for a in pair]


@pytest.mark.parametrize("name,size", SIZES)
def test_size(name, size):
    got = len(ARRAYS.get(name, ()))
    assert got == size, f"{name}: got {got} entries, want {size}"


def test_array_order():
    want = (
        ["Cl"]
        + [name for n in range(2, gen.MAX_ORDER + 1, 2) for name in RULES[n]]
        + [name for n in range(3, gen.MAX_ORDER, 2) for name in RULES[n]]
        + [f"Even{kind}{m}" for m in range(1, 51) for kind in ("X", "ThetaLo")]
        + [f"Odd{kind}{m}" for m in range(1, 50) for kind in ("X", "ThetaLo")]
        + ["MiddleW"]
    )
    got = list(ARRAYS)
    assert got == want, f"got {got}, want {want}"


@pytest.mark.parametrize(
    "name,members",
    [
        ("EvenThetaZeros", [f"EvenThetaZero{m}" for m in range(1, 51)]),
        ("EvenWeights", [f"EvenW{m}" for m in range(1, 51)]),
        ("OddThetaZeros", [f"OddThetaZero{m}" for m in range(1, 50)]),
        ("OddWeights", [f"OddW{m}" for m in range(1, 50)]),
    ],
)
def test_pointer_table(name, members):
    got = POINTERS.get(name)
    assert got == members, f"{name}: got {got}, want {members}"


@pytest.mark.parametrize("name", ANGLE_ARRAYS)
def test_angles_decreasing_in_open_quarter_turn(name):
    a = ARRAYS[name]
    ok = all(0 < t < math.pi / 2 for t in a) and all(x > y for x, y in zip(a, a[1:]))
    assert ok, f"{name}: {[repr(t) for t in a]} not strictly decreasing in (0, pi/2)"


@pytest.mark.parametrize("name", [w for _, w in RULES.values()])
def test_weights_decreasing(name):
    w = ARRAYS[name]
    ok = all(x > 0 for x in w) and all(x > y for x, y in zip(w, w[1:]))
    assert ok, f"{name}: {[repr(x) for x in w]} not positive and strictly decreasing"


def _rule_weights(n: int) -> list[float]:
    """All n weights of order n: the tabulated half twice, plus the middle one."""
    w = 2 * ARRAYS[RULES[n][1]] if n >= 2 else []
    if n % 2:
        c = ARRAYS["Cl"][n]
        w.append(2.0 / (c * c))
    return w


@pytest.mark.parametrize("n", range(1, gen.MAX_ORDER + 1))
def test_weight_sum(n):
    total = sum(map(Fraction, _rule_weights(n)), Fraction(0))
    err = total - 2
    assert abs(err) <= Fraction(1, 2**53), (
        f"order {n}: sum of weights {float(total)!r} (exact minus 2 = {float(err)!r}), "
        f"want 2 within 2^-53 = {2.0**-53!r}"
    )


@pytest.mark.parametrize("n", range(2, gen.MAX_ORDER + 1))
def test_agrees_with_numpy_leggauss(n):
    # An independent double-precision rule, so only agreement to ~1e-10 is expected.
    x, w = np.polynomial.legendre.leggauss(n)
    m = n // 2
    want_t = [math.acos(x[n - k]) for k in range(m, 0, -1)]
    want_w = [float(w[n - k]) for k in range(m, 0, -1)]
    got_t, got_w = ARRAYS[RULES[n][0]], ARRAYS[RULES[n][1]]
    dev = max(abs(g - e) / e for g, e in zip(got_t + got_w, want_t + want_w))
    assert dev < 1e-10, (
        f"order {n}: max relative deviation {dev!r} from numpy.leggauss; "
        f"got {got_t!r} {got_w!r}, want {want_t!r} {want_w!r}"
    )
