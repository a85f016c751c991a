"""Expectations under the normal and gamma distributions: the Gauss–Hermite and Gauss–Laguerre
rules with probability weights, and the sums of f over them as integrate makes its sums.

The normal law N(mean, std²) is the probabilists' Gauss–Hermite rule: x = mean + std t and
p = w / √(2π), its weights' total. The gamma law of shape k and scale θ (density
x^(k-1) e^(-x/θ) / (Γ(k) θ^k)) is the generalised Gauss–Laguerre rule of alpha = k - 1:
x = θ t and p = w / Γ(k). Where Γ(k) overflows (k > 171.6), so do the plain weights, and
p = exp(ln w - ln Γ(k)) instead, from the log weights, whose relative accuracy is then about
ln Γ(k) ulps. Only the nodes whose probability is not 0 are kept: the run the O(1) cut of
gauss_hermite_range gives, less the few at its ends whose p rounds to 0."""

from __future__ import annotations

import math
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

import numpy as np

from kavlor._arguments import (
    FloatArray,
    check_chunk,
    check_flag,
    check_integrand,
    check_order,
    check_real,
)
from kavlor._integration import DEFAULT_CHUNK, Slices, infinite_slices, integral
from kavlor._native import gauss_hermite_range, gauss_laguerre_range

Pair = tuple[FloatArray, FloatArray]

# √(2π), the total of the probabilists' weights e^(-x²/2), correctly rounded.
SQRT_TWO_PI = math.sqrt(2 * math.pi)
# ln 2^-1076: a weight this far below the total has a probability that rounds to 0.
LOG_QUARTER_SUBNORMAL = -1076 * math.log(2)


def without_zeros(x: FloatArray, p: FloatArray) -> Pair:
    """The nodes whose probability is not 0 (a few at the ends of the cut at most)."""
    kept = p != 0
    if kept.all():
        return x, p
    return x[kept], p[kept]


@dataclass(frozen=True)
class NormalLaw:
    """N(mean, std²) as the probabilists' Gauss–Hermite rule: x = mean + std t, p = w / √(2π)."""

    mean: float
    std: float

    def elements(self, n: int) -> range:
        # p > 0 exactly when w > 2^-1074: w / √(2π) of the smallest subnormal rounds to 0, of
        # twice it to the smallest subnormal.
        return gauss_hermite_range(n, probabilists=True, min_weight=5e-324)

    def slices(self, n: int, start: int, stop: int, chunk: int) -> Slices:
        for x, w in infinite_slices("hermite", 0.0, True, "plain", n, start, stop, chunk):
            x *= self.std
            x += self.mean
            w /= SQRT_TWO_PI
            yield without_zeros(x, w)

    factor = 1.0


@dataclass(frozen=True)
class GammaLaw:
    """The gamma law of shape k and scale θ as the Gauss–Laguerre rule of alpha = k - 1:
    x = θ t, p = w / Γ(k), or exp(ln w - ln Γ(k)) where Γ(k) overflows."""

    shape: float
    scale: float

    @property
    def alpha(self) -> float:
        return self.shape - 1.0

    @property
    def gamma(self) -> float:
        """Γ(shape), or inf where it overflows."""
        try:
            return math.gamma(self.shape)
        except OverflowError:
            return math.inf

    def elements(self, n: int) -> range:
        # The weights whose probability may be above 0: above Γ(k) 2^-1076, a little below
        # the cut, whose ends without_zeros trims. Where that bound overflows as a weight,
        # every node (the weights themselves are inf there).
        log_bound = math.lgamma(self.shape) + LOG_QUARTER_SUBNORMAL
        if log_bound > math.log(np.finfo(np.float64).max):
            return range(n)
        return gauss_laguerre_range(n, self.alpha, min_weight=math.exp(log_bound) if log_bound > -745 else 0.0)

    def slices(self, n: int, start: int, stop: int, chunk: int) -> Slices:
        gamma = self.gamma
        weights = "plain" if math.isfinite(gamma) else "log"
        log_gamma = math.lgamma(self.shape)
        for x, w in infinite_slices("laguerre", self.alpha, False, weights, n, start, stop, chunk):
            x *= self.scale
            if weights == "plain":
                w /= gamma
            else:
                w -= log_gamma
                np.exp(w, out=w)
            yield without_zeros(x, w)

    factor = 1.0


def law_rule(law: NormalLaw | GammaLaw, n: int) -> Pair:
    """The nodes of a law's rule whose probability is not 0, and their probabilities."""
    elements = law.elements(n)
    return next(law.slices(n, elements.start, elements.stop, max(1, len(elements))), (np.empty(0), np.empty(0)))


