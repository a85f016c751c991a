"""_kavlor's threads: its OpenMP teams are no larger than the CPUs this process may run on,
whatever OMP_NUM_THREADS asks, and a process that ends while a daemon thread is inside one of
its calls exits normally."""

import os
import subprocess
import sys

import pytest

CPUS = len(os.sched_getaffinity(0))

COUNT = """
import os
import _kavlor
before = len(os.listdir("/proc/self/task"))
_kavlor.roots_legendre(10**6)
_kavlor.roots_legendre_brute(3001)
print(len(os.listdir("/proc/self/task")) - before)
"""


@pytest.mark.parametrize("threads", ["1", "2", "100000"])
def test_team_no_larger_than_the_cpus(threads):
    environment = {**os.environ, "OMP_NUM_THREADS": threads, "OPENBLAS_NUM_THREADS": "1"}
    result = subprocess.run([sys.executable, "-c", COUNT], capture_output=True, text=True, env=environment)
    assert (result.returncode, result.stdout.strip(), result.stderr) == (0, str(min(int(threads), CPUS) - 1), "")


# Each call longer than the main thread's last 0.05 s: its first use of NumPy comes after the
# interpreter began to finalize.
@pytest.mark.parametrize("call", ["_kavlor.roots_legendre(10**7)", "_kavlor.roots_legendre_brute(30_000)"])
def test_exit_while_a_daemon_thread_is_inside_a_call(exit_during, call):
    assert exit_during("import _kavlor", call, delay=0.05) == (0, "")
