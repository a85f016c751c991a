// The generated tables of the Gauss-Legendre rules, each defined once in the
// program (inline constexpr variables): the Bessel data and the rules of the
// tabulated orders, made by tools/gen_tables.py. Internal to the core.
#pragma once

namespace kavlor::detail {
#include "kavlor_tables.inc"
} // namespace kavlor::detail

#include "numerics.hpp"

#include <cstdint>

namespace kavlor::detail {

// Where node k of a tabulated order n lies in its tables. The tables hold the
// half-rule theta <= pi/2 of each order, m = n / 2 entries from the angle
// nearest pi/2 down to the smallest, without the middle node of an odd order
// (it has the angle HalfPi, and its weight is tabulated apart).
struct TabulatedEntry {
    std::uint32_t table; // m - 1: the order's tables in the tables of tables
    std::uint32_t entry;
    bool mirrored; // node k is the mirror of the node in the entry
};

namespace {

// For every node but the middle of an odd order (decided first, so that order
// 1 never reads a per-order table).
KAVLOR_INLINE TabulatedEntry LookUpTabulated(std::uint32_t n, std::uint32_t k) {
    const std::uint32_t m = n / 2;
    if (k <= m)
        return {m - 1, m - k, false};
    return {m - 1, k - m - 1 - n % 2, true};
}

} // namespace
} // namespace kavlor::detail
