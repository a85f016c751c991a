"""The command line: `kavlor N [--a A --b B] [--angles] [--out FILE.npy|FILE.csv]`, or `kavlor --version`.

Prints the N-point Gauss–Legendre rule on [A, B] of the faithful evaluation (the bits of
kavlor.gauss_legendre), one node and its weight per line,
or saves it as an (N, 2) float64 .npy array or a .csv file. Every float is written
as repr() writes it, the shortest text that reads back to the same bits.

The rule is computed and written one slice at a time, so the first lines come at
once and memory stays at a slice for any N. A file is written beside its target
under a temporary name and renamed over it only once complete: a failed write
leaves the file that was there.
"""

from __future__ import annotations

import argparse
import io
import os
import sys
import tempfile
from collections.abc import Iterator, Sequence
from pathlib import Path
from typing import IO, Any, BinaryIO, TextIO

import numpy as np

from kavlor import __version__
from kavlor._quadrature import (
    FloatArray,
    check_interval,
    check_order,
    half_length_and_midpoint,
    map_to_interval,
    rule_slices,
)

# Nodes computed and written per slice: a few MB of text, and the first lines in milliseconds.
SLICE = 1 << 16

NPY_DTYPE = np.dtype("<f8")


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="kavlor", description="Print or save the N-point Gauss–Legendre rule on [A, B].")
    p.add_argument("n", type=int, metavar="N", help="number of nodes, 1 ≤ N ≤ 4294967295")
    p.add_argument("--a", type=float, default=-1.0, metavar="A", help="left end of the interval (default -1)")
    p.add_argument("--b", type=float, default=1.0, metavar="B", help="right end of the interval (default 1)")
    p.add_argument("--angles", action="store_true",
                   help="write the angles theta of the nodes on [-1, 1] (x = cos theta) instead of x")
    p.add_argument("--out", type=Path, metavar="FILE",
                   help="save to FILE.npy (an (N, 2) float64 array) or FILE.csv instead of printing")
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


def rule(n: int, a: float, b: float, angles: bool) -> Iterator[tuple[FloatArray, FloatArray]]:
    """The rule on [a, b] (or its angles, with the weights for [a, b]) in slices, with
    the bits of kavlor.gauss_legendre: every element is mapped by the same operations."""
    for x, w, *theta in rule_slices(n, 0, n, SLICE, angles=angles):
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


def complete(out: IO[Any]) -> None:
    """Flushes out to the disk, and gives it the mode of a newly created file: mkstemp
    makes it readable by its owner only."""
    out.flush()
    os.fsync(out.fileno())
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(out.fileno(), 0o666 & ~umask)


def save(path: Path, n: int, slices: Iterator[tuple[FloatArray, FloatArray]], name: str) -> None:
    """Writes the rule to a temporary file beside path, then renames it to path."""
    directory = path.parent
    if path.suffix == ".npy":
        size = len(npy_header(n)) + n * 2 * NPY_DTYPE.itemsize
        space = os.statvfs(directory)
        if size > space.f_bavail * space.f_frsize:
            raise OSError(f"{path} would take {size:,} bytes; its file system has "
                          f"{space.f_bavail * space.f_frsize:,} free")
    descriptor, temporary = tempfile.mkstemp(dir=directory, prefix=f".{path.name}.", suffix=".part")
    try:
        if path.suffix == ".npy":
            with open(descriptor, "wb") as out:
                write_npy(out, n, slices)
                complete(out)
        else:
            with open(descriptor, "w", encoding="ascii", newline="") as text:
                text.write(f"{name},w\n")
                write_text(text, slices, ",")
                complete(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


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
    try:
        n = check_order(args.n)
        a, b = check_interval(args.a, args.b)
    except ValueError as error:
        p.error(str(error))
    name = "theta" if args.angles else "x"
    slices = rule(n, a, b, args.angles)
    try:
        if args.out is not None:
            save(args.out, n, slices, name)
        elif sys.stdout is None:  # started with stdout closed, as by `kavlor 3 >&-`
            raise OSError("standard output is closed")
        else:
            sys.stdout.write(f"# {n}-point Gauss-Legendre rule on [{a!r}, {b!r}]: {name} w\n")
            write_text(sys.stdout, slices, " ")
            sys.stdout.flush()
    except BrokenPipeError:
        # The reader stopped early, as `kavlor N | head` does: not an error worth a message.
        silence_stdout()
        return 1
    except (OSError, MemoryError) as error:
        if args.out is None and sys.stdout is not None:
            silence_stdout()
        print(f"kavlor: error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
