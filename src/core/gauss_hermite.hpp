// The Gauss-Hermite family of the faithful evaluation: its descriptor and its
// evaluation, included by gauss_hermite.cpp only (it defines the tables).
//
// Physicists' rule, weight e^(-x^2): the zeros of H_n, symmetric about 0. The
// half x >= 0 is computed and the rest mirrored: node k and node n + 1 - k have
// exactly -x and the same weights, and the middle node of an odd order is 0.
// Orders below 50 are tabulated (hermite_tables.inc, each value rounded once
// from 60 digits); above, node k' counted from the largest comes in O(1) from
// the uniform Airy-type expansion of tools/hermite_expansion.py, whose
// docstring derives it. With nu = 2n + 1 and eps = 1/nu^2:
//
//   theta - sin theta = 4 Z_k' / nu          Kepler's equation, Z = (2/3)|a_k'|^(3/2)
//   t = cos(theta/2) + sum_s eps^s P_s(u)    u = (theta/pi)^2, s = 1..5
//   x = sqrt(nu) t
//   w e^(x^2) = rho / (sqrt(nu) sin(theta/2)) (1 - 4 theta D / (pi^2 sin(theta/2))),
//                D = sum_s eps^s P_s'(u),  rho = |a_k'|^(1/2) / Ai'(a_k')^2
//   ln w = ln(w e^(x^2)) - x^2,  w = (w e^(x^2)) e^(-x^2) rounded once (subnormal or 0 where it rounds so)
//
// before rounding within 3e-3 ulp for n >= 50, so each value, computed in
// double-double where it is assembled and rounded once, lies within a little
// over half an ulp. The corrections P_s are below 1e-3 relative and stay in
// double. The probabilists' rule (weight e^(-x^2/2)) is sqrt 2 times x, w and
// the scaled weight, and ln w + ln(2)/2 (the logarithm of the scaled weight
// sqrt 2 times), each taken in double-double before its one rounding. No libm: the sine and cosine are
// sincos.hpp's, exp and log dd_elementary.hpp's, and the start of Kepler's equation this file's own.
#pragma once

#include <kavlor/kavlor.hpp>

#include "dd_elementary.hpp"
#include "double_double.hpp"
#include "numerics.hpp"
#include "rule_layout.hpp"
#include "sincos.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kavlor::detail {

namespace hermite {
#include "hermite_tables.inc"
} // namespace hermite

// What the expansion needs of the order alone.
struct HermiteTerms {
    double nu;                   // 2n + 1, exact
    double eps;                  // 1 / nu^2
    dd::DoubleDouble rootNu;     // sqrt(nu)
    dd::DoubleDouble fourOverNu; // 4 / nu
    int corrections;             // P_1..P_corrections are kept
};

// The Hermite family fills its own blocks: it has no angle, and it writes the
// weight of one form of three (rule_layout.hpp's FillsOwnElements). Its
// elements below the middle are those above mirrored (MirrorsHalf).
struct HermiteEvaluation {
    using Terms = HermiteTerms;
    static constexpr bool fillsOwnElements = true;
    static constexpr bool mirroredHalf = true;
};

