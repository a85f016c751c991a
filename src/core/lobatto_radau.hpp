// The Gauss-Lobatto and Gauss-Radau families of the faithful evaluation: their
// descriptors (rule_layout.hpp). Their tabulated nodes are in lobatto_radau.cpp.
//
// The free nodes are the zeros of the Jacobi polynomial P^(a,b)_m (Lobatto:
// a = b = 1, m = n - 2; Radau with x = -1 fixed: a = 0 at x = +1, b = 1 at
// x = -1, m = n - 1), rho = m + (a + b + 1)/2: n - 1/2 for Lobatto, n for
// Radau. An end of Bessel order 1 is the fixed node, zero 0 from it. The
// expansion is Gauss-Legendre's (faithful_expansion.hpp) with its own fitted
// polynomials per family and end, made by tools/gen_lobatto_radau_tables.py
// with the tables of the orders up to 100.
#pragma once

#include "faithful_expansion.hpp"

#include <cstdint>

namespace kavlor::detail {

namespace lobatto_radau {

#include "lobatto_radau_fits.inc"

struct LobattoFit {
    static constexpr const auto& P1 = LobattoAngleP1;
    static constexpr const auto& P2 = LobattoAngleP2;
    static constexpr const auto& P3 = LobattoAngleP3;
    static constexpr const auto& P4 = LobattoAngleP4;
    static constexpr const auto& Q1 = LobattoWeightQ1;
    static constexpr const auto& Q2 = LobattoWeightQ2;
    static constexpr const auto& Q3 = LobattoWeightQ3;
    static constexpr const auto& Q4 = LobattoWeightQ4;
};
// Gauss-Radau (x = -1 fixed) seen from its free end x = +1.
struct RadauFreeFit {
    static constexpr const auto& P1 = RadauPlusAngleP1;
    static constexpr const auto& P2 = RadauPlusAngleP2;
    static constexpr const auto& P3 = RadauPlusAngleP3;
    static constexpr const auto& P4 = RadauPlusAngleP4;
    static constexpr const auto& Q1 = RadauPlusWeightQ1;
    static constexpr const auto& Q2 = RadauPlusWeightQ2;
    static constexpr const auto& Q3 = RadauPlusWeightQ3;
    static constexpr const auto& Q4 = RadauPlusWeightQ4;
};
// Gauss-Radau (x = -1 fixed) seen from its fixed end.
struct RadauFixedFit {
    static constexpr const auto& P1 = RadauMinusAngleP1;
    static constexpr const auto& P2 = RadauMinusAngleP2;
    static constexpr const auto& P3 = RadauMinusAngleP3;
    static constexpr const auto& P4 = RadauMinusAngleP4;
    static constexpr const auto& Q1 = RadauMinusWeightQ1;
    static constexpr const auto& Q2 = RadauMinusWeightQ2;
    static constexpr const auto& Q3 = RadauMinusWeightQ3;
    static constexpr const auto& Q4 = RadauMinusWeightQ4;
};

namespace {
// The weight of a fixed end, 2 / (n (n - 1)) (Lobatto) or 2 / n^2 (Radau):
// the product is exact as a double-double, so the one quotient rounds once.
KAVLOR_INLINE double EndWeight(double n, double other) {
    return dd::Divide<false>({2.0, 0.0}, dd::TwoProduct<false>(n, other));
}
} // namespace

} // namespace lobatto_radau

// Gauss-Lobatto: x = +1 and -1 and the n - 2 zeros of P'_{n-1}; symmetric.
struct GaussLobatto {
    using Evaluation = FaithfulEvaluation;
    using MinusEnd = End<BesselJ1, lobatto_radau::LobattoFit, true>;
    using PlusEnd = MinusEnd;
    static constexpr bool swapped = false;
    static constexpr bool symmetric = true;
    static constexpr std::uint32_t smallestOrder = 2;
    static constexpr std::uint32_t largestTabulated = 100;
    // lambda^2 ~ w.
    static constexpr BarycentricScale barycentric = {false, false};

    FaithfulTerms TermsOfOrder(std::uint32_t n) const { return faithful::TermsOfRho(n - 0.5); }
    double EndWeight(std::uint32_t n) const { return lobatto_radau::EndWeight(n, n - 1.0); }
    Sided<faithful::HalfNode> TabulatedNode(std::uint32_t n, std::uint32_t k) const;
};

// Gauss-Radau, described with x = -1 fixed; with x = +1 fixed the rule is its
// mirror image (swapped).
struct GaussRadau {
    using Evaluation = FaithfulEvaluation;
    using MinusEnd = End<BesselJ1, lobatto_radau::RadauFixedFit, true>;
    using PlusEnd = End<BesselJ0, lobatto_radau::RadauFreeFit, false>;
    bool swapped;
    static constexpr bool symmetric = false;
    static constexpr std::uint32_t smallestOrder = 1;
    static constexpr std::uint32_t largestTabulated = 100;
    // lambda^2 ~ (1 - x) w, as described.
    static constexpr BarycentricScale barycentric = {true, false};

    explicit GaussRadau(RadauEnd fixed) : swapped(fixed == RadauEnd::Plus) {}
    FaithfulTerms TermsOfOrder(std::uint32_t n) const { return faithful::TermsOfRho(n); }
    double EndWeight(std::uint32_t n) const { return lobatto_radau::EndWeight(n, n); }
    Sided<faithful::HalfNode> TabulatedNode(std::uint32_t n, std::uint32_t k) const;
};

} // namespace kavlor::detail
