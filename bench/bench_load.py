"""Whole rules on a busy machine: each core already running a busy process.

    .venv/bin/python bench/bench_load.py [--python OTHER_PYTHON ...] [--calls 30]

For n = 1024 .. 10^5, the median time of `calls` back-to-back calls of the package's
kavlor.gauss_legendre (faithful) and kavlor.classic.roots_legendre (classic), and of _kavlor's
roots_legendre (classic, OpenMP teams, for comparison) where installed, in three settings:
idle on one thread (OMP_NUM_THREADS=1), idle with every thread, and with every thread while
one `while True: pass` process per core competes for the cores. The target: busy at most
2x idle single-thread. Each setting runs in a fresh interpreter. With --python, the same
measurements with another interpreter (a build of another revision, say), side by side.
The figures depend on what else the machine runs: repeat them on a shared machine.
"""

import argparse
import json
import os
import subprocess
import sys

ORDERS = [1024, 2000, 4096, 10_000, 30_000, 100_000]

MEASURE = (
    """
import json, statistics, sys, time
import kavlor
try:
    import kavlor.classic as classic
except ImportError:  # a revision whose top-level roots_legendre was the classic rule
    classic = kavlor
functions = {"kavlor.gauss_legendre": kavlor.gauss_legendre, "kavlor.classic.roots_legendre": classic.roots_legendre}
try:
    import _kavlor
    functions["_kavlor.roots_legendre"] = _kavlor.roots_legendre
except ImportError:
    pass
calls = int(sys.argv[1])
medians = {}
for name, function in functions.items():
    for n in ORDERS_HERE:
        for _ in range(3):
            function(n)
        times = []
        for _ in range(calls):
            start = time.perf_counter()
            function(n)
            times.append(time.perf_counter() - start)
        medians[f"{name} {n}"] = statistics.median(times)
print(json.dumps(medians))
"""
).replace("ORDERS_HERE", repr(ORDERS))


def measure(python, calls, threads=None):
    environment = dict(os.environ)
    if threads is not None:
        environment["OMP_NUM_THREADS"] = str(threads)
    output = subprocess.run(
        [python, "-c", MEASURE, str(calls)], capture_output=True, text=True, check=True, env=environment
    ).stdout
    return json.loads(output)


def busy(python, calls):
    burners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count())]
    try:
        return measure(python, calls)
    finally:
        for burner in burners:
            burner.kill()
            burner.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--python", action="append", default=[], help="another interpreter to measure")
    parser.add_argument("--calls", type=int, default=30)
    args = parser.parse_args()
    pythons = [sys.executable] + args.python
    results = {}
    for python in pythons:
        results[python] = {
            "idle 1 thread": measure(python, args.calls, 1),
            "idle": measure(python, args.calls),
            "busy": busy(python, args.calls),
        }
    print(f"{os.cpu_count()} cores; median of {args.calls} calls, milliseconds; busy: one spinning process per core")
    for python in pythons:
        print(f"\n{python}")
        print(f"{'function':<24} {'n':>7} {'idle 1 thr':>10} {'idle':>8} {'busy':>8} {'busy/1 thr':>10}")
        rows = results[python]
        for key in rows["idle"]:
            name, n = key.split()
            single, idle, loaded = (rows[s][key] * 1e3 for s in ("idle 1 thread", "idle", "busy"))
            print(f"{name:<24} {n:>7} {single:10.3f} {idle:8.3f} {loaded:8.3f} {loaded / single:10.2f}")
    if len(pythons) > 1:
        print("\nidle, every thread: this interpreter against each other one (ratio > 1: slower here)")
        ours = results[pythons[0]]["idle"]
        for python in pythons[1:]:
            theirs = results[python]["idle"]
            for key in ours:
                if key in theirs:
                    print(f"{key:<32} {ours[key] * 1e3:8.3f} {theirs[key] * 1e3:8.3f} {ours[key] / theirs[key]:6.2f}")


if __name__ == "__main__":
    main()
