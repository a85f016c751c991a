"""The command line: `python -m kavlor N [--a A --b B] [--angles] [--out FILE.npy|FILE.csv]`.

Prints the N-point Gauss–Legendre rule on [A, B], one node and its weight per line,
or saves it as an (N, 2) float64 .npy array or a .csv file. Every float is written
as repr() writes it, the shortest text that reads back to the same bits.
"""

from __future__ import annotations

import argparse
import os
import sys
from collections.abc import Sequence
from pathlib import Path
from typing import TextIO

import numpy as np

from kavlor._quadrature import FloatArray, gauss_legendre

# Lines are formatted and written this many at a time, so printing a huge rule
# needs no more text in memory than one block.
BLOCK = 1 << 16


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="kavlor", description="Print or save the N-point Gauss–Legendre rule on [A, B].")
    p.add_argument("n", type=int, metavar="N", help="number of nodes, 1 ≤ N ≤ 4294967295")
    p.add_argument("--a", type=float, default=-1.0, metavar="A", help="left end of the interval (default -1)")
    p.add_argument("--b", type=float, default=1.0, metavar="B", help="right end of the interval (default 1)")
    p.add_argument("--angles", action="store_true",
                   help="write the angles theta of the nodes on [-1, 1] (x = cos theta) instead of x")
    p.add_argument("--out", type=Path, metavar="FILE",
                   help="save to FILE.npy (an (N, 2) float64 array) or FILE.csv instead of printing")
    return p


def write_rows(out: TextIO, first: FloatArray, second: FloatArray, separator: str) -> None:
    for start in range(0, len(first), BLOCK):
        rows = zip(first[start : start + BLOCK].tolist(), second[start : start + BLOCK].tolist())
        out.write("".join(f"{u!r}{separator}{v!r}\n" for u, v in rows))


def main(argv: Sequence[str] | None = None) -> int:
    p = parser()
    args = p.parse_args(argv)
    if args.out is not None and args.out.suffix not in (".npy", ".csv"):
        p.error(f"--out must name a .npy or .csv file; got {args.out}")
    try:
        nodes, weights = gauss_legendre(args.n, args.a, args.b, angles=args.angles)
    except ValueError as error:
        p.error(str(error))
    name = "theta" if args.angles else "x"
    try:
        if args.out is None:
            sys.stdout.write(f"# {args.n}-point Gauss-Legendre rule on [{args.a!r}, {args.b!r}]: {name} w\n")
            write_rows(sys.stdout, nodes, weights, " ")
            sys.stdout.flush()
        elif args.out.suffix == ".npy":
            np.save(args.out, np.column_stack((nodes, weights)))
        else:
            with open(args.out, "w", encoding="ascii", newline="") as f:
                f.write(f"{name},w\n")
                write_rows(f, nodes, weights, ",")
    except BrokenPipeError:
        # The reader stopped early, as `kavlor N | head` does. Point stdout at
        # /dev/null so that the flush at exit does not fail a second time.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except OSError as error:
        print(f"kavlor: error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
