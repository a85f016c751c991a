"""The command line, `kavlor N [--a A --b B] [--angles] [--out FILE]`: what it prints and
saves is gauss_legendre's rule to the last bit, and bad arguments end in exit status 2."""

import subprocess
import sys
import sysconfig
from pathlib import Path

import numpy as np
import pytest

import kavlor
from kavlor.__main__ import main

COMMANDS = [[sys.executable, "-m", "kavlor"], [str(Path(sysconfig.get_path("scripts")) / "kavlor")]]


def reprs(*columns: np.ndarray) -> list[list[str]]:
    # repr is exact and tells -0.0 from 0.0: equal reprs are equal bits.
    return [[repr(v) for v in column.tolist()] for column in columns]


def parsed(lines: list[str], separator: str) -> list[list[str]]:
    return [[repr(float(v)) for v in column] for column in zip(*(line.split(separator) for line in lines))]


@pytest.mark.parametrize(
    ("argv", "n", "a", "b", "angles"),
    [
        (["1"], 1, -1.0, 1.0, False),
        (["3"], 3, -1.0, 1.0, False),
        (["3", "--a", "0", "--b", "2"], 3, 0.0, 2.0, False),
        (["6", "--a=-3.5", "--b=1e300"], 6, -3.5, 1e300, False),
        (["5", "--a", "2", "--b", "-1"], 5, 2.0, -1.0, False),
        (["3", "--angles"], 3, -1.0, 1.0, True),
        (["4", "--angles", "--a", "0", "--b", "10"], 4, 0.0, 10.0, True),
    ],
)
def test_prints_rule(capsys: pytest.CaptureFixture[str], argv: list[str], n: int, a: float, b: float,
                     angles: bool) -> None:
    assert main(argv) == 0
    out, err = capsys.readouterr()
    header, *lines = out.splitlines()
    assert header.startswith("# ") and header.endswith("theta w" if angles else "x w"), header
    assert (argv, parsed(lines, " ")) == (argv, reprs(*kavlor.gauss_legendre(n, a, b, angles=angles)))
    assert err == ""


@pytest.mark.parametrize("angles", [False, True])
@pytest.mark.parametrize("suffix", [".npy", ".csv"])
def test_saves_rule(capsys: pytest.CaptureFixture[str], tmp_path: Path, suffix: str, angles: bool) -> None:
    path = tmp_path / f"rule{suffix}"
    assert main(["7", "--a", "0", "--b", "3", "--out", str(path)] + ["--angles"] * angles) == 0
    if suffix == ".npy":
        saved = np.load(path)
        assert (saved.dtype, saved.shape) == (np.float64, (7, 2))
        got = reprs(saved[:, 0], saved[:, 1])
    else:
        header, *lines = path.read_text(encoding="ascii").splitlines()
        assert header == ("theta,w" if angles else "x,w")
        got = parsed(lines, ",")
    assert got == reprs(*kavlor.gauss_legendre(7, 0.0, 3.0, angles=angles))
    assert capsys.readouterr() == ("", "")


@pytest.mark.parametrize(
    ("argv", "message"),
    [
        (["3", "--out", "rule.txt"], "--out must name a .npy or .csv file; got rule.txt"),
        (["3", "--out", "rule"], "--out must name a .npy or .csv file; got rule"),
        (["0"], "n must be an integer with 1 ≤ n ≤ 4294967295; got 0"),
        (["4294967296"], "n must be an integer with 1 ≤ n ≤ 4294967295; got 4294967296"),
        (["three"], "argument N: invalid int value: 'three'"),
        (["3", "--a", "inf"], "a must be a finite real number; got inf"),
        (["3", "--b", "nan"], "b must be a finite real number; got nan"),
        ([], "the following arguments are required: N"),
    ],
)
def test_rejects_bad_arguments(capsys: pytest.CaptureFixture[str], argv: list[str], message: str) -> None:
    with pytest.raises(SystemExit) as exit:
        main(argv)
    out, err = capsys.readouterr()
    assert (exit.value.code, out) == (2, "")
    assert err.startswith("usage: kavlor ") and err.endswith(f"\nkavlor: error: {message}\n"), err


@pytest.mark.parametrize("command", COMMANDS, ids=["python -m kavlor", "kavlor"])
def test_runs_as_program(command: list[str]) -> None:
    result = subprocess.run(command + ["3", "--a", "1", "--b", "2"], capture_output=True, text=True)
    assert (result.returncode, result.stderr) == (0, "")
    assert parsed(result.stdout.splitlines()[1:], " ") == reprs(*kavlor.gauss_legendre(3, 1.0, 2.0))


def test_program_rejects_without_traceback() -> None:
    result = subprocess.run(COMMANDS[0] + ["4294967296"], capture_output=True, text=True)
    assert result.returncode == 2 and "kavlor: error: n must be" in result.stderr, result.stderr
    assert "Traceback" not in result.stderr


def test_reader_stopping_early_is_quiet() -> None:
    # As in `kavlor 200000 | head -2`: far more lines than the pipe holds.
    with subprocess.Popen(COMMANDS[0] + ["200000"], stdout=subprocess.PIPE, stderr=subprocess.PIPE) as program:
        assert program.stdout is not None and program.stderr is not None
        program.stdout.readline()
        program.stdout.close()
        err = program.stderr.read()
    assert (program.returncode, err) == (1, b"")
