"""The threads that the rules run on, the calling one included, in both binding modules: as
many as OMP_NUM_THREADS asks for, or else one per CPU, but never more than the CPUs this process
may run on; and in kavlor, more once a process that could start none can start them."""

import os
import subprocess
import sys

import pytest

CPUS = len(os.sched_getaffinity(0))

# Threads started by each module's large rules.
COUNT = """
import os
import {binding}
before = len(os.listdir("/proc/self/task"))
{rules}
print(len(os.listdir("/proc/self/task")) - before)
"""
RULES = {
    "_kavlor": "_kavlor.roots_legendre(10**6)\n_kavlor.roots_legendre_brute(3001)",
    "kavlor": "kavlor.gauss_legendre(10**6)\nkavlor.roots_legendre(10**6)",
}


def on_first_cpu():
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})


@pytest.mark.parametrize(
    "threads, affinity, used",
    [
        ("1", None, 1),
        ("2", None, min(2, CPUS)),
        ("3", None, min(3, CPUS)),
        ("100000", None, CPUS),
        (None, None, CPUS),
        ("100000", on_first_cpu, 1),
        (None, on_first_cpu, 1),
    ],
    ids=["1", "2", "3", "100000", "unset", "100000 on one CPU", "unset on one CPU"],
)
def test_threads_started(binding, threads, affinity, used):
    environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1"}
    environment.pop("OMP_NUM_THREADS", None)
    if threads is not None:
        environment["OMP_NUM_THREADS"] = threads
    count = COUNT.format(binding=binding, rules=RULES[binding])
    result = subprocess.run(
        [sys.executable, "-c", count], capture_output=True, text=True, env=environment, preexec_fn=affinity
    )
    assert (result.returncode, result.stdout.strip(), result.stderr) == (0, str(used - 1), "")


# With no OMP_NUM_THREADS (Dask's workers, for one, set it in this process), so that the
# limit is the CPUs.
GROWS = """
import os
os.environ.pop("OMP_NUM_THREADS", None)
import kavlor


def threads_after_a_rule():
    kavlor.gauss_legendre(10**6)
    return len(os.listdir("/proc/self/task"))


alone = threads_after_a_rule()
with open(CGROUP_LIMIT, "w") as limit:
    limit.write("max")
print(alone, threads_after_a_rule())
"""


@pytest.mark.skipif(CPUS < 2, reason="one CPU: the pool has no worker to start")
def test_threads_start_once_the_process_may_start_them(run_in_pids_cgroup):
    """A first rule in a process that can start no thread runs alone; once the cgroup's limit
    is lifted, the next rule starts the workers."""
    result = run_in_pids_cgroup(GROWS)
    assert (result.returncode, result.stdout.split(), result.stderr) == (0, ["1", str(CPUS)], "")