namespace hermite_detail {
namespace {

using dd::DoubleDouble;
// Dekker's two-product: the scalar code needs no fma instruction, and both give the same bits.
constexpr bool Fma = false;

KAVLOR_INLINE double FromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// a^(1/3) for a normal a > 0, to about 1e-15 relative: only the start of
// Kepler's equation. a = g 8^q with g in [1, 8) from the bits of a, the
// chord 1 + (g - 1)/7 of g^(1/3) (within 11 %) and four Newton steps, each
// squaring the relative error.
KAVLOR_INLINE double CubeRoot(double a) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int binade = static_cast<int>(bits >> 52) - 1023;       // a = f 2^binade, f in [1, 2)
    const int q = binade >= 0 ? binade / 3 : -((2 - binade) / 3); // floor(binade / 3)
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    const double g = FromBits(mantissa | static_cast<std::uint64_t>(1023 + binade - 3 * q) << 52);
    double y = 1.0 + (g - 1.0) / 7.0;
    for (int i = 0; i < 4; ++i)
        y -= (y * y * y - g) / (3.0 * y * y);
    return y * FromBits(static_cast<std::uint64_t>(1023 + q) << 52); // times 2^q, exact
}

// theta in (0, pi] with theta - sin theta = M, in double: the start
// theta = s R(s^2), s = (6M)^(1/3), with R fitted within 2e-9, and one
// Newton step, which leaves an error of the order of an ulp. Both
// theta - sin theta = theta^3 K(theta^2) and its derivative theta^2 C(theta^2)
// are Taylor polynomials, so that nothing cancels near the edge, where M is
// as small as 1e-9.
KAVLOR_INLINE double KeplerAngle(double M) {
    const double s = CubeRoot(6.0 * M);
    const double theta = s * Horner(hermite::KeplerStart, s * s);
    const double square = theta * theta;
    return theta - (theta * square * Horner(hermite::KeplerSine, square) - M) /
                       (square * Horner(hermite::KeplerCosine, square));
}

// Z_k = (2/3)|a_k|^(3/2) and rho_k = |a_k|^(1/2) / Ai'(a_k)^2 of the k-th zero
// of Ai: tabulated for k <= 20; above, w = pi (k - 1/4) and the series in
// w^-2, whose corrections are below 2e-5 relative and need only doubles.
struct AiryPhase {
    DoubleDouble Z;
    DoubleDouble rho;
};

KAVLOR_INLINE AiryPhase AiryPhaseOf(std::uint32_t k) {
    if (k <= std::size(hermite::AiryPhaseHi))
        return {{hermite::AiryPhaseHi[k - 1], hermite::AiryPhaseLo[k - 1]},
                {hermite::AiryRhoHi[k - 1], hermite::AiryRhoLo[k - 1]}};
    const DoubleDouble w = dd::Multiply<Fma>(dd::PiHiLo, static_cast<double>(k) - 0.25); // k - 1/4 exact
    const double v = 1.0 / (w.hi * w.hi);
    const DoubleDouble Z = dd::Add(w, w.hi * (v * Horner(hermite::AiryPhaseSeries, v)));
    const DoubleDouble rho = dd::Add(dd::PiHiLo, -(dd::PiHiLo.hi * (v * Horner(hermite::AiryRhoSeries, v))));
    return {Z, rho};
}

// A node of the half x >= 0 before its rounding: x, w e^(x^2) and x^2.
struct ExpandedNode {
    DoubleDouble x;
    DoubleDouble scaled;
    DoubleDouble square; // x^2
};

// Node k' of order n counted from the largest, 1 <= k' <= (n + 1) / 2, by the
// expansion (n >= 50); middle: the middle node of an odd order, x = 0.
KAVLOR_INLINE ExpandedNode Expanded(const HermiteTerms& terms, std::uint32_t kFromTop, bool middle) {
    const AiryPhase airy = AiryPhaseOf(kFromTop);
    const DoubleDouble M = dd::Multiply<Fma>(airy.Z, terms.fourOverNu);

    // One Newton step in double-double on phi = theta/2, 2 phi - sin 2 phi = M,
    // from the double root: its step is about 1e-16 of phi, and sin and cos
    // of phi follow it to first order (the square of the step, 1e-32 of phi,
    // is left out). The step's relative error is a third of that of
    // theta - sin theta, which cancels near the edge: the sine's reduced
    // argument r carries its error of 1e-16 r^3 / 6, 2e-17 of the difference
    // where theta < pi/64. Below theta = 1/4 the difference is its Taylor
    // series, theta^3 (1/6 - theta^2/120) in double-double and the rest,
    // below 5e-6 of it, in double; above, the sine's error is below 2.4e-20 of it.
    const double phi0 = 0.5 * KeplerAngle(M.hi);
    const faithful::SinCosPair start = faithful::SinCos<Fma>({phi0, 0.0});
    const double theta0 = 2.0 * phi0;
    DoubleDouble difference; // theta0 - sin theta0
    if (theta0 < 0.25) {
        constexpr DoubleDouble Sixth = dd::Ratio(1, 6), MinusOne120th = dd::Ratio(-1, 120);
        const DoubleDouble square = dd::TwoProduct<Fma>(theta0, theta0);
        const double tail = square.hi * square.hi * Horner(hermite::KeplerSineTail, square.hi);
        const DoubleDouble series = dd::Add(dd::Add(Sixth, dd::Multiply<Fma>(square, MinusOne120th)), tail);
        difference = dd::Multiply<Fma>(dd::Multiply<Fma>(square, theta0), series);
    } else {
        const DoubleDouble product = dd::Multiply<Fma>(start.sin, start.cos);
        difference = dd::Add(DoubleDouble{theta0, 0.0}, DoubleDouble{-2.0 * product.hi, -2.0 * product.lo});
    }
    const DoubleDouble f = dd::Add(difference, dd::Negative(M));
    const double step = f.hi / (4.0 * start.sin.hi * start.sin.hi);
    const DoubleDouble sinPhi = dd::Add(start.sin, -(start.cos.hi * step));
    const DoubleDouble cosPhi = dd::Add(start.cos, start.sin.hi * step);
    const double theta = 2.0 * (phi0 - step);

    // The corrections in double: S = sum eps^s P_s moves t, D = sum eps^s P_s'
    // the weight, by Horner's scheme in eps over the corrections the order
    // keeps (P_1..P_corrections; the others change nothing there).
    const double r = theta / Pi;
    const double u = r * r;
    const double eps = terms.eps;
    using namespace hermite;
    double S = 0.0, D = 0.0;
    switch (terms.corrections) {
    case 5:
        S = Horner(CorrectionP5, u);
        D = Horner(CorrectionSlopeP5, u);
        [[fallthrough]];
    case 4:
        S = Horner(CorrectionP4, u) + eps * S;
        D = Horner(CorrectionSlopeP4, u) + eps * D;
        [[fallthrough]];
    case 3:
        S = Horner(CorrectionP3, u) + eps * S;
        D = Horner(CorrectionSlopeP3, u) + eps * D;
        [[fallthrough]];
    case 2:
        S = Horner(CorrectionP2, u) + eps * S;
        D = Horner(CorrectionSlopeP2, u) + eps * D;
        [[fallthrough]];
    default:
        S = eps * (Horner(CorrectionP1, u) + eps * S);
        D = eps * (Horner(CorrectionSlopeP1, u) + eps * D);
    }

    const DoubleDouble t = middle ? DoubleDouble{0.0, 0.0} : dd::Add(cosPhi, S);
    const DoubleDouble x = dd::Multiply<Fma>(terms.rootNu, t);
    const DoubleDouble quotient = dd::Quotient<Fma>(airy.rho, dd::Multiply<Fma>(terms.rootNu, sinPhi));
    const double bracket = FourOverPiSquared[0] * theta * D / sinPhi.hi;
    const DoubleDouble scaled = dd::Multiply<Fma>(quotient, dd::Add(DoubleDouble{1.0, 0.0}, -bracket));
    return {x, scaled, dd::Multiply<Fma>(x, x)};
}

// w = (w e^(x^2)) e^(-x^2) rounded once, subnormal or 0 where it rounds so;
// scaled may be the probabilists' (sqrt 2 times), square is x^2 of the
// physicists' node. The scaled weight is below 1 for n >= 50, so that
// e^(-x^2) < e^-800 rounds to 0.
KAVLOR_INLINE double PlainWeight(DoubleDouble scaled, DoubleDouble square) {
    if (square.hi > 800.0)
        return 0.0;
    const dd::ScaledDoubleDouble e = dd::Exp<Fma>(dd::Negative(square));
    return dd::RoundToDouble({dd::Multiply<Fma>(scaled, e.mantissa), e.exponent});
}

} // namespace
} // namespace hermite_detail

