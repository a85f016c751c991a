"""kavlor in a process that can start no thread (a pids cgroup with pids.max = 1): every rule
runs on the calling thread, with the same bits, instead of the process ending."""

import hashlib

import kavlor
import kavlor.classic

CALLS = (
    "[kavlor.gauss_legendre(10**6), kavlor.gauss_legendre(2001), kavlor.classic.roots_legendre(10**6),"
    " kavlor.classic.roots_legendre_brute(3001), (kavlor.integrate(lambda x: x * x, 0.0, 1.0, 10**6),)]"
)


def digest(results):
    return hashlib.sha256(b"".join(bytes(memoryview(a)) if hasattr(a, "tobytes") else repr(a).encode()
                                   for group in results for a in group)).hexdigest()


def test_rules_without_threads(run_in_pids_cgroup):
    want = digest(eval(CALLS))
    result = run_in_pids_cgroup(f"""
        import hashlib
        import threading
        import kavlor
        import kavlor.classic
        try:
            threading.Thread(target=print).start()
            print("a thread started")
        except RuntimeError:
            pass
        results = {CALLS}
        print(hashlib.sha256(b"".join(bytes(memoryview(a)) if hasattr(a, "tobytes") else repr(a).encode()
                                      for group in results for a in group)).hexdigest())
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, want + "\n", "")
