"""Whole rules too large for the memory this process can get: a MemoryError that says what did
not fit, raised before any page is touched, in a memory cgroup smaller than the machine and
beyond the machine's physical memory."""

import pytest

from _kavlor import roots_legendre

LARGEST = 2**32 - 1


def test_rule_beyond_the_cgroup_limit_raises_memory_error(run_in_memory_cgroup, memory_shortage):
    """3.2 GB at its peak in a 2 GiB cgroup: refused, not killed; 0.96 GB still fits."""
    result = run_in_memory_cgroup("""
        from _kavlor import roots_legendre
        try:
            roots_legendre(10**8)
        except MemoryError as error:
            print(error)
        x, w = roots_legendre(3 * 10**7)
        print(len(x), abs(w.sum() - 2) < 1e-12)
    """)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    message, fitted = result.stdout.splitlines()
    needed, with_margin, available = memory_shortage(message)
    assert needed == 4 * 8 * 10**8
    assert needed < with_margin and available < min(with_margin, 2 << 30)
    assert fitted == "30000000 True"


def test_rule_beyond_physical_memory_says_what_did_not_fit(memory_shortage, physical_memory):
    """Two working vectors and two copies of 2^32 - 1 doubles, 137 GB: more than any test
    machine has."""
    with pytest.raises(MemoryError) as error:
        roots_legendre(LARGEST)
    needed, with_margin, available = memory_shortage(str(error.value))
    assert needed == 4 * 8 * LARGEST
    assert needed < with_margin and available <= physical_memory
