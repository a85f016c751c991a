"""The command line: `kavlor N [--a A --b B] [--rule R [--end a|b]] [--angles] [--out FILE]`,
`kavlor N --rule hermite [--probabilists] [--weights W] [--out FILE]`,
`kavlor N --rule laguerre [--alpha ALPHA] [--weights W] [--out FILE]`, or `kavlor --version`.

FILE ends in .npy or .csv; W is plain (the default), scaled or log.

Prints the N-point Gauss–Legendre rule on [A, B] (--rule lobatto or radau: Gauss–Lobatto, or
Gauss–Radau with A a node, or B with --end b, an error with the other rules) of the
faithful evaluation (the bits of kavlor.gauss_legendre, gauss_lobatto, gauss_radau), or the
Gauss–Hermite (weight e^(-x²), e^(-x²/2) with --probabilists) or generalised Gauss–Laguerre
(weight x^ALPHA e^(-x)) rule with its weights w, w / W(x) (--weights scaled) or ln w
(--weights log), the bits of kavlor.gauss_hermite and gauss_laguerre; --a, --b and --angles
are for the rules on [A, B], --alpha for Gauss–Laguerre, --probabilists for Gauss–Hermite,
--weights for both. One node and its weight per line,
or saves it as an (N, 2) float64 .npy array or a .csv file. Every float is written
as repr() writes it, the shortest text that reads back to the same bits.

The rule is computed and written one slice at a time, so the first lines come at
once and memory stays at a slice for any N.

--out FILE writes the file FILE names, as .npy or .csv by FILE's suffix: through a
symbolic link, where the link points (a dangling link included; the link stays a link),
but not through a link of another user in a sticky world-writable directory such as
/tmp, which is refused as the kernel's protected-symlinks rule refuses it (anyone may
make one there, pointing anywhere). Only a regular file is replaced: a FIFO or a device
is refused. The rule is written beside the file under a temporary name,
.FILE.XXXXXXXX.part (eight lowercase hex digits; FILE cut to its first 240 bytes when
longer, so that the name fits in 255), and renamed over it only once complete,
so a reader never sees half a rule, and a failed or interrupted write (an error,
Ctrl-C, SIGTERM, SIGHUP) removes the temporary file and leaves the file that was
there. The new file takes the old one's mode and, where this process may set it
(as root, or as its owner for the group), its owner and group; a new file gets the
mode the umask allows. A file with other hard links becomes a file of its own: the
rename that makes the replacement atomic cannot write through them, so the other
names keep the old contents (a note on stderr says so). Writing in place instead
would leave a half-written file after a failure, under every name.

A run ended by SIGKILL cannot remove its temporary file. Each run holds an flock on
its own, so the next run writing to the same file removes those that no live run
holds, and says so on stderr.

Exit status: 0 when done, also when the reader of standard output stops early (as
`kavlor N | head` does: a closed pipe is a normal end for a filter); 1 on an error,
with one line on stderr; 2 for bad arguments; 128 + the signal's number when
interrupted, 130 for Ctrl-C (with one line on stderr), 143 for SIGTERM, 129 for
SIGHUP.
"""

from __future__ import annotations

import argparse
import contextlib
import io
import os
import signal
import sys
from collections.abc import Iterator, Sequence
from pathlib import Path
from types import FrameType
from typing import BinaryIO, TextIO

import numpy as np

from kavlor import __version__
from kavlor._arguments import (
    INFINITE_RULES,
    FloatArray,
    check_interval,
    check_order,
    check_real,
    check_rule_order,
)
from kavlor._atomic_file import write_whole
from kavlor._families import BY_NAME, ENDS, FAMILIES, RULES
from kavlor._integration import infinite_slices
from kavlor._rules import half_length_and_midpoint, map_to_interval, rule_slices

# The families that fix an end of the interval as a node, which --end chooses.
WITH_END = tuple(family.name for family in FAMILIES if family.has_end)

