"""_kavlor's threads: a process that ends while a daemon thread is inside one of its calls exits
normally. (tests/rules/test_thread_limit.py counts the threads of both modules.)"""

import pytest


# Each call longer than the main thread's last 0.05 s: its first use of NumPy comes after the
# interpreter began to finalize.
@pytest.mark.parametrize("call", ["_kavlor.roots_legendre(10**7)", "_kavlor.roots_legendre_brute(30_000)"])
def test_exit_while_a_daemon_thread_is_inside_a_call(exit_during, call):
    assert exit_during("import _kavlor", call, delay=0.05) == (0, "")
