// The generated tables, each defined once in the program (inline constexpr
// variables): the Bessel data and the rules of the tabulated orders, made by
// tools/gen_tables.py, and the faithful evaluation's own constants, made by
// tools/gen_faithful_tables.py. Internal to the core.
#pragma once

namespace kavlor::detail {

#include "kavlor_tables.inc"

namespace faithful {
#include "faithful_tables.inc"
} // namespace faithful

} // namespace kavlor::detail
