"""The command line, `kavlor N [--a A --b B] [--rule R [--end a|b]] [--angles] [--out FILE]` and
`kavlor N --rule hermite|laguerre [--probabilists] [--alpha ALPHA] [--weights W]`: what it prints
and saves is gauss_legendre's (gauss_radau's, gauss_hermite's, gauss_laguerre's) rule to the last
bit, bad arguments end in exit status 2, and --out writes a file whole or not at all, and only where
it should."""

import contextlib
import io
import os
import signal
import stat
import subprocess
import sys
import sysconfig
from collections.abc import Iterator, Sequence
from pathlib import Path

import numpy as np
import pytest

import kavlor
import kavlor.__main__
from kavlor.__main__ import main

COMMANDS = [[sys.executable, "-m", "kavlor"], [str(Path(sysconfig.get_path("scripts")) / "kavlor")]]


def reprs(*columns: np.ndarray) -> list[list[str]]:
    # repr is exact and tells -0.0 from 0.0: equal reprs are equal bits.
    return [[repr(v) for v in column.tolist()] for column in columns]


def parsed(lines: list[str], separator: str) -> list[list[str]]:
    return [[repr(float(v)) for v in column] for column in zip(*(line.split(separator) for line in lines))]


@pytest.fixture(params=[None, 3], ids=["slices as shipped", "slices of 3"])
def slice_size(request: pytest.FixtureRequest, monkeypatch: pytest.MonkeyPatch) -> None:
    """Slices of 3 nodes put several slice boundaries, and a short last slice, in small rules."""
    if request.param is not None:
        monkeypatch.setattr(kavlor.__main__, "SLICE", request.param)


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
        (["3", "--a", "-1e3", "--b", "-2"], 3, -1000.0, -2.0, False),
        (["8", "--b", "-.5", "--a", "-1E-300", "--angles"], 8, -1e-300, -0.5, True),
        (["11", "--a", "-7"], 11, -7.0, 1.0, False),
    ],
)
@pytest.mark.usefixtures("slice_size")
def test_prints_rule(
    capsys: pytest.CaptureFixture[str], argv: list[str], n: int, a: float, b: float, angles: bool
) -> None:
    assert main(argv) == 0
    out, err = capsys.readouterr()
    header, *lines = out.splitlines()
    assert header.startswith("# ") and header.endswith("theta w" if angles else "x w"), header
    assert (argv, parsed(lines, " ")) == (argv, reprs(*kavlor.gauss_legendre(n, a, b, angles=angles)))
    assert err == ""


@pytest.mark.parametrize(
    ("argv", "end", "header"),
    [
        (
            ["4", "--end", "b", "--a", "0", "--b", "1"],
            "b",
            "4-point Gauss-Radau rule on [0.0, 1.0], the end b a node: x w",
        ),
        (["4", "--end", "a", "--a", "0", "--b", "1"], "a", "4-point Gauss-Radau rule on [0.0, 1.0]: x w"),
        (["7", "--end", "b", "--angles"], "b", "7-point Gauss-Radau rule on [-1.0, 1.0], the end b a node: theta w"),
        (
            ["9", "--end", "b", "--a", "3", "--b", "-2"],
            "b",
            "9-point Gauss-Radau rule on [3.0, -2.0], the end b a node: x w",
        ),
        (["1", "--end", "b"], "b", "1-point Gauss-Radau rule on [-1.0, 1.0], the end b a node: x w"),
    ],
)
@pytest.mark.usefixtures("slice_size")
def test_prints_the_radau_rule_with_either_end(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, argv: list[str], end: str, header: str
) -> None:
    """--end b fixes the end b, with the bits of gauss_radau(..., end="b"), printed and saved."""
    args = kavlor.__main__.parser().parse_args(kavlor.__main__.joined_values(argv))
    want = kavlor.gauss_radau(args.n, args.a, args.b, end=end, angles=args.angles)
    assert main(argv + ["--rule", "radau"]) == 0
    out, err = capsys.readouterr()
    assert (out.splitlines()[0], parsed(out.splitlines()[1:], " "), err) == (f"# {header}", reprs(*want), "")
    assert main(argv + ["--rule", "radau", "--out", str(tmp_path / "rule.npy")]) == 0
    assert np.load(tmp_path / "rule.npy").tobytes() == np.column_stack(want).tobytes()