# The weights of the rules on infinite intervals, and the name of each one's column.
WEIGHTS = ("plain", "scaled", "log")
WEIGHT_COLUMNS = {"plain": "w", "scaled": "w_scaled", "log": "log_w"}
# The rules on [A, B], which alone take --a, --b and --angles.
ON_INTERVAL = " or ".join(", ".join(RULES).rsplit(", ", 1))

# Nodes computed and written per slice: a few MB of text, and the first lines in milliseconds.
SLICE = 1 << 16

NPY_DTYPE = np.dtype("<f8")


class Given(argparse.Action):
    """Stores an option's value and notes, in the set `given`, that it was given: --a and --b
    have defaults for the rules on [A, B], and are refused when given with the others."""

    def __call__(
        self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: object, option: object = None
    ) -> None:
        setattr(namespace, self.dest, values)
        namespace.given = namespace.given | {self.dest}


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="kavlor",
        description="Print or save the N-point Gauss–Legendre (Lobatto, Radau) rule on [A, B], or the "
        "Gauss–Hermite or Gauss–Laguerre rule.",
    )
    p.add_argument("n", type=int, metavar="N", help="number of nodes, 1 ≤ N ≤ 4294967295 (10000 for laguerre)")
    p.set_defaults(given=frozenset())
    p.add_argument(
        "--a", type=float, default=-1.0, action=Given, metavar="A", help="left end of the interval (default -1)"
    )
    p.add_argument(
        "--b", type=float, default=1.0, action=Given, metavar="B", help="right end of the interval (default 1)"
    )
    p.add_argument(
        "--rule",
        choices=RULES + INFINITE_RULES,
        default="legendre",
        help="the rule: legendre (default), lobatto (N ≥ 2, both ends), radau (A a node, or B with --end b), "
        "hermite (weight e^(-x²) on ℝ) or laguerre (weight x^ALPHA e^(-x) on [0, ∞))",
    )
    p.add_argument(
        "--alpha",
        type=float,
        metavar="ALPHA",
        help="with --rule laguerre only: the exponent of the weight function, ALPHA > -1 (default 0)",
    )
    p.add_argument(
        "--probabilists",
        action="store_true",
        help="with --rule hermite only: the probabilists' rule, weight e^(-x²/2)",
    )
    p.add_argument(
        "--weights",
        choices=WEIGHTS,
        help="with --rule hermite or laguerre only: the weights w (plain, the default), w / W(x) (scaled) "
        "or ln w (log)",
    )
    p.add_argument(
        "--end",
        choices=ENDS,
        help=f"with --rule {' or '.join(WITH_END)} only: the end that is a node, a (A, the default) or b (B)",
    )
    p.add_argument(
        "--angles",
        action="store_true",
        help="write the angles theta of the nodes on [-1, 1] (x = cos theta) instead of x",
    )
    p.add_argument(
        "--out",
        type=Path,
        metavar="FILE",
        help="save to FILE.npy (an (N, 2) float64 array) or FILE.csv instead of printing; a link is "
        "followed (not another user's in a sticky world-writable directory such as /tmp), "
        "only a regular file is replaced, its mode and owner are kept, and it is replaced whole "
        "once the rule is written (so a file with other hard links becomes a file of its own)",
    )
    p.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    return p


def joined_values(argv: Sequence[str]) -> list[str]:
    """argv with `--a VALUE`, `--b VALUE` and `--alpha VALUE` joined as `--a=VALUE` when VALUE is a
    negative number: argparse takes a token such as -1e3 or -inf for an option."""
    joined: list[str] = []
    i = 0
    while i < len(argv):
        token = argv[i]
        if token == "--":
            return joined + list(argv[i:])
        if (
            token in ("--a", "--b", "--alpha")
            and i + 1 < len(argv)
            and argv[i + 1].startswith("-")
            and is_float(argv[i + 1])
        ):
            token = f"{token}={argv[i + 1]}"
            i += 1
        joined.append(token)
        i += 1
    return joined


def is_float(text: str) -> bool:
    try:
        float(text)
    except ValueError:
        return False
    return True


