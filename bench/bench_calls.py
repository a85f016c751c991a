"""The cost of a call from Python, and how fast a long computation answers Ctrl-C.

    .venv/bin/python bench/bench_calls.py

1. GLPair(n, k) through kavlor (nanobind, stable ABI) and through _kavlor (pybind11), in the
   same run, for a tabulated and an expanded order: the median over rounds of the best of a
   few timings, in ns a call. Natively the pair itself takes about 10 ns (n <= 100) and
   40 ns (above): the rest is the call's own cost. Where valgrind is installed, also the
   instructions a call executes, which a busy machine does not disturb: callgrind counts a
   loop of 100,000 and of 300,000 calls, and loops of as many `pass`; the differences give
   the count of one call.
2. The faithful family functions of kavlor: single nodes and small slices, in ns a call.
   `--beside DIR` times them also with the kavlor package found in DIR (another build, copied
   there), in alternating rounds of fresh processes, for a before-and-after ratio.
3. Ctrl-C: a subprocess starts a long computation, this process sends it SIGINT and the
   subprocess reports the moment KeyboardInterrupt reached it; both clocks are
   time.monotonic, shared by every process. Median and worst of a few tries per computation,
   with OMP_NUM_THREADS 1, 2 and 4; the threads column is the subprocess's own count of
   threads when it was interrupted (the pool's workers are capped at the CPUs the process may
   run on, so that 4 asked on 2 CPUs is 2).

    .venv/bin/python bench/bench_calls.py --ctrl-c   # the Ctrl-C part alone
    .venv/bin/python bench/bench_calls.py --faithful [--beside DIR]   # the family functions alone
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import timeit

import _kavlor
import kavlor.classic

CALLS = 200_000
ROUNDS = 7


def ns_per_call(statement: str, namespace: dict) -> float:
    timer = timeit.Timer(statement, globals=namespace)
    best = [min(timer.repeat(repeat=3, number=CALLS)) / CALLS * 1e9 for _ in range(ROUNDS)]
    return statistics.median(best)


def call_overhead() -> None:
    print("GLPair call from Python, ns (median of", ROUNDS, "rounds of best of 3 x", CALLS, "calls)")
    print(f"{'n, k':>14} {'kavlor':>8} {'_kavlor':>8} {'ratio':>6}")
    for n, k in ((100, 37), (1_000_000, 12345)):
        ours = ns_per_call(f"GLPair({n}, {k})", {"GLPair": kavlor.classic.GLPair})
        theirs = ns_per_call(f"GLPair({n}, {k})", {"GLPair": _kavlor.GLPair})
        print(f"{f'{n}, {k}':>14} {ours:8.1f} {theirs:8.1f} {ours / theirs:6.2f}")


LOOP = """
import {module} as m
f = m.GLPair
def loop():
    for _ in range({count}):
        {statement}
loop()
"""


def instructions(module: str, statement: str, count: int) -> int:
    """All the instructions of a run; a fixed hash seed keeps the runs' start-up alike."""
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run(
            [
                "valgrind",
                "--tool=callgrind",
                f"--callgrind-out-file={work}/out",
                sys.executable,
                "-c",
                LOOP.format(module=module, statement=statement, count=count),
            ],
            capture_output=True,
            text=True,
            check=True,
            env=dict(os.environ, PYTHONHASHSEED="0"),
        )
    return int(re.search(r"Collected : (\d+)", run.stderr).group(1))


def instructions_per_call(module: str, statement: str) -> float:
    def per_iteration(statement: str) -> float:
        return (instructions(module, statement, 300_000) - instructions(module, statement, 100_000)) / 200_000

    return per_iteration(statement) - per_iteration("pass")


def call_instructions() -> None:
    print("\nGLPair call from Python, instructions (callgrind)")
    print(f"{'n, k':>14} {'kavlor':>8} {'_kavlor':>8} {'ratio':>6}")
    for n, k in ((100, 37), (1_000_000, 12345)):
        ours, theirs = (instructions_per_call(module, f"f({n}, {k})") for module in ("kavlor.classic", "_kavlor"))
        print(f"{f'{n}, {k}':>14} {ours:8.0f} {theirs:8.0f} {ours / theirs:6.2f}")


FAITHFUL_CALLS = [
    "gauss_legendre_node(100, 37)",
    "gauss_lobatto_node(1000000, 12345)",
    "gauss_radau_node(1000000, 12345, end='b')",
    "gauss_legendre_slice(1000, 0, 10)",
    "gauss_radau_slice(1000, 0, 10, end='b', x=X, w=W)",
]

