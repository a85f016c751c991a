#!/usr/bin/env python3
"""Whole rules of the faithful evaluation against the classic ones, same run.

For each n, times kavlor.gauss_legendre_slice(n, 0, n) (the faithful rule, written
straight into two new arrays) and _kavlor.roots_legendre(n) (the classic rule), in
alternating rounds, and prints the best time of each, their ratio, and the best processor
time per node of each (all threads added up: on a busy machine it varies less than the
elapsed time, since a thread waiting for a core is not counted). Each thread
count runs in its own process, since OpenMP fixes its team size at start-up
(OMP_NUM_THREADS).

Usage:
    .venv/bin/python bench/bench_faithful.py                  # n = 10^7 and 10^8, 1 and 2 threads
    .venv/bin/python bench/bench_faithful.py --orders 1000000 --rounds 5

About a minute on 2 cores; a busy machine makes every figure slower, the ratios less so.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import time


def measure(orders: list[int], rounds: int) -> None:
    import _kavlor
    from kavlor import gauss_legendre_slice

    for n in orders:
        best = {"faithful": float("inf"), "classic": float("inf")}
        best_cpu = dict(best)
        for _ in range(rounds):
            for name, rule in (
                ("faithful", lambda n=n: gauss_legendre_slice(n, 0, n)),
                ("classic", lambda n=n: _kavlor.roots_legendre(n)),
            ):
                start, start_cpu = time.perf_counter(), time.process_time()
                result = rule()
                best[name] = min(best[name], time.perf_counter() - start)
                best_cpu[name] = min(best_cpu[name], time.process_time() - start_cpu)
                del result
        print(
            f"| {n:.0e} | {os.environ['OMP_NUM_THREADS']} | {best['faithful'] * 1e3:.0f} ms "
            f"| {best['classic'] * 1e3:.0f} ms | {best['faithful'] / best['classic']:.2f} "
            f"| {best_cpu['faithful'] / n * 1e9:.1f} ns | {best_cpu['classic'] / n * 1e9:.1f} ns |",
            flush=True,
        )


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--orders", type=int, nargs="+", default=[10**7, 10**8])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        measure(args.orders, args.rounds)
        return
    print("| n | threads | faithful | classic | faithful / classic | faithful CPU / node | classic CPU / node |")
    print("|---:|---:|---:|---:|---:|---:|---:|", flush=True)
    for threads in args.threads:
        subprocess.run(
            [sys.executable, __file__, "--worker", "--rounds", str(args.rounds), "--orders", *map(str, args.orders)],
            env={**os.environ, "OMP_NUM_THREADS": str(threads)},
            check=True,
        )


if __name__ == "__main__":
    main()
