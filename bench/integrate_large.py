"""Integration with a billion-node rule, on this machine and through Dask.

Each case runs in a fresh subprocess, which reports its time, its peak resident
memory and the error against the exact integral:

    .venv/bin/python bench/integrate_large.py [--n 1000000000] [--chunk 4194304]

With --watch SECONDS, runs kavlor.integrate of e^x alone, prints its resident memory
every tenth of that time, and stops it: memory must stay flat whatever n and the chunk,
for instance for n = 4294967295 in chunks of one node, which would take days to finish.

    .venv/bin/python bench/integrate_large.py --n 4294967295 --chunk 1 --watch 60
"""

import argparse
import json
import math
import subprocess
import sys
import textwrap
import time
from pathlib import Path

CASES = {
    # name: (integrand as code on a NumPy array x, a, b, exact integral)
    "smooth e^x on [0, 1]": ("np.exp(x)", 0.0, 1.0, math.e - 1),
    "oscillatory cos(10^5 x) on [-1, 1]": ("np.cos(1e5 * x)", -1.0, 1.0, 2 * math.sin(1e5) / 1e5),
}

RUN = """
import json, resource, time
import numpy as np
import kavlor
{setup}
f = lambda x: {integrand}
start = time.perf_counter()
value = {call}(f, {a!r}, {b!r}, {n}, chunk={chunk}{extra})
seconds = time.perf_counter() - start
{teardown}
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(json.dumps({{"value": value, "seconds": seconds, "peak_mb": peak}}))
"""

ENGINES = {
    "kavlor.integrate": dict(setup="", call="kavlor.integrate", extra="", teardown=""),
    "kavlor.dask.integrate": dict(
        setup=textwrap.dedent("""
            import kavlor.dask
            from dask.distributed import Client, LocalCluster
            cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
            client = Client(cluster)
        """),
        call="kavlor.dask.integrate",
        extra=", client=client",
        teardown="client.close(); cluster.close()",
    ),
}


def resident_mb(pid: int) -> float:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    raise RuntimeError(f"no VmRSS for process {pid}")


def watch(n: int, chunk: int, seconds: float) -> None:
    """Resident memory of kavlor.integrate(np.exp, 0, 1, n, chunk=chunk) as it runs."""
    code = f"import numpy as np, kavlor; kavlor.integrate(np.exp, 0.0, 1.0, {n}, chunk={chunk})"
    print(f"kavlor.integrate of e^x, n = {n:,}, chunk = {chunk:,}: resident MB after each {seconds / 10:g} s")
    with subprocess.Popen([sys.executable, "-c", code]) as program:
        try:
            for step in range(1, 11):
                time.sleep(seconds / 10)
                if program.poll() is not None:
                    print(f"finished with status {program.returncode}")
                    return
                print(f"{step * seconds / 10:8.1f} s {resident_mb(program.pid):8.1f} MB", flush=True)
        finally:
            program.kill()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=10**9)
    parser.add_argument("--chunk", type=int, default=1 << 22)
    parser.add_argument(
        "--watch",
        type=float,
        metavar="SECONDS",
        help="watch the memory of kavlor.integrate alone for SECONDS, then stop it",
    )
    args = parser.parse_args()
    if args.watch is not None:
        watch(args.n, args.chunk, args.watch)
        return
    print(f"n = {args.n:,}, chunk = {args.chunk:,}")
    print(f"{'engine':24} {'integrand':38} {'seconds':>8} {'peak MB':>8} {'error':>10}")
    for engine, parts in ENGINES.items():
        for name, (integrand, a, b, exact) in CASES.items():
            code = RUN.format(integrand=integrand, a=a, b=b, n=args.n, chunk=args.chunk, **parts)
            out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
            result = json.loads(out.strip().splitlines()[-1])
            error = result["value"] - exact
            print(f"{engine:24} {name:38} {result['seconds']:8.1f} {result['peak_mb']:8.0f} {error:+10.1e}")


if __name__ == "__main__":
    main()
