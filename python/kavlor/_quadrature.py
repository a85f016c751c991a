"""The names that kavlor.dask and older code import from here, now at home in _arguments, _rules,
_exact_sum and _integration."""

from kavlor._arguments import (
    LARGEST_ORDER,
    Flag,
    FloatArray,
    check_chunk,
    check_choice,
    check_end,
    check_flag,
    check_integer,
    check_integrand,
    check_interval,
    check_order,
    check_rule,
    check_rule_order,
    shown,
)
from kavlor._families import RULES
from kavlor._exact_sum import UNIT_EXPONENT, ExactSum
from kavlor._integration import (
    DEFAULT_CHUNK,
    INTEGRATION_ARRAYS,
    add_integrand_sums,
    add_products,
    described,
    integral_value,
    integrand_values,
    integrate,
)
from kavlor._rules import (
    SLICE_FUNCTIONS,
    gauss_legendre,
    gauss_lobatto,
    gauss_radau,
    half_length_and_midpoint,
    map_nodes,
    map_to_interval,
    roots_legendre,
    rule_on_interval,
    rule_slices,
)

__all__ = [
    "DEFAULT_CHUNK", "INTEGRATION_ARRAYS", "LARGEST_ORDER", "RULES", "SLICE_FUNCTIONS", "UNIT_EXPONENT", "ExactSum",
    "Flag", "FloatArray", "add_integrand_sums", "add_products", "check_chunk", "check_choice", "check_end",
    "check_flag", "check_integer", "check_integrand", "check_interval", "check_order", "check_rule",
    "check_rule_order", "described", "gauss_legendre", "gauss_lobatto", "gauss_radau", "half_length_and_midpoint",
    "integral_value", "integrand_values", "integrate", "map_nodes", "map_to_interval", "roots_legendre",
    "rule_on_interval", "rule_slices", "shown",
]