# The rules on infinite intervals: the options, and the rule they give.
INFINITE = [
    (
        ["5", "--rule", "hermite"],
        lambda: kavlor.gauss_hermite(5),
        "Gauss-Hermite rule, weight e^(-x^2) on (-inf, inf): x w",
    ),
    (
        ["6", "--rule", "hermite", "--probabilists", "--weights", "scaled"],
        lambda: kavlor.gauss_hermite(6, probabilists=True, weights="scaled"),
        "Gauss-Hermite rule, weight e^(-x^2/2) on (-inf, inf): x w_scaled",
    ),
    (
        ["700", "--rule", "hermite", "--weights", "log"],
        lambda: kavlor.gauss_hermite(700, weights="log"),
        "Gauss-Hermite rule, weight e^(-x^2) on (-inf, inf): x log_w",
    ),
    (
        ["4", "--rule", "laguerre"],
        lambda: kavlor.gauss_laguerre(4),
        "Gauss-Laguerre rule, weight x^0.0 e^(-x) on [0, inf): x w",
    ),
    (
        ["7", "--rule", "laguerre", "--alpha", "-0.5", "--weights", "log"],
        lambda: kavlor.gauss_laguerre(7, -0.5, weights="log"),
        "Gauss-Laguerre rule, weight x^-0.5 e^(-x) on [0, inf): x log_w",
    ),
    (
        ["9", "--rule", "laguerre", "--alpha=2.5", "--weights", "scaled"],
        lambda: kavlor.gauss_laguerre(9, 2.5, weights="scaled"),
        "Gauss-Laguerre rule, weight x^2.5 e^(-x) on [0, inf): x w_scaled",
    ),
]


@pytest.mark.parametrize(("argv", "want", "header"), INFINITE)
@pytest.mark.usefixtures("slice_size")
def test_prints_the_rules_on_infinite_intervals(capsys: pytest.CaptureFixture[str], argv, want, header) -> None:
    assert main(argv) == 0
    out, err = capsys.readouterr()
    first, *lines = out.splitlines()
    assert (first, err) == (f"# {argv[0]}-point {header}", "")
    assert parsed(lines, " ") == reprs(*want())


@pytest.mark.parametrize(("argv", "want", "header"), INFINITE)
@pytest.mark.parametrize("suffix", [".npy", ".csv"])
def test_saves_the_rules_on_infinite_intervals(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, suffix, argv, want, header
) -> None:
    path = tmp_path / f"rule{suffix}"
    assert main([*argv, "--out", str(path)]) == 0
    if suffix == ".npy":
        whole = io.BytesIO()
        np.save(whole, np.column_stack(want()))
        assert path.read_bytes() == whole.getvalue()
    else:
        first, *lines = path.read_text(encoding="ascii").splitlines()
        assert first == "x," + header.rsplit(" ", 1)[1] and parsed(lines, ",") == reprs(*want())
    assert capsys.readouterr() == ("", "")


@pytest.mark.parametrize("angles", [False, True])
@pytest.mark.parametrize("suffix", [".npy", ".csv"])
@pytest.mark.usefixtures("slice_size")
def test_saves_rule(capsys: pytest.CaptureFixture[str], tmp_path: Path, suffix: str, angles: bool) -> None:
    path = tmp_path / f"rule{suffix}"
    path.write_text("an older file, replaced")
    assert main(["7", "--a", "0", "--b", "3", "--out", str(path)] + ["--angles"] * angles) == 0
    want = kavlor.gauss_legendre(7, 0.0, 3.0, angles=angles)
    if suffix == ".npy":
        # Byte for byte what np.save writes for the whole rule.
        whole = io.BytesIO()
        np.save(whole, np.column_stack(want))
        assert path.read_bytes() == whole.getvalue()
    else:
        header, *lines = path.read_text(encoding="ascii").splitlines()
        assert header == ("theta,w" if angles else "x,w")
        assert parsed(lines, ",") == reprs(*want)
    assert capsys.readouterr() == ("", "")
    # Nothing left beside it, and the mode a new file gets.
    umask = os.umask(0)
    os.umask(umask)
    assert (os.listdir(tmp_path), path.stat().st_mode & 0o777) == ([path.name], 0o666 & ~umask)


