"""Whole rules in a process whose memory cgroup allows less than the machine has."""


def test_rule_beyond_the_cgroup_limit_raises_memory_error(run_in_memory_cgroup):
    """3.2 GB at its peak in a 2 GiB cgroup: refused, not killed; 0.96 GB still fits."""
    result = run_in_memory_cgroup("""
        from _kavlor import roots_legendre
        try:
            roots_legendre(10**8)
        except MemoryError as error:
            print("MemoryError", error)
        x, w = roots_legendre(3 * 10**7)
        print(len(x), abs(w.sum() - 2) < 1e-12)
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "MemoryError std::bad_alloc\n30000000 True\n", "")