def unit_slices(n: int, angles: bool, family: str, end: str) -> Iterator[tuple[FloatArray, ...]]:
    """The rule on [-1, 1] in slices of SLICE nodes: (x, w), or (x, w, theta) with angles."""
    yield from rule_slices(n, 0, n, SLICE, angles=angles, rule=family, end=end)


def rule(
    n: int, a: float, b: float, angles: bool, family: str = "legendre", end: str = "a"
) -> Iterator[tuple[FloatArray, FloatArray]]:
    """The rule on [a, b] (or its angles, with the weights for [a, b]) in slices, with
    the bits of kavlor.gauss_legendre (gauss_lobatto, gauss_radau with the same end):
    every element is mapped by the same operations."""
    for x, w, *theta in unit_slices(n, angles, family, end):
        if angles:
            w *= half_length_and_midpoint(a, b)[0]
            yield theta[0], w
        else:
            map_to_interval(x, w, a, b)
            yield x, w


def infinite_rule(
    n: int, rule: str, alpha: float, probabilists: bool, weights: str
) -> Iterator[tuple[FloatArray, FloatArray]]:
    """The Gauss–Hermite or Gauss–Laguerre rule in slices, with the bits of kavlor.gauss_hermite
    and gauss_laguerre."""
    yield from infinite_slices(rule, alpha, probabilists, weights, n, 0, n, SLICE)


def write_text(out: TextIO, slices: Iterator[tuple[FloatArray, FloatArray]], separator: str) -> None:
    for first, second in slices:
        rows = zip(first.tolist(), second.tolist())
        out.write("".join(f"{u!r}{separator}{v!r}\n" for u, v in rows))


def npy_header(n: int) -> bytes:
    """The header np.save writes for an (n, 2) float64 array."""
    header = io.BytesIO()
    fields = {"descr": np.lib.format.dtype_to_descr(NPY_DTYPE), "fortran_order": False, "shape": (n, 2)}
    np.lib.format.write_array_header_1_0(header, fields)
    return header.getvalue()


def write_npy(out: BinaryIO, n: int, slices: Iterator[tuple[FloatArray, FloatArray]]) -> None:
    """An (n, 2) float64 .npy file: the header, then the rows slice by slice."""
    out.write(npy_header(n))
    rows = np.empty((min(n, SLICE), 2), dtype=NPY_DTYPE)
    for first, second in slices:
        block = rows[: len(first)]
        block[:, 0], block[:, 1] = first, second
        out.write(memoryview(block))


def save(path: Path, n: int, slices: Iterator[tuple[FloatArray, FloatArray]], name: str, weight: str = "w") -> None:
    """Writes the rule to the file path names, whole or not at all: a .npy file when path
    (the name given, not the file a link points to) ends in .npy, else a .csv file."""
    if path.suffix == ".npy":

        def write(descriptor: int) -> None:
            with open(descriptor, "wb", closefd=False) as out:
                write_npy(out, n, slices)

        write_whole(path, write, len(npy_header(n)) + n * 2 * NPY_DTYPE.itemsize)
    else:

        def write(descriptor: int) -> None:
            with open(descriptor, "w", encoding="ascii", newline="", closefd=False) as text:
                text.write(f"{name},{weight}\n")
                write_text(text, slices, ",")

        write_whole(path, write)


class Terminated(BaseException):
    """Raised by SIGTERM and SIGHUP, so that the files being written are removed on the way out."""

    def __init__(self, signum: int) -> None:
        super().__init__(signum)
        self.signum = signum


def raise_terminated(signum: int, frame: FrameType | None) -> None:
    # A second signal must not interrupt the removal of the temporary file.
    signal.signal(signum, signal.SIG_IGN)
    raise Terminated(signum)


@contextlib.contextmanager
def terminations_raise() -> Iterator[None]:
    """SIGTERM and SIGHUP raise Terminated within the block, unless they are ignored (as
    `nohup` ignores SIGHUP)."""
    previous = {}
    for signum in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(signum) is not signal.SIG_IGN:
            previous[signum] = signal.signal(signum, raise_terminated)
    try:
        yield
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)


