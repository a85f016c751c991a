// The classic evaluation's entry point that _kavlor calls with its own runner. Internal to the core.
#pragma once

#include <kavlor/kavlor.hpp>

#include "parallel.hpp"

#include <cstdint>

namespace kavlor::detail {

// kavlor::roots_legendre, run by `runner`.
Rule roots_legendre(Runner runner, std::uint32_t n);

} // namespace kavlor::detail
