"""The faithful evaluation's constants in src/core/faithful_tables.inc: regenerated
byte for byte (the fit of the expansions included), and the properties the
sin/cos kernel's reduction relies on."""

from __future__ import annotations

import re
from fractions import Fraction
from pathlib import Path

import mpmath
import pytest

from tools import gen_faithful_tables as gen

ROOT = Path(__file__).resolve().parents[2]
INC = ROOT / "src" / "core" / "faithful_tables.inc"

TEXT = INC.read_text(encoding="utf-8")
TABLES = {
    name: [float(v) for v in body.replace(",", " ").split()]
    for name, body in re.findall(r"constexpr double (\w+)\[\] = \{(.*?)\};", TEXT, re.S)
}


def test_regenerates_byte_for_byte():
    assert gen.render(gen.compute_tables()) == TEXT


def test_header_names_generator_and_precision():
    first = TEXT.splitlines()[0]
    assert "tools/gen_faithful_tables.py" in first and "do not edit" in first and "60 significant digits" in first


def _bits(value: float) -> int:
    """Significant bits of a double."""
    mantissa = Fraction(value).numerator
    return mantissa.bit_length() - (mantissa & -mantissa).bit_length() + 1


def test_reduction_constants():
    """N A and N B are exact for N < 256, and A + B + C is pi/128 to far below 2^-106 of it."""
    a, b, c = TABLES["PiOver128Parts"]
    assert _bits(a) <= 45 and _bits(b) <= 45
    with mpmath.workdps(60):
        rest = abs(mpmath.mpf(a) + b + c - mpmath.pi / 128)
        assert rest < mpmath.mpf(2) ** -140


@pytest.mark.parametrize("N", [0, 1, 31, 32, 63, 64])
def test_sin_cos_table(N):
    """Double-double sin and cos of N pi/128; cos(pi/2) exactly 0, sin(0) exactly 0."""
    with mpmath.workdps(60):
        angle = N * mpmath.pi / 128
        for name, want in (("Sin", mpmath.sin(angle)), ("Cos", mpmath.cos(angle))):
            got = mpmath.mpf(TABLES[name + "Hi"][N]) + TABLES[name + "Lo"][N]
            assert abs(got - want) <= mpmath.mpf(2) ** -106 * abs(want) or got == 0 == N % 64, (name, N)
    assert TABLES["CosHi"][64] == TABLES["CosLo"][64] == TABLES["SinHi"][0] == 0.0
