"""Whole Gauss–Hermite and Gauss–Laguerre rules from Python, in one run: kavlor.gauss_hermite
(each weight form) and kavlor.gauss_laguerre (alpha = 0 and 5/2) against kavlor.gauss_legendre of
the same order, and SciPy's roots_hermite and roots_laguerre, at 10^4, 10^6 and 10^7 nodes (SciPy at
10^4 only unless --scipy-all). Prints the best of R calls of each, in ms, and the ratios the
library aims at: each rule at most 1.5 times Legendre at 10^6 and 10^7, and at 10^4 at least 100
times faster than SciPy's roots_hermite and 10,000 times faster than its roots_laguerre.

    .venv/bin/python bench/bench_hermite_laguerre.py               # best of 5
    .venv/bin/python bench/bench_hermite_laguerre.py --runs 11 --sizes 10000 1000000
"""

import argparse
import functools
import os
import time
import warnings

import scipy.special

import kavlor


def cpu():
    """The processor's model name and whether it has AVX-512."""
    model, avx512 = "unknown", False
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name") and model == "unknown":
                model = line.split(":", 1)[1].strip()
            if line.startswith("flags"):
                avx512 = " avx512f" in line
                break
    return f"{model}, AVX-512: {'yes' if avx512 else 'no'}, {os.cpu_count()} processors"


def best(call, runs):
    """The shortest wall time of `runs` calls, in ms."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return 1e3 * min(times)


def calls(n):
    """The rules timed at order n, by name."""
    return {
        "legendre": functools.partial(kavlor.gauss_legendre, n),
        "hermite": functools.partial(kavlor.gauss_hermite, n),
        "h-scaled": functools.partial(kavlor.gauss_hermite, n, weights="scaled"),
        "h-log": functools.partial(kavlor.gauss_hermite, n, weights="log"),
        "h-prob": functools.partial(kavlor.gauss_hermite, n, probabilists=True),
        "laguerre": functools.partial(kavlor.gauss_laguerre, n),
        "l-a=2.5": functools.partial(kavlor.gauss_laguerre, n, 2.5),
        "l-log": functools.partial(kavlor.gauss_laguerre, n, weights="log"),
    }


# SciPy's rules and the Kavlor rule each is set beside.
PEERS = {
    "roots_hermite": ("hermite", scipy.special.roots_hermite),
    "roots_laguerre": ("laguerre", scipy.special.roots_laguerre),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=[10**4, 10**6, 10**7])
    parser.add_argument("--scipy-all", action="store_true", help="SciPy at every size (minutes at 10^6)")
    arguments = parser.parse_args()
    print(f"CPU: {cpu()}; load average {os.getloadavg()[0]:.2f}; best of {arguments.runs}; times in ms")
    for n in arguments.sizes:
        # Alternating rounds, so that a change of load touches every column alike.
        times = {}
        rounds = calls(n)
        # Small rules take a fraction of a millisecond, where the scheduler's noise is as large:
        # many more rounds, for the same total time.
        for _ in range(arguments.runs if n > 10**5 else 20 * arguments.runs):
            for name, call in rounds.items():
                times[name] = min(times.get(name, float("inf")), best(call, 1))
        print(f"\nn = {n}")
        for name, value in times.items():
            ratio = "" if name == "legendre" else f"  {value / times['legendre']:6.2f} x legendre"
            print(f"  {name:>14} {value:11.3f}{ratio}")
        if n <= 10**4 or arguments.scipy_all:
            for peer, (ours, rule) in PEERS.items():
                # SciPy's Laguerre rule takes seconds at 10^4: fewer runs.
                with warnings.catch_warnings():
                    # SciPy's Laguerre rule overflows (and returns NaN) from n of about 400.
                    warnings.simplefilter("ignore", RuntimeWarning)
                    peer_ms = best(functools.partial(rule, n), arguments.runs if peer == "roots_hermite" else 1)
                print(f"  {peer:>14} {peer_ms:11.3f}  {peer_ms / times[ours]:8.0f} x kavlor.gauss_{ours}")
    print(f"\nload average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