def checked_normal(mean: Any, std: Any) -> NormalLaw:
    return NormalLaw(check_real(mean, "mean"), check_real(std, "std", 0.0))


def checked_gamma(shape: Any, scale: Any) -> GammaLaw:
    return GammaLaw(check_real(shape, "shape", 0.0), check_real(scale, "scale", 0.0))


def normal_rule(n: int, mean: float = 0.0, std: float = 1.0) -> Pair:
    """The n-point rule of expectations under the normal law N(mean, std²): nodes and probabilities.

    The probabilists' Gauss–Hermite rule (`gauss_hermite` with probabilists=True) with
    x = mean + std t and the probabilities p = w / √(2π), which sum to 1 (within a few
    ulps): ``p @ f(x)`` approximates E[f(X)], exactly for polynomials f of degree up to
    2n - 1. Only the nodes whose probability is not 0 are returned (from n ≈ 400 the
    plain weights at both ends underflow: 276 of 1000 are 0), found in O(1) by
    `gauss_hermite_range`; they are symmetric about the mean.

    Parameters
    ----------
    n : int
        The order of the rule, 1 ≤ n ≤ 4294967295; at most n nodes are returned.
    mean : float, optional
        The mean, 0 by default.
    std : float, optional
        The standard deviation, 0 < std < inf; 1 by default.

    Returns
    -------
    x : numpy.ndarray
        The nodes, increasing.
    p : numpy.ndarray
        Their probabilities, each above 0.

    Raises
    ------
    TypeError
        If n is not an integer, or mean or std not a real number.
    ValueError
        If n, mean or std is out of range; the message names the argument, its value and
        the range.
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    normal_expectation : the sum of p f(x), in bounded memory.

    Examples
    --------
    >>> import math
    >>> import kavlor
    >>> x, p = kavlor.normal_rule(3, mean=10.0, std=2.0)
    >>> x.tolist(), p.tolist()
    ([6.535898384862246, 10.0, 13.464101615137753], [0.16666666666666669, 0.6666666666666667, 0.16666666666666669])
    >>> x, p = kavlor.normal_rule(1000)
    >>> len(x), math.fsum(p)
    (724, 1.0000000000000002)
    """
    n = check_order(n)
    return law_rule(checked_normal(mean, std), n)


def gamma_rule(n: int, shape: float, scale: float = 1.0) -> Pair:
    """The n-point rule of expectations under the gamma law of shape k and scale θ: nodes and probabilities.

    The law of density x^(k-1) e^(-x/θ) / (Γ(k) θ^k) on [0, ∞): the generalised
    Gauss–Laguerre rule of alpha = k - 1 (`gauss_laguerre`) with x = θ t and the
    probabilities p = w / Γ(k), which sum to 1 (within a few ulps): ``p @ f(x)``
    approximates E[f(X)], exactly for polynomials f of degree up to 2n - 1. Where Γ(k)
    overflows (k > 171.6) the plain weights do too, and p = exp(ln w - ln Γ(k)) from the
    log weights, whose relative accuracy is then about ln Γ(k) ulps (1e-14 at k = 200).
    Only the nodes whose probability is not 0 are returned, found by
    `gauss_laguerre_range`; for large shapes at both ends.

    Parameters
    ----------
    n : int
        The order of the rule, 1 ≤ n ≤ 4294967295; at most n nodes are returned.
    shape : float
        The shape k, 0 < shape < inf.
    scale : float, optional
        The scale θ, 0 < scale < inf; 1 by default.

    Returns
    -------
    x : numpy.ndarray
        The nodes, increasing.
    p : numpy.ndarray
        Their probabilities, each above 0.

    Raises
    ------
    TypeError
        If n is not an integer, or shape or scale not a real number.
    ValueError
        If n, shape or scale is out of range; the message names the argument, its value
        and the range.
    MemoryError
        If the rule cannot fit in the memory the process can get.

    See Also
    --------
    gamma_expectation : the sum of p f(x), in bounded memory.

    Examples
    --------
    >>> import math
    >>> import kavlor
    >>> x, p = kavlor.gamma_rule(20, shape=2.5, scale=2.0)
    >>> float(p @ x), float(p @ x**2)  # k θ and k (k + 1) θ²
    (4.999999999999999, 34.99999999999999)
    >>> x, p = kavlor.gamma_rule(1000, shape=300.0)
    >>> len(x), abs(math.fsum(p) - 1) < 1e-12  # p from the log weights: Γ(300) overflows
    (650, True)
    """
    n = check_order(n)
    return law_rule(checked_gamma(shape, scale), n)


