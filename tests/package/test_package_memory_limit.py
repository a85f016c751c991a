"""Rules of the package in a process whose memory cgroup allows less than the machine has."""


def test_rule_beyond_the_cgroup_limit_raises_memory_error(run_in_memory_cgroup):
    """3.2 GB in a 2 GiB cgroup: refused, not killed; 0.96 GB still fits."""
    result = run_in_memory_cgroup("""
        import kavlor
        try:
            kavlor.gauss_legendre(2 * 10**8)
        except MemoryError as error:
            print("MemoryError", error)
        x, w = kavlor.gauss_legendre(6 * 10**7, 0.0, 1.0)
        print(len(x), abs(w.sum() - 1) < 1e-12)
    """)
    assert (result.returncode, result.stdout, result.stderr) == (0, "MemoryError std::bad_alloc\n60000000 True\n", "")
