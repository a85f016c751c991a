// The Bessel data of the ends of the rule families, one type per Bessel order
// a, from tools/gen_bessel_tables.py (bessel_tables.inc): the first zeros
// j_{a,i} of J_a and the squares J_{a+1}(j_{a,i})^2 (the weight's Bessel
// factor) as hi and lo, and beyond them the series in b = i + shift,
// shift = a/2 - 1/4: j_{a,i} = z + r P(r^2) with z = pi b and r = 1/z, and
// J_{a+1}(j_{a,i})^2 = 2/(pi^2 b) + Q(1/b^2)/b^5. Internal to the core.
#pragma once

namespace kavlor::detail {

#include "bessel_tables.inc"

// Order 0: the Gauss-Legendre nodes, and the free end of a Gauss-Radau rule.
struct BesselJ0 {
    static constexpr double shift = -0.25;
    static constexpr const auto& zeros = BesselZeros0;
    static constexpr const auto& zerosLo = BesselZerosLo0;
    static constexpr const auto& squares = BesselSquares0;
    static constexpr const auto& squaresLo = BesselSquaresLo0;
    static constexpr const auto& zeroSeries = BesselZeroSeries0;
    static constexpr const auto& squareSeries = BesselSquareSeries0;
};

// Order 1: both ends of a Gauss-Lobatto rule, the fixed end of a Gauss-Radau rule.
struct BesselJ1 {
    static constexpr double shift = 0.25;
    static constexpr const auto& zeros = BesselZeros1;
    static constexpr const auto& zerosLo = BesselZerosLo1;
    static constexpr const auto& squares = BesselSquares1;
    static constexpr const auto& squaresLo = BesselSquaresLo1;
    static constexpr const auto& zeroSeries = BesselZeroSeries1;
    static constexpr const auto& squareSeries = BesselSquareSeries1;
};

} // namespace kavlor::detail
