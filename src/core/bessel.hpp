// The Bessel data of the ends of the faithful families, one type per Bessel
// order a: the first zeros j_{a,i} of J_a and the squares J_{a+1}(j_{a,i})^2
// (the weight's Bessel factor) as hi and lo, and beyond them the series in
// b = i + shift, shift = a/2 - 1/4: j_{a,i} = z + r P(r^2) with z = pi b and
// r = 1/z, and J_{a+1}(j_{a,i})^2 = 2/(pi^2 b) + Q(1/b^2)/b^5. Internal to the core.
#pragma once

#include "bessel_series.hpp"
#include "faithful_tables.hpp"
#include "lobatto_radau_tables.hpp"
#include "tables.hpp"

namespace kavlor::detail {

// Order 0: the Gauss-Legendre nodes, and the free end of a Gauss-Radau rule.
struct BesselJ0 {
    static constexpr double shift = -0.25;
    static constexpr const auto& zeros = JZ;
    static constexpr const auto& zerosLo = faithful::JZLo;
    static constexpr const auto& squares = J1;
    static constexpr const auto& squaresLo = faithful::J1Lo;
    static constexpr const auto& zeroSeries = ZeroSeries;
    static constexpr const auto& squareSeries = J1Series;
};

// Order 1: both ends of a Gauss-Lobatto rule, the fixed end of a Gauss-Radau rule.
struct BesselJ1 {
    static constexpr double shift = 0.25;
    static constexpr const auto& zeros = lobatto_radau::J1Zero;
    static constexpr const auto& zerosLo = lobatto_radau::J1ZeroLo;
    static constexpr const auto& squares = lobatto_radau::J0Squared;
    static constexpr const auto& squaresLo = lobatto_radau::J0SquaredLo;
    static constexpr const auto& zeroSeries = lobatto_radau::J1ZeroSeries;
    static constexpr const auto& squareSeries = lobatto_radau::J0SquaredSeries;
};

} // namespace kavlor::detail
