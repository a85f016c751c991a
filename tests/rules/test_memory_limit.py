"""Rules of the package too large for the memory this process can get: a MemoryError that says
what did not fit, raised before any page is touched, in a memory cgroup smaller than the
machine and beyond the machine's physical memory."""

import pytest

import kavlor

LARGEST = 2**32 - 1


def test_rule_beyond_the_cgroup_limit_raises_memory_error(run_in_memory_cgroup, memory_shortage):
    """3.2 GB in a 2 GiB cgroup: refused, not killed; 0.96 GB still fits."""
    result = run_in_memory_cgroup("""
        import kavlor
        try:
            kavlor.gauss_legendre(2 * 10**8)
        except MemoryError as error:
            print(error)
        x, w = kavlor.gauss_legendre(6 * 10**7, 0.0, 1.0)
        print(len(x), abs(w.sum() - 1) < 1e-12)
    """)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    message, fitted = result.stdout.splitlines()
    needed, with_margin, available = memory_shortage(message)
    assert needed == 2 * 8 * 2 * 10**8
    assert needed < with_margin and available < min(with_margin, 2 << 30)
    assert fitted == "60000000 True"


def test_angles_alone_fit_where_the_nodes_would_not(run_in_memory_cgroup):
    """theta and w of 10^8 nodes take 1.6 GB, which fits in 2 GiB; x beside them would not."""
    result = run_in_memory_cgroup("""
        import kavlor
        theta, w = kavlor.gauss_legendre(10**8, 0.0, 1.0, angles=True)
        print(len(theta), abs(w.sum() - 1) < 1e-12)
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "100000000 True\n", "")


def test_integrate_counts_its_whole_peak(run_in_memory_cgroup):
    """A chunk of 2^26 nodes holds x, w, f(x) and w f(x) at once, 2 GiB: refused before
    anything is allocated, not killed; a chunk of 2^24 nodes fits."""
    result = run_in_memory_cgroup("""
        import math
        import numpy as np
        import kavlor
        try:
            kavlor.integrate(np.exp, 0, 1, 2**26, chunk=2**26)
        except MemoryError:
            print("MemoryError")
        print(abs(kavlor.integrate(np.exp, 0, 1, 2**26, chunk=2**24) - (math.e - 1)) < 1e-14)
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "MemoryError\nTrue\n", "")


def test_rule_beyond_physical_memory_says_what_did_not_fit(memory_shortage, physical_memory):
    """x and w of 2^32 - 1 doubles, 68.7 GB: more than any test machine has."""
    with pytest.raises(MemoryError) as error:
        kavlor.gauss_legendre(LARGEST)
    needed, with_margin, available = memory_shortage(str(error.value))
    assert needed == 2 * 8 * LARGEST
    assert needed < with_margin and available <= physical_memory


@pytest.mark.parametrize("run_in_memory_cgroup", [1 << 30], indirect=True)
def test_dask_block_beyond_the_cgroup_limit_raises_memory_error(run_in_memory_cgroup, memory_shortage):
    """A block of 2^27 nodes holds two rows of 1 GiB each: in a 1 GiB cgroup, refused before
    they are allocated, as slices and integrate refuse theirs, not killed; blocks of 2^24 fit."""
    pytest.importorskip("dask")
    result = run_in_memory_cgroup("""
        import kavlor.dask
        for angles in (False, True):
            x, w = kavlor.dask.gauss_legendre(2**27, chunk=2**27, angles=angles)
            try:
                x.compute(scheduler="synchronous")
            except MemoryError as error:
                print(error)
        x, w = kavlor.dask.gauss_legendre(2**27, 0.0, 1.0, chunk=2**24)
        print(abs(w.sum().compute(scheduler="synchronous") - 1) < 1e-12)
    """)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    *messages, fitted = result.stdout.splitlines()
    assert len(messages) == 2 and fitted == "True"
    for message in messages:
        block, shortage = message.split("; ", 1)
        assert block == "a block of 134217728 nodes holds 2,147,483,648 bytes (two rows)"
        needed, with_margin, available = memory_shortage(shortage)
        assert needed == 2 * 8 * 2**27 and available < min(with_margin, 1 << 30)
