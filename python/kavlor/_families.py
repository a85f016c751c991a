"""The faithful rule families, one row each, made from the native table of kavlor._native and
the text of _family_texts. _rules builds the public whole-rule functions from these rows (the native
module has the node and slice functions); the command line and integrate take their choices from
FAMILIES.

A family with parameters (alpha for Gauss–Laguerre, alpha and beta for Gauss–Jacobi) adds them
to its row and to the native table of kavlor._native."""

from __future__ import annotations

from kavlor._family_texts import Family, describe
from kavlor._native import FAMILIES as NATIVE_FAMILIES

__all__ = ["BY_NAME", "ENDS", "FAMILIES", "RULES", "Family"]

FAMILIES = tuple(describe(*facts) for facts in NATIVE_FAMILIES)
BY_NAME = {family.name: family for family in FAMILIES}
# The choices of the rule arguments, and of the fixed end of the families that have one.
RULES = tuple(BY_NAME)
ENDS = ("a", "b")