struct GaussHermite {
    using Evaluation = HermiteEvaluation;
    static constexpr std::uint32_t smallestOrder = 1;
    static constexpr std::uint32_t largestTabulated = 49;

    bool probabilists = false;
    WeightForm weights = WeightForm::Plain;

    HermiteTerms TermsOfOrder(std::uint32_t n) const {
        const double nu = 2.0 * n + 1.0;
        const dd::DoubleDouble inverse = dd::Reciprocal<hermite_detail::Fma>(nu);
        int corrections = 1;
        for (const int leftOut : hermite::CorrectionLeftOut)
            corrections += n < static_cast<std::uint32_t>(leftOut);
        return {nu,
                1.0 / (nu * nu),
                dd::Sqrt<hermite_detail::Fma>({nu, 0.0}),
                {4.0 * inverse.hi, 4.0 * inverse.lo},
                corrections};
    }

    // Node k of the n-point rule, 1 <= k <= n. Of the weights, w costs an
    // exponential and ln w a logarithm: each is computed only when asked for
    // (else NaN).
    WeightedNode Node(std::uint32_t n, const HermiteTerms& terms, std::uint32_t k, bool plain,
                      bool log) const {
        // The node of the half x >= 0 that node k is or mirrors.
        const bool mirrored = 2 * static_cast<std::uint64_t>(k) <= n;
        const std::uint32_t upper = mirrored ? n + 1 - k : k;
        WeightedNode node;
        if (n <= largestTabulated) {
            const int at = hermite::HermiteFirst[n] + static_cast<int>(upper - (n / 2 + 1));
            node =
                probabilists
                    ? WeightedNode{hermite::ProbabilistsX[at], hermite::ProbabilistsWeight[at],
                                   hermite::ProbabilistsScaledWeight[at], hermite::ProbabilistsLogWeight[at]}
                    : WeightedNode{hermite::HermiteX[at], hermite::HermiteWeight[at],
                                   hermite::HermiteScaledWeight[at], hermite::HermiteLogWeight[at]};
        } else {
            using dd::DoubleDouble;
            using hermite_detail::Fma;
            hermite_detail::ExpandedNode e =
                hermite_detail::Expanded(terms, n + 1 - upper, 2 * upper == n + 1);
            if (probabilists) {
                // x, w and w e^(x^2/2) sqrt 2 times the physicists', ln w + ln(2)/2.
                const DoubleDouble root = {hermite::RootTwo[0], hermite::RootTwo[1]};
                e.x = dd::Multiply<Fma>(e.x, root);
                e.scaled = dd::Multiply<Fma>(e.scaled, root);
            }
            constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
            node.x = e.x.hi;
            node.scaled_weight = e.scaled.hi;
            node.weight = plain ? hermite_detail::PlainWeight(e.scaled, e.square) : NaN;
            node.log_weight = log ? dd::Add(dd::Log<Fma>(e.scaled), dd::Negative(e.square)).hi : NaN;
        }
        if (mirrored)
            node.x = -node.x;
        return node;
    }

    // Elements begin <= i < begin + count (node i + 1) into x[i - begin] and,
    // of the family's weight form, w[i - begin].
    void FillBlock(std::uint32_t n, const HermiteTerms& terms, std::int64_t begin, int count, double* x,
                   double* w) const {
        const bool plain = weights == WeightForm::Plain, log = weights == WeightForm::Log;
        for (int l = 0; l < count; ++l) {
            const WeightedNode node = Node(n, terms, static_cast<std::uint32_t>(begin + l + 1), plain, log);
            x[l] = node.x;
            w[l] = WeightOfForm(node, weights);
        }
    }
};

} // namespace kavlor::detail
