"""High-precision Gauss–Legendre nodes with mpmath, to measure errors in ulps against.

Each node is polished by Newton's method on the three-term recurrence in mpmath floats
(tools/precise.py), started from a double-precision guess of its angle, so one node costs O(n)
work at the working precision.
"""

from mpmath import mp, mpf

from tools import precise


def legendre_and_derivative(n, x):
    """P_n(x) and P_n'(x) by the recurrence (j + 1) P_{j+1} = (2j + 1) x P_j - j P_{j-1}."""
    p, previous = precise.legendre_pair(n, x)
    return p, precise.legendre_derivative(n, x, p, previous)


def node(n, theta_guess, dps=45):
    """(theta, weight) of the node of order n nearest theta_guess, as mpf with dps digits."""
    with mp.workdps(dps):
        x = mp.cos(mpf(theta_guess))
        tolerance = mpf(10) ** (5 - dps)
        for _ in range(100):
            p, dp = legendre_and_derivative(n, x)
            step = p / dp
            x -= step
            if abs(step) < tolerance:
                break
        _, dp = legendre_and_derivative(n, x)
        return mp.acos(x), 2 / ((1 - x * x) * dp * dp)
