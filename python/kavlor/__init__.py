"""Kavlor: Gauss–Legendre, Gauss–Lobatto, Gauss–Radau, Gauss–Hermite and Gauss–Laguerre quadrature.

The functions here compute the faithful rule: nodes, weights and angles each within a
little over half an ulp of the exact values, exactly mirror-symmetric, the same bits on
every machine. ``gauss_legendre`` gives a rule on any interval, ``gauss_legendre_slice``
any part of one, ``gauss_legendre_node`` a single node in O(1), ``gauss_lobatto`` and
``gauss_radau`` (with their ``_slice`` and ``_node`` functions) the rules with fixed ends,
``integrate`` the rule applied to a function in bounded memory, ``gauss_hermite`` and
``gauss_laguerre`` the rules on ℝ and [0, ∞) with their weights plain, scaled or
logarithmic (``gauss_hermite_range`` and ``gauss_laguerre_range`` the nodes whose weights are
not 0, in O(1)), ``normal_rule``, ``gamma_rule``, ``normal_expectation`` and
``gamma_expectation`` expectations under the normal and gamma laws, and ``roots_legendre``,
``roots_hermite``, ``roots_hermitenorm``, ``roots_laguerre`` and ``roots_genlaguerre`` are drop-ins
for SciPy's.
``kavlor.dask`` makes rules and integrals on Dask; ``kavlor.classic`` holds the classic
evaluation (x = cos theta, a few ulps), bit for bit that of the module ``_kavlor``.
"""

from typing import TYPE_CHECKING

from kavlor._arguments import LARGEST_ORDER
from kavlor._distributions import gamma_expectation, gamma_rule, normal_expectation, normal_rule
from kavlor._infinite_rules import (
    gauss_hermite,
    gauss_laguerre,
    roots_genlaguerre,
    roots_hermite,
    roots_hermitenorm,
    roots_laguerre,
)
from kavlor._integration import integrate
from kavlor._native import (
    Node,
    WeightedNode,
    gauss_hermite_node,
    gauss_hermite_range,
    gauss_hermite_slice,
    gauss_laguerre_node,
    gauss_laguerre_range,
    gauss_laguerre_slice,
)
from kavlor._rules import (
    gauss_legendre,
    gauss_legendre_node,
    gauss_legendre_slice,
    gauss_lobatto,
    gauss_lobatto_node,
    gauss_lobatto_slice,
    gauss_radau,
    gauss_radau_node,
    gauss_radau_slice,
    roots_legendre,
)

# Written by the build from pyproject.toml, the one place the version is kept.
from kavlor._version import __version__

# The submodules load on first use, as SciPy's do: `import kavlor` imports neither the classic
# functions' module nor Dask, and kavlor.dask without Dask raises its ImportError when used.
_SUBMODULES = ("classic", "dask")

if TYPE_CHECKING:
    from kavlor import classic as classic
    from kavlor import dask as dask
else:

    def __getattr__(name: str) -> object:
        if name in _SUBMODULES:
            import importlib

            # The import makes the submodule an attribute of kavlor, so this runs once for each.
            return importlib.import_module(f"kavlor.{name}")
        raise AttributeError(f"module 'kavlor' has no attribute {name!r}")


def __dir__() -> list[str]:
    """The module's names and its submodules, kavlor.dask where Dask is installed: help(kavlor)
    and other tools that fetch every listed name then work without the extra."""
    import importlib.util

    usable = [name for name in _SUBMODULES if name != "dask" or importlib.util.find_spec("dask") is not None]
    return sorted(set(globals()) | set(usable))


__all__ = [
    "LARGEST_ORDER",
    "Node",
    "WeightedNode",
    "__version__",
    "gamma_expectation",
    "gamma_rule",
    "gauss_hermite",
    "gauss_hermite_node",
    "gauss_hermite_range",
    "gauss_hermite_slice",
    "gauss_laguerre",
    "gauss_laguerre_node",
    "gauss_laguerre_range",
    "gauss_laguerre_slice",
    "gauss_legendre",
    "gauss_legendre_node",
    "gauss_legendre_slice",
    "gauss_lobatto",
    "gauss_lobatto_node",
    "gauss_lobatto_slice",
    "gauss_radau",
    "gauss_radau_node",
    "gauss_radau_slice",
    "integrate",
    "normal_expectation",
    "normal_rule",
    "roots_genlaguerre",
    "roots_hermite",
    "roots_hermitenorm",
    "roots_laguerre",
    "roots_legendre",
]
