"""_kavlor in a process that can start no thread (a pids cgroup with pids.max = 1): its
OpenMP loops run on the calling thread, with the same bits, instead of the runtime ending
the process."""

import hashlib

import numpy as np

import _kavlor

CALLS = "[roots_legendre(10**6), roots_legendre(4097), roots_legendre_brute(3001)]"


def digest(results):
    return hashlib.sha256(b"".join(a.tobytes() for pair in results for a in pair)).hexdigest()


def test_rules_without_threads(run_in_pids_cgroup):
    from _kavlor import roots_legendre, roots_legendre_brute  # noqa: F401 (CALLS uses them)

    want = digest(eval(CALLS))
    result = run_in_pids_cgroup(f"""
        import hashlib
        import threading
        from _kavlor import roots_legendre, roots_legendre_brute
        try:
            threading.Thread(target=print).start()
            print("a thread started")
        except RuntimeError:
            pass
        results = {CALLS}
        print(hashlib.sha256(b"".join(a.tobytes() for pair in results for a in pair)).hexdigest())
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, want + "\n", "")
    assert isinstance(_kavlor.roots_legendre(3)[0], np.ndarray)
