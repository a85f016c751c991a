// The Newton rule, run by a given runner: _kavlor's entry point. Internal to the core.
#pragma once

#include "parallel.hpp"

#include <cstdint>

namespace kavlor::detail {

// kavlor::roots_legendre_brute_range, run by `runner`.
bool roots_legendre_brute_range(Runner runner, std::int32_t n, std::int64_t begin, std::int64_t end,
                                double* x, double* w, bool (*keep_going)(void*), void* context);

} // namespace kavlor::detail
