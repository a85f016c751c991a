"""Whole Gauss–Hermite rules from Python, in one run: kavlor.gauss_hermite with each weight form
against kavlor.gauss_legendre of the same order and SciPy's roots_hermite, at 10^4, 10^6 and
10^7 nodes (SciPy at 10^4 only unless --scipy-all). Prints the best of R calls of each, in ms,
and the ratios the library aims at: Hermite at most 1.5 times Legendre at 10^6 and 10^7, and
at least 100 times faster than SciPy at 10^4.

    .venv/bin/python bench/bench_hermite.py               # best of 5
    .venv/bin/python bench/bench_hermite.py --runs 11 --sizes 10000 1000000
"""

import argparse
import functools
import os
import time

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
        "plain": functools.partial(kavlor.gauss_hermite, n),
        "scaled": functools.partial(kavlor.gauss_hermite, n, weights="scaled"),
        "log": functools.partial(kavlor.gauss_hermite, n, weights="log"),
        "probabilists": functools.partial(kavlor.gauss_hermite, n, probabilists=True),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=[10**4, 10**6, 10**7])
    parser.add_argument("--scipy-all", action="store_true", help="SciPy at every size (minutes at 10^6)")
    arguments = parser.parse_args()
    print(f"CPU: {cpu()}; load average {os.getloadavg()[0]:.2f}; best of {arguments.runs}")
    columns = ["n", "legendre", "plain", "scaled", "log", "probabilists", "scipy", "plain/leg", "scipy/plain"]
    print("".join(f"{column:>13}" for column in columns) + "   (ms)")
    for n in arguments.sizes:
        # Alternating rounds, so that a change of load touches every column alike.
        times = {}
        rounds = calls(n)
        for _ in range(arguments.runs):
            for name, call in rounds.items():
                times[name] = min(times.get(name, float("inf")), best(call, 1))
        scipy_ms = float("nan")
        if n <= 10**4 or arguments.scipy_all:
            scipy_ms = best(functools.partial(scipy.special.roots_hermite, n), arguments.runs)
        row = [times[name] for name in rounds] + [scipy_ms, times["plain"] / times["legendre"]]
        row.append(scipy_ms / times["plain"])
        print(f"{n:>13}" + "".join(f"{value:>13.3f}" for value in row))
    print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
