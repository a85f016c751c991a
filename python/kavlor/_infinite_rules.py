"""The rules on infinite intervals: Gauss–Hermite (weight e^(-x²) on ℝ, or e^(-x²/2)) and
generalised Gauss–Laguerre (weight x^alpha e^(-x) on [0, ∞)), whole rules and SciPy's drop-ins.
The single nodes and slices are the native module's; a whole rule is the slice of all its
elements."""

from __future__ import annotations

import math
from typing import Any, Literal, overload

from kavlor._arguments import FloatArray, check_scipy_order
from kavlor._docstrings import HERMITE_RULE_DOC, LAGUERRE_RULE_DOC
from kavlor._native import gauss_hermite_range, gauss_hermite_slice, gauss_laguerre_range, gauss_laguerre_slice

Pair = tuple[FloatArray, FloatArray]
RuleAndMu = tuple[FloatArray, FloatArray, float]
Weights = Literal["plain", "scaled", "log"]


def gauss_hermite(
    n: int, *, probabilists: bool = False, weights: Weights = "plain", min_weight: float | None = None
) -> Pair:
    if min_weight is None:
        return gauss_hermite_slice(n, 0, n, probabilists=probabilists, weights=weights)
    run = gauss_hermite_range(n, probabilists=probabilists, min_weight=min_weight)
    return gauss_hermite_slice(n, run.start, run.stop, probabilists=probabilists, weights=weights)


def gauss_laguerre(n: int, alpha: float = 0.0, *, weights: Weights = "plain", min_weight: float | None = None) -> Pair:
    if min_weight is None:
        return gauss_laguerre_slice(n, 0, n, alpha, weights=weights)
    run = gauss_laguerre_range(n, alpha, min_weight=min_weight)
    return gauss_laguerre_slice(n, run.start, run.stop, alpha, weights=weights)


gauss_hermite.__doc__ = HERMITE_RULE_DOC
gauss_laguerre.__doc__ = LAGUERRE_RULE_DOC


def _with_mu(x: FloatArray, w: FloatArray, mu: bool, total: float) -> Pair | RuleAndMu:
    return (x, w, total) if mu else (x, w)


@overload
def roots_hermite(n: Any, mu: Literal[False] = ...) -> Pair: ...
@overload
def roots_hermite(n: Any, mu: Literal[True]) -> RuleAndMu: ...
def roots_hermite(n: Any, mu: bool = False) -> Pair | RuleAndMu:
    """The n-point Gauss–Hermite rule (physicists'), as ``scipy.special.roots_hermite`` gives it.

    A drop-in for SciPy's function, with its signature, results and errors, computing the
    faithful rule of `gauss_hermite`: bit for bit ``gauss_hermite(n)``. Where SciPy's
    weights of large orders are 0 (278 of them at n = 1000), these are the true weights
    down to the smallest subnormal.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    mu : bool, optional
        Also return the sum of the weights, √π.

    Returns
    -------
    x, w : numpy.ndarray
        The nodes in increasing order and their weights.
    mu : float
        √π, the integral of e^(-x²); with mu=True only.

    Raises
    ------
    ValueError
        "n must be a positive integer." when n is below 1 or not integral, as SciPy says it.

    Examples
    --------
    >>> import kavlor
    >>> x, w, mu = kavlor.roots_hermite(3, mu=True)
    >>> x.tolist(), mu
    ([-1.224744871391589, 0.0, 1.224744871391589], 1.7724538509055159)
    """
    m = check_scipy_order(n)
    return _with_mu(*gauss_hermite(m), mu, math.sqrt(math.pi))


