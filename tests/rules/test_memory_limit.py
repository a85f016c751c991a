"""Rules too large for the memory this process can get: a MemoryError that says what did not
fit, raised before any page is touched, in a memory cgroup smaller than the machine and beyond
the machine's physical memory; in both binding modules."""

import importlib
from typing import NamedTuple

import pytest

LARGEST = 2**32 - 1


class WholeRule(NamedTuple):
    """A module's whole rule, the bytes it holds per node at its peak, and a call that fits in
    the cgroup, with the length of its interval."""

    function: str
    bytes_per_node: int
    fitting: str
    length: float


WHOLE_RULES = {
    # Two working vectors and the two arrays returned.
    "_kavlor": WholeRule("roots_legendre", 4 * 8, "roots_legendre(3 * 10**7)", 2.0),
    # x and w, mapped to [a, b] in place.
    "kavlor": WholeRule("gauss_legendre", 2 * 8, "gauss_legendre(6 * 10**7, 0.0, 1.0)", 1.0),
}


def test_rule_beyond_the_cgroup_limit_raises_memory_error(binding, run_in_memory_cgroup, memory_shortage):
    """3.2 GB at its peak in a 2 GiB cgroup: refused, not killed; 0.96 GB still fits."""
    rule = WHOLE_RULES[binding]
    refused = 32 * 10**8 // rule.bytes_per_node
    result = run_in_memory_cgroup(f"""
        from {binding} import {rule.function}
        try:
            {rule.function}({refused})
        except MemoryError as error:
            print(error)
        x, w = {rule.fitting}
        print(len(x), abs(w.sum() - {rule.length}) < 1e-12)
    """)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    message, fitted = result.stdout.splitlines()
    needed, with_margin, available = memory_shortage(message)
    assert needed == rule.bytes_per_node * refused
    assert needed < with_margin and available < min(with_margin, 2 << 30)
    assert fitted == f"{96 * 10**7 // rule.bytes_per_node} True"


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


def test_rule_beyond_physical_memory_says_what_did_not_fit(binding, memory_shortage, physical_memory):
    """2^32 - 1 nodes, 137 GB in _kavlor and 68.7 GB in kavlor: more than any test machine has."""
    rule = WHOLE_RULES[binding]
    with pytest.raises(MemoryError) as error:
        getattr(importlib.import_module(binding), rule.function)(LARGEST)
    needed, with_margin, available = memory_shortage(str(error.value))
    assert needed == rule.bytes_per_node * LARGEST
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
