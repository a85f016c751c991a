"""The command line: `kavlor N [--a A --b B] [--rule R [--end a|b]] [--angles] [--out FILE]`, or `kavlor --version`.

FILE ends in .npy or .csv.

Prints the N-point Gauss–Legendre rule on [A, B] (--rule lobatto or radau: Gauss–Lobatto, or
Gauss–Radau with A a node, or B with --end b, an error with the other rules) of the
faithful evaluation (the bits of kavlor.gauss_legendre, gauss_lobatto, gauss_radau),
one node and its weight per line,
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
from kavlor._arguments import FloatArray, check_interval, check_rule_order
from kavlor._atomic_file import write_whole
from kavlor._families import BY_NAME, ENDS, FAMILIES, RULES
from kavlor._rules import half_length_and_midpoint, map_to_interval, rule_slices

# The families that fix an end of the interval as a node, which --end chooses.
WITH_END = tuple(family.name for family in FAMILIES if family.has_end)

# Nodes computed and written per slice: a few MB of text, and the first lines in milliseconds.
SLICE = 1 << 16

NPY_DTYPE = np.dtype("<f8")


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="kavlor", description="Print or save the N-point Gauss–Legendre (Lobatto, Radau) rule on [A, B]."
    )
    p.add_argument("n", type=int, metavar="N", help="number of nodes, 1 ≤ N ≤ 4294967295")
    p.add_argument("--a", type=float, default=-1.0, metavar="A", help="left end of the interval (default -1)")
    p.add_argument("--b", type=float, default=1.0, metavar="B", help="right end of the interval (default 1)")
    p.add_argument(
        "--rule",
        choices=RULES,
        default="legendre",
        help="the rule: legendre (default), lobatto (N ≥ 2, both ends) or radau (A a node, or B with --end b)",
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
    """argv with `--a VALUE` and `--b VALUE` joined as `--a=VALUE` when VALUE is a
    negative number: argparse takes a token such as -1e3 or -inf for an option."""
    joined: list[str] = []
    i = 0
    while i < len(argv):
        token = argv[i]
        if token == "--":
            return joined + list(argv[i:])
        if token in ("--a", "--b") and i + 1 < len(argv) and argv[i + 1].startswith("-") and is_float(argv[i + 1]):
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


def save(path: Path, n: int, slices: Iterator[tuple[FloatArray, FloatArray]], name: str) -> None:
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
                text.write(f"{name},w\n")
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


def main(argv: Sequence[str] | None = None) -> int:
    p = parser()
    args = p.parse_args(joined_values(sys.argv[1:] if argv is None else argv))
    if args.out is not None and args.out.suffix not in (".npy", ".csv"):
        p.error(f"--out must name a .npy or .csv file; got {args.out}")
    if args.end is not None and args.rule not in WITH_END:
        p.error(f"--end is for --rule {' or '.join(WITH_END)} only; got --end {args.end} with --rule {args.rule}")
    end = args.end or "a"
    try:
        n = check_rule_order(args.n, args.rule)
        a, b = check_interval(args.a, args.b)
    except ValueError as error:
        p.error(str(error))
    name = "theta" if args.angles else "x"
    slices = rule(n, a, b, args.angles, args.rule, end)
    try:
        with terminations_raise():
            if args.out is not None:
                save(args.out, n, slices, name)
            elif sys.stdout is None:  # started with stdout closed, as by `kavlor 3 >&-`
                raise OSError("standard output is closed")
            else:
                fixed = ", the end b a node" if end == "b" else ""
                title = BY_NAME[args.rule].title.replace("–", "-")
                sys.stdout.write(f"# {n}-point {title} rule on [{a!r}, {b!r}]{fixed}: {name} w\n")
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