FAITHFUL = """
import statistics, sys, timeit
import numpy as np
import kavlor
X, W = np.empty(10), np.empty(10)
for call in {calls!r}:
    timer = timeit.Timer(call, globals=dict(vars(kavlor), X=X, W=W))
    print(min(timer.repeat(repeat=5, number={count})) / {count} * 1e9)
"""


def faithful_times(path: str | None, count: int) -> list[float]:
    environment = dict(os.environ, PYTHONPATH=path) if path else dict(os.environ)
    run = subprocess.run(
        [sys.executable, "-c", FAITHFUL.format(calls=FAITHFUL_CALLS, count=count)],
        capture_output=True,
        text=True,
        check=True,
        env=environment,
    )
    return [float(line) for line in run.stdout.split()]


def faithful_calls(beside: str | None) -> None:
    print("\nkavlor's family functions, ns a call (median of", ROUNDS, "processes, each the best of 5 x 20,000)")
    builds = {"this": None} | ({"beside": beside} if beside else {})
    times: dict[str, list[list[float]]] = {name: [] for name in builds}
    for _ in range(ROUNDS):
        for name, path in builds.items():
            times[name].append(faithful_times(path, 20_000))
    print(f"  {'call':<50}" + "".join(f"{name:>9}" for name in builds) + ("    ratio" if beside else ""))
    for i, call in enumerate(FAITHFUL_CALLS):
        medians = [statistics.median(run[i] for run in times[name]) for name in builds]
        print(
            f"  {call:<50}"
            + "".join(f"{m:9.0f}" for m in medians)
            + (f"{medians[0] / medians[1]:9.3f}" if beside else "")
        )


CHILD = """
import os, sys, time
import kavlor.classic
call = {call!r}
print("ready", flush=True)
try:
    eval(call, {{"kavlor": kavlor}})
    print("finished", time.monotonic(), len(os.listdir("/proc/self/task")), flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), len(os.listdir("/proc/self/task")), flush=True)
"""


def interrupt_latency(call: str, delay: float, threads: int) -> tuple[float | None, int]:
    """Seconds from SIGINT to KeyboardInterrupt, or None when the call finished first, with
    OMP_NUM_THREADS=threads; and the threads the subprocess had then."""
    environment = dict(os.environ, OMP_NUM_THREADS=str(threads), OPENBLAS_NUM_THREADS="1")
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD.format(call=call)], stdout=subprocess.PIPE, text=True, env=environment
    )
    assert child.stdout.readline().strip() == "ready"
    time.sleep(delay)  # let the computation get going
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    outcome, moment, running = child.stdout.readline().split()
    child.wait()
    return (float(moment) - sent if outcome == "interrupted" else None), int(running)


def ctrl_c() -> None:
    print("\nCtrl-C: seconds from SIGINT to KeyboardInterrupt (5 tries each)")
    calls = [
        ("kavlor.roots_legendre(10**8)", 0.5),  # the faithful rule
        ("kavlor.classic.roots_legendre(10**8)", 0.5),
        ("kavlor.classic.roots_legendre_slice(4294967295, 0, 2 * 10**8)", 0.5),
        ("kavlor.classic.roots_legendre_brute(10**5)", 0.5),
        ("kavlor.classic.roots_legendre_brute(200000)", 0.5),
        ("kavlor.classic.roots_legendre_brute(10**6)", 1.0),
        ("kavlor.classic.roots_legendre_brute(10**8)", 1.0),
    ]
    print(f"  {'call':<62} {'OMP':>3} {'threads':>7}  latency")
    for call, delay in calls:
        for threads in (1, 2, 4):
            tries = [interrupt_latency(call, delay, threads) for _ in range(5)]
            done = [t for t, _ in tries if t is not None]
            running = max(count for _, count in tries)
            summary = f"median {statistics.median(done):.4f}, worst {max(done):.4f}" if done else "all finished first"
            print(
                f"  {call:<62} {threads:>3} {running:>7}  {summary}"
                + (f" ({5 - len(done)} finished first)" if len(done) < 5 else "")
            )


if __name__ == "__main__":
    arguments = sys.argv[1:]
    beside = arguments[arguments.index("--beside") + 1] if "--beside" in arguments else None
    if "--faithful" in arguments:
        faithful_calls(beside)
        sys.exit()
    if arguments != ["--ctrl-c"]:
        call_overhead()
        faithful_calls(beside)
        if shutil.which("valgrind"):
            call_instructions()
    ctrl_c()
