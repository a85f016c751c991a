"""Whole Gauss–Legendre rules from Python: the faithful rule (kavlor.gauss_legendre, what
users get) and the classic one (kavlor.classic.roots_legendre) against SciPy's roots_legendre and
NumPy's leggauss, the Newton reference beside SciPy, one node per call, and the peak memory of
the largest rule. Prints tables and writes bench/rules.png (log-log time against n: Kavlor,
Kavlor classic, SciPy, NumPy).

    .venv/bin/python bench/bench_rules.py              # everything, four minutes or more
    .venv/bin/python bench/bench_rules.py --budget 10  # the peers stop sooner (NumPy before 10^4)
    .venv/bin/python bench/bench_rules.py --sizes 100 1000 10000 1000000
    .venv/bin/python bench/bench_rules.py --newton     # only the Newton rule beside SciPy
    .venv/bin/python bench/bench_rules.py --small      # small rules, back to back and after a pause

The peers take most of the time: NumPy's rule of 10^4 nodes alone takes two minutes or more.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import timeit
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
import scipy.special

import _kavlor
import kavlor
import kavlor.classic

SIZES = [m * 10**e for e in range(2, 8) for m in (1, 3)] + [10**8]
# A peer runs at the next size only while its time there, extrapolated from the
# previous size by its growth (SciPy n^2, NumPy n^3), stays within this budget (--budget).
BUDGET = 60.0
PEERS = {
    "SciPy": (scipy.special.roots_legendre, 2),
    "NumPy": (np.polynomial.legendre.leggauss, 3),
}
BRUTE_SIZES = [10**3, 10**4]
PAIRS = [(5, 3), (100, 37), (101, 1), (1000, 500), (10**6, 123_456), (2**32 - 1, 2**31)]
PEAK_N = 10**8
PEAK_CALLS = ["kavlor.gauss_legendre", "kavlor.classic.roots_legendre", "_kavlor.roots_legendre"]
# VmHWM, not ru_maxrss: Linux carries ru_maxrss over from the parent through fork
# and exec, so a child of this process would report this process's own peak.
PEAK_SCRIPT = """
import _kavlor
import kavlor
import kavlor.classic
def peak():  # in kB
    return open("/proc/self/status").read().split("VmHWM:")[1].split()[0]