def expectation(
    f: Callable[..., Any],
    n: int,
    checked_law: Callable[[], Any],
    args: tuple[Any, ...],
    chunk: int,
    progress: bool,
    name: str,
) -> float | complex:
    """E[f(X)] under the law that checked_law checks and returns, every argument checked in
    the order the expectation functions document (f and args, n, the law, chunk, progress)."""
    args = check_integrand(f, args)
    n = check_order(n)
    law = checked_law()
    chunk = check_chunk(chunk)
    return integral(f, law, n, args, chunk, check_flag(progress, "progress"), name)


def normal_expectation(
    f: Callable[..., Any],
    n: int,
    mean: float = 0.0,
    std: float = 1.0,
    *,
    args: tuple[Any, ...] = (),
    chunk: int = DEFAULT_CHUNK,
    progress: bool = False,
) -> float | complex:
    """E[f(X)] for a normal X ~ N(mean, std²), by the n-point Gauss–Hermite rule.

    The sum of ``p_i f(x_i)`` over the nodes and probabilities of `normal_rule`, summed as
    `integrate` sums: chunk by chunk in bounded memory, each chunk pairwise, the chunk
    sums added exactly and rounded once. f is called only at the nodes whose probability
    is not 0. Exact for polynomials of degree up to 2n - 1; for smooth f, converging
    quickly in n.

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns as many values, real or
        complex. The array it receives is reused for the next chunk.
    n : int
        The order of the rule, 1 ≤ n ≤ 4294967295.
    mean : float, optional
        The mean, 0 by default.
    std : float, optional
        The standard deviation, 0 < std < inf; 1 by default.
    args : tuple, optional
        Extra arguments of f.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    progress : bool, optional
        Show a tqdm progress bar of the chunks (needs ``kavlor[progress]``).

    Returns
    -------
    float or complex
        The expectation: complex when f returned complex values.

    Raises
    ------
    TypeError, ValueError, MemoryError, ImportError
        As `integrate`, for these arguments; the message names the argument, its value
        and the range.

    Examples
    --------
    >>> import math
    >>> import numpy as np
    >>> import kavlor
    >>> kavlor.normal_expectation(np.cos, 30, mean=1.0, std=0.5), math.exp(-0.125) * math.cos(1.0)
    (0.476815111387948, 0.476815111387948)
    >>> kavlor.normal_expectation(lambda x: x**4, 3, std=2.0)  # 3 std^4, exactly for n >= 3
    47.99999999999999
    """
    return expectation(f, n, lambda: checked_normal(mean, std), args, chunk, progress, "kavlor.normal_expectation")


def gamma_expectation(
    f: Callable[..., Any],
    n: int,
    shape: float,
    scale: float = 1.0,
    *,
    args: tuple[Any, ...] = (),
    chunk: int = DEFAULT_CHUNK,
    progress: bool = False,
) -> float | complex:
    """E[f(X)] for X of the gamma law of shape k and scale θ, by the n-point Gauss–Laguerre rule.

    The sum of ``p_i f(x_i)`` over the nodes and probabilities of `gamma_rule`, summed as
    `integrate` sums: chunk by chunk in bounded memory, each chunk pairwise, the chunk
    sums added exactly and rounded once. f is called only at the nodes whose probability
    is not 0. Exact for polynomials of degree up to 2n - 1.

    Parameters
    ----------
    f : callable
        ``f(x, *args)`` takes a float64 array of nodes and returns as many values, real or
        complex. The array it receives is reused for the next chunk.
    n : int
        The order of the rule, 1 ≤ n ≤ 4294967295.
    shape : float
        The shape k, 0 < shape < inf.
    scale : float, optional
        The scale θ, 0 < scale < inf; 1 by default.
    args : tuple, optional
        Extra arguments of f.
    chunk : int, optional
        Nodes per call of f, 2**20 by default.
    progress : bool, optional
        Show a tqdm progress bar of the chunks (needs ``kavlor[progress]``).

    Returns
    -------
    float or complex
        The expectation: complex when f returned complex values.

    Raises
    ------
    TypeError, ValueError, MemoryError, ImportError
        As `integrate`, for these arguments; the message names the argument, its value
        and the range.

    Examples
    --------
    >>> import numpy as np
    >>> import kavlor
    >>> kavlor.gamma_expectation(lambda x: x**2, 10, shape=3.0, scale=2.0)  # k (k + 1) θ²
    48.0
    >>> kavlor.gamma_expectation(lambda x: np.exp(-x), 30, shape=2.5, scale=2.0), 3**-2.5  # (1 + θ)^-k
    (0.06415002990995836, 0.06415002990995841)
    """
    return expectation(f, n, lambda: checked_gamma(shape, scale), args, chunk, progress, "kavlor.gamma_expectation")
