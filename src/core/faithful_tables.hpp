// The faithful evaluation's constants (the sin/cos kernel's tables, pi and
// 2/pi^2 in double-double, the Gauss-Legendre fit), made by
// tools/gen_faithful_tables.py, each defined once in the program (inline
// constexpr variables). Internal to the core.
#pragma once

namespace kavlor::detail::faithful {
#include "faithful_tables.inc"
} // namespace kavlor::detail::faithful
