// The k-th positive zero j = j_{alpha,k} of the Bessel function J_alpha for a
// run-time real alpha > -1, and S_J(j) = 2 / (pi j J_{alpha+1}(j)^2), both in
// double-double to about 1e-30 relative, the same bits on every machine (no
// call to the platform's libm). O(alpha + j) double-double operations a zero.
// Internal to the core; bessel_zeros.cpp has the mathematics.
#pragma once

#include <cstdint>

#include "double_double.hpp"

namespace kavlor::detail {

struct BesselZero {
    dd::DoubleDouble j;           // j_{alpha,k}
    dd::DoubleDouble besselSpeed; // S_J(j) = 2 / (pi j J_{alpha+1}(j)^2)
};

// k >= 1 and a finite alpha > -1; NaNs otherwise.
BesselZero BesselZeroOf(double alpha, std::uint32_t k);

} // namespace kavlor::detail
