// The Gauss-Legendre family of the faithful evaluation: its descriptor
// (rule_layout.hpp). Its tabulated node is in faithful.cpp.
//
// The nodes are the zeros of P_n = P^(0,0)_n: from either end, zero k lies
// near the angle j_{0,k} v, v = 1/(n + 1/2), both ends of Bessel order 0 and
// neither a node. The fitted corrections (AngleP*, WeightQ*) come from
// tools/gen_faithful_tables.py.
#pragma once

#include "faithful_expansion.hpp"

#include <cstdint>

namespace kavlor::detail {

// The fitted polynomials of the corrections, highest power first.
struct LegendreFit {
    static constexpr const auto& P1 = faithful::AngleP1;
    static constexpr const auto& P2 = faithful::AngleP2;
    static constexpr const auto& P3 = faithful::AngleP3;
    static constexpr const auto& P4 = faithful::AngleP4;
    static constexpr const auto& Q1 = faithful::WeightQ1;
    static constexpr const auto& Q2 = faithful::WeightQ2;
    static constexpr const auto& Q3 = faithful::WeightQ3;
    static constexpr const auto& Q4 = faithful::WeightQ4;
};

struct GaussLegendre {
    using Evaluation = FaithfulEvaluation;
    using MinusEnd = End<BesselJ0, LegendreFit, false>;
    using PlusEnd = MinusEnd;
    static constexpr bool swapped = false;
    static constexpr bool symmetric = true;
    // The empty rule n = 0 included.
    static constexpr std::uint32_t smallestOrder = 0;
    static constexpr std::uint32_t largestTabulated = 100;
    // lambda^2 ~ (1 - x)(1 + x) w = sin^2(theta) w.
    static constexpr BarycentricScale barycentric = {true, true};

    FaithfulTerms TermsOfOrder(std::uint32_t n) const {
        return faithful::TermsOfRho(static_cast<double>(n) + 0.5);
    }
    Sided<faithful::HalfNode> TabulatedNode(std::uint32_t n, std::uint32_t k) const;
};

} // namespace kavlor::detail