before = peak()
x, w = {call}({n})
print(before, peak())
"""


def best_time(call, names=None):
    """Seconds per call of `call` (a callable, or a statement over `names`): the best
    of three batches, even for the largest rules, whose first touch of fresh pages can
    cost more than their computation on a virtual machine. A call over ten seconds (a
    peer's largest size, bound by arithmetic alone) runs once."""
    timer = timeit.Timer(call, globals=names)
    number, total = timer.autorange()
    if number == 1 and total > 10.0:
        return total
    return min([total, *timer.repeat(2, number)]) / number


def seconds(t):
    if t is None:
        return "-"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if t >= scale:
            return f"{t / scale:.3g} {unit}"
    return f"{t * 1e9:.3g} ns"


def ratio(numerator, denominator):
    return "-" if numerator is None else f"{numerator / denominator:.3g}"


def time_rules(function, sizes, growth=None, budget=BUDGET):
    """{n: seconds} for function(n) over sizes; given a growth exponent, stops
    before a size whose extrapolated time would pass the budget."""
    times = {}
    previous = None
    for n in sizes:
        if growth and previous and times[previous] * (n / previous) ** growth > budget:
            break
        times[n] = best_time(lambda n=n: function(n))
        previous = n
    return times


def peak_megabytes(call, n):
    """Peak resident memory of a fresh interpreter that imports kavlor and _kavlor and
    makes the n-point rule by `call`, and of the same interpreter before the call, in MB."""
    out = subprocess.run(
        [sys.executable, "-c", PEAK_SCRIPT.format(call=call, n=n)], capture_output=True, text=True, check=True
    ).stdout
    before, after = (int(kb) / 1000 for kb in out.split())
    return before, after


def cpu_model():
    """The processor as /proc/cpuinfo names it, with family, model and stepping."""
    fields = {}
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            fields.setdefault(key.strip(), value.strip())
    return (
        f"{fields.get('model name', 'unknown')} (family {fields.get('cpu family')}, "
        f"model {fields.get('model')}, stepping {fields.get('stepping')})"
    )


def newton_beside_scipy(scipy_times=None):
    """Times the Newton rule, and SciPy unless its times are given; prints both."""
    brute = time_rules(_kavlor.roots_legendre_brute, BRUTE_SIZES)
    if scipy_times is None:
        scipy_times = time_rules(scipy.special.roots_legendre, BRUTE_SIZES)
    print("\nNewton reference roots_legendre_brute beside SciPy")
    print(f"{'n':>11} {'brute':>10} {'SciPy':>10} {'SciPy/brute':>13}")
    for n, t in brute.items():
        scipy_t = scipy_times.get(n)
        print(f"{n:>11} {seconds(t):>10} {seconds(scipy_t):>10} {ratio(scipy_t, t):>13}")
    return brute


SMALL_CALLS = [(_kavlor.roots_legendre, 100), (_kavlor.roots_legendre, 1000), (_kavlor.roots_legendre_brute, 40)]


def small_rules(calls=300, pause=0.005):
    """Median time of small rules called back to back, and each after a pause, as a
    program makes occasional calls: by then an idle OpenMP team has gone to sleep, and
    on a busy machine waking it waits for the scheduler."""
    print(f"\nSmall rules, median of {calls} calls")
    print(f"{'call':>28} {'back to back':>13} {f'after {pause * 1e3:g} ms':>13}")
    for function, n in SMALL_CALLS:
        function(n)
        medians = []
        for wait in (0.0, pause):
            times = []
            for _ in range(calls):
                if wait:
                    time.sleep(wait)
                start = time.perf_counter()
                function(n)
                times.append(time.perf_counter() - start)
            medians.append(statistics.median(times))
        print(f"{f'{function.__name__}({n})':>28} {seconds(medians[0]):>13} {seconds(medians[1]):>13}")


def plot(faithful, classic, peers, threads, path):
    """Time against n, sized for a page about 800 pixels wide: Kavlor's faithful rule
    strong, its classic rule light, the peers in their own colours."""
    plt.rcParams.update({"font.size": 15, "legend.fontsize": 14})
    figure, axes = plt.subplots(figsize=(8, 5.2))
    lines = [
        ("Kavlor", faithful, dict(color="C0", lw=3, marker="o", ms=6)),
        ("Kavlor classic", classic, dict(color="C0", lw=2, ls="--", alpha=0.5)),
        ("SciPy", peers["SciPy"], dict(color="C1", lw=2.5, marker="s", ms=6)),
        ("NumPy", peers["NumPy"], dict(color="C2", lw=2.5, marker="^", ms=7)),
    ]
    for label, times, style in lines:
        axes.loglog(list(times), list(times.values()), label=label, **style)
    axes.set_xlabel("nodes n")
    axes.set_ylabel("seconds per rule")
    axes.set_title(f"A whole Gauss–Legendre rule, {threads} threads")
    axes.grid(True, which="major", alpha=0.3)
    axes.legend(loc="lower right")
    figure.savefig(path, dpi=150, bbox_inches="tight")
    print(f"\nPlot: {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=SIZES, help="orders n to time")
    parser.add_argument(
        "--budget",
        type=float,
        default=BUDGET,
        help="seconds a peer may take at its next size, extrapolated (default %(default)s)",
    )
    parser.add_argument("--newton", action="store_true", help="only the Newton rule beside SciPy")
    parser.add_argument("--small", action="store_true", help="only small rules, back to back and after a pause")
    parser.add_argument("--out", type=Path, default=Path(__file__).with_name("rules.png"), help="figure path")
    args = parser.parse_args()

    threads = os.environ.get("OMP_NUM_THREADS")
    print(f"CPU: {cpu_model()}")
    print(
        f"OpenMP threads: {threads or os.cpu_count()} "
        f"(OMP_NUM_THREADS={threads or 'unset'}, os.cpu_count()={os.cpu_count()})"
    )
    print(f"load average before: {' '.join(f'{load:.2f}' for load in os.getloadavg())}")
    if args.newton:
        newton_beside_scipy()
        return
    if args.small:
        small_rules()
        return
    for function in [kavlor.gauss_legendre, kavlor.classic.roots_legendre] + [f for f, _ in PEERS.values()]:
        function(10)  # thread pool, imports and caches warmed outside the timing

    sizes = sorted(args.sizes)
    faithful = time_rules(kavlor.gauss_legendre, sizes)
    classic = time_rules(kavlor.classic.roots_legendre, sizes)
    peers = {name: time_rules(f, sizes, growth, args.budget) for name, (f, growth) in PEERS.items()}
    print(
        "\nWhole rules, best of three runs (one above 10 s);"
        f" a peer stops where its next size would pass {args.budget:g} s"
    )
    print(
        f"{'n':>11} {'faithful':>10} {'per node':>9} {'classic':>10} {'SciPy':>10} {'NumPy':>10} "
        f"{'classic/faithful':>17} {'SciPy/faithful':>15} {'NumPy/faithful':>15}"
    )
    for n, t in faithful.items():
        scipy_t, numpy_t = peers["SciPy"].get(n), peers["NumPy"].get(n)
        print(
            f"{n:>11} {seconds(t):>10} {seconds(t / n):>9} {seconds(classic[n]):>10} {seconds(scipy_t):>10} "
            f"{seconds(numpy_t):>10} {ratio(classic[n], t):>17} {ratio(scipy_t, t):>15} {ratio(numpy_t, t):>15}"
        )

    newton_beside_scipy(peers["SciPy"])

    print(
        "\nOne node from Python, per call: kavlor.gauss_legendre_node(n, k) (faithful, 0-based k"
        " from x = -1) and _kavlor.GLPair(n, k) (classic, 1-based k from x = +1)"
    )
    print(f"{'n, k':>24} {'gauss_legendre_node':>20} {'GLPair':>10}")
    for n, k in PAIRS:
        node = best_time("node(n, n - k)", {"node": kavlor.gauss_legendre_node, "n": n, "k": k})
        pair = best_time("GLPair(n, k)", {"GLPair": _kavlor.GLPair, "n": n, "k": k})
        print(f"{f'{n}, {k}':>24} {seconds(node):>20} {seconds(pair):>10}")

    arrays = 2 * 8 * PEAK_N / 1e6
    print(f"\nPeak resident memory of a rule of {PEAK_N} nodes in a fresh process:")
    for call in PEAK_CALLS:
        before, after = peak_megabytes(call, PEAK_N)
        print(
            f"  {call}: {after:.0f} MB = {after / arrays:.2f} x the {arrays:.0f} MB of the two result arrays"
            f" ({before:.0f} MB of it held before the call: interpreter, NumPy, kavlor)"
        )
    print(f"load average after: {' '.join(f'{load:.2f}' for load in os.getloadavg())}")

    plot(faithful, classic, peers, threads or os.cpu_count(), args.out)


if __name__ == "__main__":
    main()