def silence_stdout() -> None:
    """Points stdout at /dev/null, so that the flush at exit cannot fail a second time."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    os.close(devnull)


def described(args: argparse.Namespace, end: str) -> str:
    """The rule the header line names: its family, and its interval or weight function."""
    if args.rule == "hermite":
        weight = "e^(-x^2/2)" if args.probabilists else "e^(-x^2)"
        return f"Gauss-Hermite rule, weight {weight} on (-inf, inf)"
    if args.rule == "laguerre":
        alpha = 0.0 if args.alpha is None else args.alpha
        return f"Gauss-Laguerre rule, weight x^{alpha!r} e^(-x) on [0, inf)"
    a, b = args.a, args.b
    fixed = ", the end b a node" if end == "b" else ""
    title = BY_NAME[args.rule].title.replace("–", "-")
    return f"{title} rule on [{a!r}, {b!r}]{fixed}"


def main(argv: Sequence[str] | None = None) -> int:
    p = parser()
    args = p.parse_args(joined_values(sys.argv[1:] if argv is None else argv))
    if args.out is not None and args.out.suffix not in (".npy", ".csv"):
        p.error(f"--out must name a .npy or .csv file; got {args.out}")
    if args.end is not None and args.rule not in WITH_END:
        p.error(f"--end is for --rule {' or '.join(WITH_END)} only; got --end {args.end} with --rule {args.rule}")
    infinite = args.rule in INFINITE_RULES
    # The options of some rules only: as given, whether given with another rule, the rules they are for.
    for given, misplaced, rules in (
        (f"--a {args.a}", "a" in args.given and infinite, ON_INTERVAL),
        (f"--b {args.b}", "b" in args.given and infinite, ON_INTERVAL),
        ("--angles", args.angles and infinite, ON_INTERVAL),
        (f"--weights {args.weights}", args.weights is not None and not infinite, " or ".join(INFINITE_RULES)),
        (f"--alpha {args.alpha}", args.alpha is not None and args.rule != "laguerre", "laguerre"),
        ("--probabilists", args.probabilists and args.rule != "hermite", "hermite"),
    ):
        if misplaced:
            p.error(f"{given.split()[0]} is for --rule {rules} only; got {given} with --rule {args.rule}")
    end = args.end or "a"
    weights = args.weights or "plain"
    try:
        if infinite:
            n = check_order(args.n)
            alpha = check_real(0.0 if args.alpha is None else args.alpha, "alpha", -1.0)
        else:
            n = check_rule_order(args.n, args.rule)
            a, b = check_interval(args.a, args.b)
    except ValueError as error:
        p.error(str(error))
    name = "theta" if args.angles else "x"
    weight = WEIGHT_COLUMNS[weights]
    if infinite:
        slices = infinite_rule(n, args.rule, alpha, args.probabilists, weights)
    else:
        slices = rule(n, a, b, args.angles, args.rule, end)
    try:
        with terminations_raise():
            if args.out is not None:
                save(args.out, n, slices, name, weight)
            elif sys.stdout is None:  # started with stdout closed, as by `kavlor 3 >&-`
                raise OSError("standard output is closed")
            else:
                sys.stdout.write(f"# {n}-point {described(args, end)}: {name} {weight}\n")
                write_text(sys.stdout, slices, " ")
                sys.stdout.flush()
    except BrokenPipeError:
        # The reader stopped early, as `kavlor N | head` does: the normal end of a filter.
        silence_stdout()
        return 0
    except KeyboardInterrupt:
        if args.out is None and sys.stdout is not None:
            silence_stdout()
        print("kavlor: interrupted", file=sys.stderr)
        return 128 + signal.SIGINT
    except Terminated as stop:
        if args.out is None and sys.stdout is not None:
            silence_stdout()
        return 128 + stop.signum
    except (OSError, MemoryError) as error:
        if args.out is None and sys.stdout is not None:
            silence_stdout()
        print(f"kavlor: error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
