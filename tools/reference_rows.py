"""The 40-digit reference files of Kavlor's rules, tests/data/*_reference.csv.xz: what the
generators tools/gen_reference.py (Gauss-Legendre), tools/gen_lobatto_radau_reference.py
(Gauss-Lobatto and Gauss-Radau) and tools/gen_hermite_laguerre_reference.py (Gauss-Hermite and
generalised Gauss-Laguerre) share.

Each file is xz-compressed text: one comment line naming its generator and precision, the column
names (n,k,theta,w,x for the rules on [-1, 1]), then one row per node, every value in exponent form
with a fixed number of significant digits. Large orders store a sample of their nodes, the same on
every run.
"""

from __future__ import annotations

import argparse
import lzma
import os
import random
import sys
from pathlib import Path

import mpmath
import numpy as np
from mpmath import mpf
from mpmath.libmp import to_str

from tools import precise

COLUMNS = "n,k,theta,w,x"

# The sample of a large order, counted from one end: the first END_NODES, the MIDDLE_NODES before
# the middle, LOG_SPACED_NODES log-spaced and RANDOM_NODES at random between them.
END_NODES = 50
MIDDLE_NODES = 30
LOG_SPACED_NODES = 50
RANDOM_NODES = 30


def decimal(value, digits: int) -> str:
    """value with `digits` significant digits, always in exponent form."""
    return to_str(mpf(value)._mpf_, digits, strip_zeros=False, min_fixed=1, max_fixed=0)


def sampled_from_end(n: int, seed: int) -> set[int]:
    """About 160 node numbers k <= (n + 1) / 2 of a large order n, counted from one end: the random
    ones drawn with `seed`, so the same on every run."""
    middle = (n + 1) // 2
    inner_first, inner_last = END_NODES + 1, middle - MIDDLE_NODES
    ks = set(range(1, END_NODES + 1)) | set(range(inner_last + 1, middle + 1))
    ks.update(int(round(v)) for v in np.geomspace(inner_first, inner_last, LOG_SPACED_NODES))
    ks.update(random.Random(seed).sample(range(inner_first, inner_last + 1), RANDOM_NODES))
    return ks


def text(header: str, rows, columns: str = COLUMNS) -> str:
    """The file's text: the header comment, the column names, then the rows (n, k, theta, w, x
    unless other columns are named) in their order."""
    lines = [header, columns] + [",".join(map(str, row)) for row in rows]
    return "\n".join(lines) + "\n"


def write(path: Path, contents: str) -> None:
    """Writes contents to path xz-compressed, whole: a reader never sees half a file."""
    data = lzma.compress(contents.encode(), preset=9)
    path.parent.mkdir(parents=True, exist_ok=True)
    temporary = path.with_suffix(".tmp")
    temporary.write_bytes(data)
    os.replace(temporary, path)
    print(f"{len(data) / 1e6:.2f} MB: {path}")


def write_or_check(texts: dict[Path, str], check: bool) -> int:
    """Writes each file or, with check, compares it with a fresh generation: 0, or 1 if one differs."""
    stale = False
    for path, contents in texts.items():
        if not check:
            write(path, contents)
        elif lzma.decompress(path.read_bytes()).decode() != contents:
            print(f"{path} differs from a fresh generation")
            stale = True
        else:
            print(f"{path} is up to date")
    return 1 if stale else 0


def relative_difference(a, b):
    """The largest relative difference between two tuples of values (absolute where b's is 0)."""
    return max(abs(u / v - 1) if v else abs(u) for u, v in zip(a, b))


def largest(results, check: str, label: str):
    """The largest difference that one check of --verify found, printed with where: results are
    tuples (..., n, k, check, difference), whatever leads n naming the rule (the family)."""
    mine = [r for r in results if r[-2] == check]
    peak = max(mine, key=lambda r: r[-1])
    where = "".join(f"{part}, " for part in peak[:-4]) + f"n={peak[-4]}, k={peak[-3]}"
    print(f"{label}, {len(mine)} nodes: largest {mpmath.nstr(peak[-1], 3)} at ({where})")
    return peak[-1]


def main(doc: str, verify, generate) -> None:
    """The command line of a reference generator whose docstring is doc: --verify first runs
    verify(processes), true if the methods agree; then generate(processes), {path: text}, is
    written, or with --check compared with the stored files (exit 1 if one differs)."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--verify", action="store_true", help="check the methods against each other first")
    parser.add_argument("--check", action="store_true", help="exit 1 if a stored file is stale")
    parser.add_argument("--processes", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    print(f"mpmath {mpmath.__version__}, {'gmpy2' if precise.HAS_GMPY2 else 'Python int'} integers")
    if args.verify and not verify(args.processes):
        sys.exit("the methods disagree")
    sys.exit(write_or_check(generate(args.processes), args.check))
