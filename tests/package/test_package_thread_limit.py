"""OMP_NUM_THREADS limits the threads that the package's rules run on, the calling one included."""

import os
import subprocess
import sys

import pytest

COUNT = """
import os
import kavlor
before = len(os.listdir("/proc/self/task"))
kavlor.gauss_legendre(10**6)
kavlor.roots_legendre(10**6)
print(len(os.listdir("/proc/self/task")) - before)
"""


@pytest.mark.parametrize("threads, started", [("1", "0"), ("2", "1"), ("3", "2")])
def test_threads_started(threads, started):
    environment = {**os.environ, "OMP_NUM_THREADS": threads, "OPENBLAS_NUM_THREADS": "1"}
    result = subprocess.run([sys.executable, "-c", COUNT], capture_output=True, text=True, env=environment)
    assert (result.returncode, result.stdout.strip(), result.stderr) == (0, started, "")
