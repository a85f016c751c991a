"""kavlor in a process that can start no thread (a pids cgroup with pids.max = 1): every rule
runs on the calling thread, with the same bits, instead of the process ending."""


def test_rules_without_threads(same_bits_without_threads):
    same_bits_without_threads(
        "import kavlor\nimport kavlor.classic",
        "[kavlor.gauss_legendre(10**6), kavlor.gauss_legendre(2001), kavlor.classic.roots_legendre(10**6),"
        " kavlor.classic.roots_legendre_brute(3001), (kavlor.integrate(lambda x: x * x, 0.0, 1.0, 10**6),)]",
    )