@overload
def roots_hermitenorm(n: Any, mu: Literal[False] = ...) -> Pair: ...
@overload
def roots_hermitenorm(n: Any, mu: Literal[True]) -> RuleAndMu: ...
def roots_hermitenorm(n: Any, mu: bool = False) -> Pair | RuleAndMu:
    """The n-point probabilists' Gauss–Hermite rule, as ``scipy.special.roots_hermitenorm`` gives it.

    A drop-in for SciPy's function (weight e^(-x²/2)), with its signature, results and
    errors, computing bit for bit ``gauss_hermite(n, probabilists=True)``.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    mu : bool, optional
        Also return the sum of the weights, √(2π).

    Returns
    -------
    x, w : numpy.ndarray
        The nodes in increasing order and their weights.
    mu : float
        √(2π); with mu=True only.

    Raises
    ------
    ValueError
        "n must be a positive integer." when n is below 1 or not integral, as SciPy says it.

    Examples
    --------
    >>> import kavlor
    >>> x, w = kavlor.roots_hermitenorm(3)
    >>> x.tolist()
    [-1.7320508075688772, 0.0, 1.7320508075688772]
    """
    m = check_scipy_order(n)
    return _with_mu(*gauss_hermite(m, probabilists=True), mu, math.sqrt(2 * math.pi))


@overload
def roots_genlaguerre(n: Any, alpha: Any, mu: Literal[False] = ...) -> Pair: ...
@overload
def roots_genlaguerre(n: Any, alpha: Any, mu: Literal[True]) -> RuleAndMu: ...
def roots_genlaguerre(n: Any, alpha: Any, mu: bool = False) -> Pair | RuleAndMu:
    """The n-point generalised Gauss–Laguerre rule, as ``scipy.special.roots_genlaguerre`` gives it.

    A drop-in for SciPy's function, with its signature, results and errors, computing bit
    for bit ``gauss_laguerre(n, alpha)``. Where SciPy returns NaN (from n ≈ 400) these are
    the true nodes and weights; at alpha = -1, where SciPy returns NaN, this raises its
    error for alpha below -1.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    alpha : float
        The exponent of the weight function x^alpha e^(-x), alpha > -1.
    mu : bool, optional
        Also return the sum of the weights, Γ(alpha + 1).

    Returns
    -------
    x, w : numpy.ndarray
        The nodes in increasing order and their weights.
    mu : float
        Γ(alpha + 1); with mu=True only.

    Raises
    ------
    ValueError
        "n must be a positive integer." or "alpha must be greater than -1." as SciPy says
        them, and "array must not contain infs or NaNs" for an alpha that is not finite.
    TypeError
        When n or alpha cannot be compared with a number, as in SciPy.

    Examples
    --------
    >>> import kavlor
    >>> x, w, mu = kavlor.roots_genlaguerre(2, 2.5, mu=True)
    >>> x.tolist()
    [2.3786796564403576, 6.621320343559643]
    """
    if alpha < -1 or alpha == -1:
        raise ValueError("alpha must be greater than -1.")
    m = check_scipy_order(n)
    if not math.isfinite(alpha):
        raise ValueError("array must not contain infs or NaNs")
    return _with_mu(*gauss_laguerre(m, float(alpha)), mu, math.gamma(float(alpha) + 1.0))


@overload
def roots_laguerre(n: Any, mu: Literal[False] = ...) -> Pair: ...
@overload
def roots_laguerre(n: Any, mu: Literal[True]) -> RuleAndMu: ...
def roots_laguerre(n: Any, mu: bool = False) -> Pair | RuleAndMu:
    """The n-point Gauss–Laguerre rule, as ``scipy.special.roots_laguerre`` gives it.

    A drop-in for SciPy's function (weight e^(-x)), with its signature, results and
    errors, computing bit for bit ``gauss_laguerre(n)``.

    Parameters
    ----------
    n : int
        The number of nodes, 1 ≤ n ≤ 4294967295.
    mu : bool, optional
        Also return the sum of the weights, 1.

    Returns
    -------
    x, w : numpy.ndarray
        The nodes in increasing order and their weights.
    mu : float
        1.0; with mu=True only.

    Raises
    ------
    ValueError
        "n must be a positive integer." when n is below 1 or not integral, as SciPy says it.

    Examples
    --------
    >>> import kavlor
    >>> x, w = kavlor.roots_laguerre(2)
    >>> x.tolist()
    [0.585786437626905, 3.414213562373095]
    """
    m = check_scipy_order(n)
    return _with_mu(*gauss_laguerre(m), mu, 1.0)
