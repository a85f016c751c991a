// The tabulated orders of the Gauss-Lobatto and Gauss-Radau rules, made by
// tools/gen_lobatto_radau_tables.py, each defined once in the program (inline
// constexpr variables). Internal to the core; only lobatto_radau.cpp reads them.
#pragma once

namespace kavlor::detail::lobatto_radau {
#include "lobatto_radau_tables.inc"
} // namespace kavlor::detail::lobatto_radau