@pytest.mark.parametrize(
    ("argv", "message"),
    [
        (["3", "--out", "rule.txt"], "--out must name a .npy or .csv file; got rule.txt"),
        (["3", "--out", "rule"], "--out must name a .npy or .csv file; got rule"),
        (["0"], "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (["4294967296"], "n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296"),
        (["three"], "argument N: invalid int value: 'three'"),
        (["3", "--a", "inf"], "a must be a finite real number; got a=inf"),
        (["3", "--b", "nan"], "b must be a finite real number; got b=nan"),
        (["3", "--a", "-inf"], "a must be a finite real number; got a=-inf"),
        (["3", "--b", "-1e400"], "b must be a finite real number; got b=-inf"),
        (["3", "--a", "-x"], "argument --a: expected one argument"),
        (["3", "--end", "b"], "--end is for --rule radau only; got --end b with --rule legendre"),
        (["3", "--rule", "lobatto", "--end", "a"], "--end is for --rule radau only; got --end a with --rule lobatto"),
        (["3", "--rule", "radau", "--end", "c"], "argument --end: invalid choice: 'c' (choose from 'a', 'b')"),
        (
            ["3", "--rule", "hermite", "--a", "0"],
            "--a is for --rule legendre, lobatto or radau only; got --a 0.0 with --rule hermite",
        ),
        (
            ["3", "--rule", "laguerre", "--b", "2"],
            "--b is for --rule legendre, lobatto or radau only; got --b 2.0 with --rule laguerre",
        ),
        (
            ["3", "--rule", "hermite", "--angles"],
            "--angles is for --rule legendre, lobatto or radau only; got --angles with --rule hermite",
        ),
        (
            ["3", "--weights", "log"],
            "--weights is for --rule hermite or laguerre only; got --weights log with --rule legendre",
        ),
        (
            ["3", "--rule", "hermite", "--alpha", "1"],
            "--alpha is for --rule laguerre only; got --alpha 1.0 with --rule hermite",
        ),
        (
            ["3", "--rule", "laguerre", "--probabilists"],
            "--probabilists is for --rule hermite only; got --probabilists with --rule laguerre",
        ),
        (["3", "--rule", "laguerre", "--alpha", "-1"], "alpha must satisfy -1.0 < alpha < inf; got alpha=-1.0"),
        (["3", "--rule", "laguerre", "--alpha", "nan"], "alpha must satisfy -1.0 < alpha < inf; got alpha=nan"),
        (["4294967296", "--rule", "laguerre"], "n must satisfy 1 ≤ n ≤ 4294967295; got n=4294967296"),
        (["0", "--rule", "hermite"], "n must satisfy 1 ≤ n ≤ 4294967295; got n=0"),
        (
            ["3", "--rule", "hermite", "--weights", "exp"],
            "argument --weights: invalid choice: 'exp' (choose from 'plain', 'scaled', 'log')",
        ),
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
    assert result.returncode == 2 and "kavlor: error: n must satisfy" in result.stderr, result.stderr
    assert "Traceback" not in result.stderr


def test_reader_stopping_early_is_quiet() -> None:
    # As in `kavlor 200000 | head -2`: far more lines than the pipe holds.
    with subprocess.Popen(COMMANDS[0] + ["200000"], stdout=subprocess.PIPE, stderr=subprocess.PIPE) as program:
        assert program.stdout is not None and program.stderr is not None
        program.stdout.readline()
        program.stdout.close()
        err = program.stderr.read()
    assert (program.returncode, err) == (0, b"")


def test_first_lines_of_the_largest_order_come_at_once() -> None:
    """The rule of 4294967295 nodes does not fit in memory, but its slices do."""
    with subprocess.Popen(
        COMMANDS[0] + ["4294967295", "--a", "0", "--b", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    ) as program:
        assert program.stdout is not None and program.stderr is not None
        lines = [program.stdout.readline() for _ in range(4)]
        program.stdout.close()
        err = program.stderr.read()
    assert (program.returncode, err) == (0, "")
    x, w = kavlor.gauss_legendre_slice(4294967295, 0, 3)
    kavlor._rules.map_to_interval(x, w, 0.0, 1.0)
    assert parsed(lines[1:], " ") == reprs(x, w)


def close_stdout() -> None:
    os.close(1)


@pytest.mark.parametrize(
    ("argv", "stdout", "returncode", "message"),
    [
        (["3"], "closed", 1, "kavlor: error: standard output is closed\n"),
        (["3", "--out", "rule.csv"], "closed", 0, ""),
        (["100000"], "/dev/full", 1, "kavlor: error: [Errno 28] No space left on device\n"),
    ],
)
def test_output_that_cannot_be_written(
    tmp_path: Path, argv: list[str], stdout: str, returncode: int, message: str
) -> None:
    """One line on stderr, no traceback and no complaint at exit."""
    with open(os.devnull if stdout == "closed" else stdout, "w") as out:
        result = subprocess.run(
            COMMANDS[0] + argv,
            stdout=out,
            stderr=subprocess.PIPE,
            text=True,
            cwd=tmp_path,
            preexec_fn=close_stdout if stdout == "closed" else None,
        )
    assert (result.returncode, result.stderr) == (returncode, message)


@pytest.fixture
def small_disk(tmp_path: Path):
    """A 64 KiB file system, which a rule of 10^4 nodes overfills."""
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(tmp_path)], capture_output=True)
    if mounted.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs: {mounted.stderr!r}")
    try:
        yield tmp_path
    finally:
        subprocess.run(["umount", str(tmp_path)], check=True)


@pytest.mark.parametrize("suffix", [".csv", ".npy"])
@pytest.mark.parametrize("existing", [True, False], ids=["over a file", "new file"])
def test_failed_save_leaves_the_file_that_was_there(
    capsys: pytest.CaptureFixture[str], small_disk: Path, suffix: str, existing: bool
) -> None:
    path = small_disk / f"keep{suffix}"
    if existing:
        assert main(["5", "--out", str(path)]) == 0
        kept = path.read_bytes()
    assert main(["10000", "--out", str(path)]) == 1
    out, err = capsys.readouterr()
    assert out == "" and err.startswith("kavlor: error: ") and err.count("\n") == 1, err
    assert os.listdir(small_disk) == ([path.name] if existing else [])
    if existing:
        assert path.read_bytes() == kept


# The signals the tests send. The test run may have been started with some of them ignored,
# as `nohup` ignores SIGHUP and a shell SIGINT in a background job, and a child inherits what
# is ignored: the command under test starts with each at its default, as from a terminal.
SENT = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def default_signals() -> None:
    for signum in SENT:
        signal.signal(signum, signal.SIG_DFL)


def nohup_signals() -> None:
    default_signals()
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


@contextlib.contextmanager
def ignoring(signums: Sequence[int]) -> Iterator[None]:
    """The test run itself with the signals signums ignored, as under `nohup`."""
    previous = {signum: signal.signal(signum, signal.SIG_IGN) for signum in signums}
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


def test_ctrl_c_prints_one_line_and_exits_130():
    with subprocess.Popen(
        COMMANDS[0] + ["4294967295"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=default_signals
    ) as program:
        assert program.stdout is not None
        program.stdout.readline()
        program.send_signal(signal.SIGINT)
        _, err = program.communicate(timeout=60)
    assert (program.returncode, err) == (130, b"kavlor: interrupted\n")


# A rule whose .npy file takes 480 MB: seconds of writing, long after its temporary file appears.
LONG_SAVE = ["30000000", "--out", "big.npy"]


def temporary_files(directory: Path) -> set[str]:
    return {name for name in os.listdir(directory) if name.endswith(".part")}


def wait_for_new_temporary(directory: Path, program: subprocess.Popen, known: set[str] = frozenset()) -> str:
    """The name of the temporary file `program` writes, once it has written into it."""
    while program.poll() is None:
        for name in temporary_files(directory) - known:
            if (directory / name).stat().st_size > 0:
                return name
    pytest.fail(f"the run ended with status {program.returncode} before writing")


@pytest.mark.parametrize(
    ("signum", "ignored_by_the_test_run"),
    [
        pytest.param(signal.SIGINT, (), id="INT"),
        pytest.param(signal.SIGTERM, (), id="TERM"),
        pytest.param(signal.SIGHUP, (), id="HUP"),
        pytest.param(signal.SIGHUP, SENT, id="HUP, the tests run under nohup in a background job"),
    ],
)
@pytest.mark.parametrize("existing", [False, True], ids=["new file", "over a file"])
def test_signal_during_out_removes_the_temporary_file(
    tmp_path: Path, signum: int, ignored_by_the_test_run: Sequence[int], existing: bool
) -> None:
    """Listing the directory as `ls -a` would: the file that was there, and nothing else."""
    if existing:
        (tmp_path / "big.npy").write_bytes(b"kept")
    with (
        ignoring(ignored_by_the_test_run),
        subprocess.Popen(
            COMMANDS[0] + LONG_SAVE, cwd=tmp_path, stderr=subprocess.PIPE, text=True, preexec_fn=default_signals
        ) as program,
    ):
        wait_for_new_temporary(tmp_path, program)
        program.send_signal(signum)
        _, err = program.communicate(timeout=60)
    assert (program.returncode, err) == (128 + signum, "kavlor: interrupted\n" if signum == signal.SIGINT else "")
    assert sorted(os.listdir(tmp_path)) == (["big.npy"] if existing else [])
    if existing:
        assert (tmp_path / "big.npy").read_bytes() == b"kept"


def test_run_started_under_nohup_ignores_sighup(tmp_path: Path) -> None:
    """The convention of `nohup`: a command started with SIGHUP ignored goes on when the
    terminal hangs up, here until SIGTERM ends it."""
    with subprocess.Popen(
        COMMANDS[0] + LONG_SAVE, cwd=tmp_path, stderr=subprocess.PIPE, text=True, preexec_fn=nohup_signals
    ) as program:
        wait_for_new_temporary(tmp_path, program)
        program.send_signal(signal.SIGHUP)
        program.send_signal(signal.SIGTERM)
        _, err = program.communicate(timeout=60)
    assert (program.returncode, err, os.listdir(tmp_path)) == (128 + signal.SIGTERM, "", [])


def test_later_run_removes_what_a_killed_run_left(tmp_path: Path) -> None:
    """SIGKILL leaves the temporary file; the next run writing to the same file removes it and
    says so, but never the file of a run still writing."""
    with subprocess.Popen(COMMANDS[0] + LONG_SAVE, cwd=tmp_path) as killed:
        left = wait_for_new_temporary(tmp_path, killed)
        killed.kill()
    assert os.listdir(tmp_path) == [left]
    with subprocess.Popen(
        COMMANDS[0] + LONG_SAVE, cwd=tmp_path, stderr=subprocess.PIPE, text=True, preexec_fn=default_signals
    ) as live:
        writing = wait_for_new_temporary(tmp_path, live, {left})
        short = subprocess.run(COMMANDS[0] + ["5", "--out", "big.npy"], cwd=tmp_path, capture_output=True, text=True)
        assert (short.returncode, short.stderr) == (0, "")
        assert sorted(os.listdir(tmp_path)) == sorted(["big.npy", writing])
        live.send_signal(signal.SIGTERM)
        _, err = live.communicate(timeout=60)
    assert err == f"kavlor: removed {tmp_path / left}, left by a run that did not finish\n"
    assert os.listdir(tmp_path) == ["big.npy"]
    assert np.array_equal(np.load(tmp_path / "big.npy"), np.column_stack(kavlor.gauss_legendre(5)))


@pytest.mark.parametrize(
    ("left", "removed"),
    [
        (".r.csv.0123abcd.part", True),
        (".r.csv.zzzzzzzz.part", False),
        (".r.csv.0123abc_.part", False),
        (".r.csv.0123ABCD.part", False),
        (".r.csv.0123abcd0.part", False),
    ],
)
def test_later_run_removes_only_names_a_run_gives(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, left: str, removed: bool
) -> None:
    """A run's temporary file is .NAME.XXXXXXXX.part with eight lowercase hex digits: other
    files, however alike, are not the command's to remove."""
    (tmp_path / left).write_text("left")
    assert main(["3", "--out", str(tmp_path / "r.csv")]) == 0
    assert sorted(os.listdir(tmp_path)) == sorted(["r.csv"] + [left] * (not removed))
    message = f"kavlor: removed {tmp_path / left}, left by a run that did not finish\n"
    assert capsys.readouterr() == ("", message if removed else "")


@pytest.mark.parametrize(
    ("name", "stem"),
    [
        pytest.param("r" * 246 + ".csv", "r" * 240, id="250 bytes"),
        pytest.param("r" * 251 + ".csv", "r" * 240, id="255 bytes"),
        pytest.param("r" + "é" * 125 + ".csv", "r" + "é" * 119, id="255 bytes, cut before a character"),
    ],
)
def test_out_with_the_longest_names(capsys: pytest.CaptureFixture[str], tmp_path: Path, name: str, stem: str) -> None:
    """A temporary file's name holds at most the first 240 bytes of the name, whole characters,
    so that it fits in the 255 bytes a name may have: every name can be written, and the
    leftovers of its runs are found."""
    left = f".{stem}.0123abcd.part"
    (tmp_path / left).write_text("left")
    assert main(["3", "--out", str(tmp_path / name)]) == 0
    assert (os.listdir(tmp_path), (tmp_path / name).read_text()) == ([name], rule_text(3))
    assert capsys.readouterr() == ("", f"kavlor: removed {tmp_path / left}, left by a run that did not finish\n")


def test_later_run_leaves_a_fifo_put_in_after_the_listing(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    """Another user may replace a leftover by a FIFO between the listing of the directory and
    the opening of the file: a FIFO opened to read without O_NONBLOCK waits for a writer forever."""
    left = tmp_path / ".r.csv.0123abcd.part"
    left.write_text("left")
    opening = os.open

    def swap_then_open(path: Path, flags: int, *args: int) -> int:
        if Path(path) == left and left.is_file():
            left.unlink()
            os.mkfifo(left)
        is_fifo = os.path.lexists(path) and stat.S_ISFIFO(os.lstat(path).st_mode)
        assert not (is_fifo and flags & (os.O_WRONLY | os.O_RDWR | os.O_NONBLOCK) == 0), f"{path} would block"
        return opening(path, flags, *args)

    monkeypatch.setattr(os, "open", swap_then_open)
    assert main(["3", "--out", str(tmp_path / "r.csv")]) == 0
    assert capsys.readouterr() == ("", "")
    assert stat.S_ISFIFO(left.lstat().st_mode) and (tmp_path / "r.csv").read_text() == rule_text(3)


def rule_text(n: int) -> str:
    x, w = kavlor.gauss_legendre(n)
    return "x,w\n" + "".join(f"{u!r},{v!r}\n" for u, v in zip(x.tolist(), w.tolist()))


def test_out_through_a_symbolic_link_writes_where_it_points(capsys: pytest.CaptureFixture[str], tmp_path: Path) -> None:
    (tmp_path / "rules").mkdir()
    (tmp_path / "rules" / "target.csv").write_text("old")
    (tmp_path / "rules" / "target.csv").chmod(0o600)
    (tmp_path / "link.csv").symlink_to("rules/target.csv")
    (tmp_path / "dangling.csv").symlink_to("rules/new.csv")
    assert main(["3", "--out", str(tmp_path / "link.csv")]) == 0
    assert main(["4", "--out", str(tmp_path / "dangling.csv")]) == 0
    assert capsys.readouterr() == ("", "")
    assert [os.readlink(tmp_path / name) for name in ("link.csv", "dangling.csv")] == [
        "rules/target.csv",
        "rules/new.csv",
    ]
    assert sorted(os.listdir(tmp_path / "rules")) == ["new.csv", "target.csv"]
    assert (tmp_path / "rules" / "target.csv").read_text() == rule_text(3)
    assert (tmp_path / "rules" / "new.csv").read_text() == rule_text(4)
    umask = os.umask(0)
    os.umask(umask)
    modes = [(tmp_path / "rules" / name).stat().st_mode & 0o7777 for name in ("target.csv", "new.csv")]
    assert modes == [0o600, 0o666 & ~umask]


ANOTHER_USER = 4321


def root_only() -> None:
    if os.geteuid() != 0:
        pytest.skip("needs root, to act as another user")


@pytest.mark.parametrize(
    ("directory_mode", "directory_owner", "link_owner", "followed"),
    [
        pytest.param(0o1777, 0, ANOTHER_USER, False, id="another user's link in a directory such as /tmp"),
        pytest.param(0o1777, 0, 0, True, id="the caller's own link"),
        pytest.param(0o1777, ANOTHER_USER, ANOTHER_USER, True, id="the directory owner's link"),
        pytest.param(0o0777, 0, ANOTHER_USER, True, id="a directory that is not sticky"),
        pytest.param(0o1770, 0, ANOTHER_USER, True, id="a sticky directory that is not world-writable"),
    ],
)
@pytest.mark.parametrize("link", ["rule.csv", "rules"], ids=["the file's link", "a directory's link on the way"])
def test_out_follows_links_only_where_the_kernel_would(
    capsys: pytest.CaptureFixture[str],
    tmp_path: Path,
    directory_mode: int,
    directory_owner: int,
    link_owner: int,
    followed: bool,
    link: str,
) -> None:
    """The kernel's protected-symlinks rule: in a sticky world-writable directory a link is
    followed only if it is the caller's or the directory owner's, or another user could
    point it at a file only the caller may write (here root's, in a directory of mode 0700)."""
    root_only()
    private = tmp_path / "private"
    private.mkdir(mode=0o700)
    (private / "rule.csv").write_text("root's own")
    shared = tmp_path / "shared"
    shared.mkdir()
    os.chown(shared, directory_owner, ANOTHER_USER)
    shared.chmod(directory_mode)
    # Made by that user: `ln` starts in the directory, then takes the user's ids, groups none.
    points_to = private / "rule.csv" if link == "rule.csv" else private
    subprocess.run(
        ["ln", "-s", str(points_to), link], cwd=shared, user=link_owner, group=link_owner, extra_groups=[], check=True
    )
    assert (shared / link).lstat().st_uid == link_owner
    given = shared / link / "rule.csv" if link == "rules" else shared / link
    if followed:
        assert main(["3", "--out", str(given)]) == 0
        assert capsys.readouterr() == ("", "")
        assert (private / "rule.csv").read_text() == rule_text(3)
    else:
        assert main(["3", "--out", str(given)]) == 1
        through = "" if link == "rule.csv" else f" goes through {shared / link}, which"
        assert capsys.readouterr() == (
            "",
            f"kavlor: error: refusing to write {given}: it{through} is a symbolic "
            "link of another user (uid 4321) in a sticky world-writable directory, "
            "and may point anywhere\n",
        )
        assert (private / "rule.csv").read_text() == "root's own"
    assert (os.listdir(shared), os.listdir(private)) == ([link], ["rule.csv"])


@pytest.mark.parametrize("kind", ["FIFO", "character device"])
@pytest.mark.parametrize("given", ["special.csv", "link.csv"], ids=["the file", "a link to it"])
def test_out_replaces_only_a_regular_file(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, kind: str, given: str
) -> None:
    """A FIFO or a device is not replaced by a regular file: a reader waiting on the FIFO
    would wait forever, and a device (here one like /dev/null) is not the command's to remove."""
    special = tmp_path / "special.csv"
    if kind == "FIFO":
        os.mkfifo(special)
    else:
        root_only()
        os.mknod(special, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    (tmp_path / "link.csv").symlink_to("special.csv")
    assert main(["3", "--out", str(tmp_path / given)]) == 1
    assert capsys.readouterr() == (
        "",
        f"kavlor: error: {tmp_path / given} is a {kind}, not a regular file; only a regular file is replaced\n",
    )
    assert sorted(os.listdir(tmp_path)) == ["link.csv", "special.csv"]
    assert stat.S_IFMT(special.lstat().st_mode) == (stat.S_IFIFO if kind == "FIFO" else stat.S_IFCHR)


@pytest.mark.parametrize(("given", "pointed_to"), [("rule.npy", "data.bin"), ("rule.csv", "data.npy")])
def test_out_format_is_that_of_the_name_given(tmp_path: Path, given: str, pointed_to: str) -> None:
    """The name typed decides the format, not the name of the file a link points to."""
    (tmp_path / given).symlink_to(pointed_to)
    assert main(["3", "--out", str(tmp_path / given)]) == 0
    if given.endswith(".npy"):
        assert np.array_equal(np.load(tmp_path / pointed_to), np.column_stack(kavlor.gauss_legendre(3)))
    else:
        assert (tmp_path / pointed_to).read_text() == rule_text(3)


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o444], ids=oct)
def test_out_keeps_the_mode_and_owner_of_the_file(tmp_path: Path, mode: int) -> None:
    """A private file stays private; as root, a file of another user stays theirs."""
    path = tmp_path / "rule.npy"
    path.write_bytes(b"old")
    path.chmod(mode)
    owner = (4321, 4322) if os.geteuid() == 0 else (os.getuid(), os.getgid())
    os.chown(path, *owner)
    assert main(["3", "--out", str(path)]) == 0
    assert os.listdir(tmp_path) == ["rule.npy"]
    kept = path.stat()
    assert (oct(kept.st_mode & 0o7777), (kept.st_uid, kept.st_gid)) == (oct(mode), owner)
    assert np.array_equal(np.load(path), np.column_stack(kavlor.gauss_legendre(3)))


def test_out_over_a_hard_link_makes_a_file_of_its_own(capsys: pytest.CaptureFixture[str], tmp_path: Path) -> None:
    """The replacement stays atomic: the other name keeps the old contents, and a note says so."""
    (tmp_path / "a.csv").write_text("old")
    os.link(tmp_path / "a.csv", tmp_path / "b.csv")
    assert main(["3", "--out", str(tmp_path / "a.csv")]) == 0
    assert ((tmp_path / "a.csv").read_text(), (tmp_path / "b.csv").read_text()) == (rule_text(3), "old")
    assert sorted(os.listdir(tmp_path)) == ["a.csv", "b.csv"]
    assert capsys.readouterr().err == (
        f"kavlor: note: {tmp_path / 'a.csv'} had 2 hard links; it is now a file "
        "of its own, and the other names keep the old contents\n"
    )


def test_errors_name_the_target_not_the_temporary_file(
    capsys: pytest.CaptureFixture[str], tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.chdir(tmp_path)
    (tmp_path / "directory.csv").mkdir()
    (tmp_path / "directory.csv" / "inside").touch()
    for path, error in [
        ("missing/rule.csv", "[Errno 2] No such file or directory"),
        ("directory.csv", "[Errno 21] Is a directory"),
    ]:
        assert main(["3", "--out", path]) == 1
        assert capsys.readouterr() == ("", f"kavlor: error: {error}: '{path}'\n")
    assert sorted(os.listdir(tmp_path)) == ["directory.csv"]
