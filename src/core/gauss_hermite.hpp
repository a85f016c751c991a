// The Gauss-Hermite family of the faithful evaluation: its descriptor and its
// evaluation, included by gauss_hermite.cpp and, for the SIMD batch, by
// families.hpp.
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
//
// A slice computes only its elements at or above the middle and the sources of
// those below (rule_layout.hpp's MirrorsHalf). Blocks of Lanes of them go to the
// SIMD batch (Batch, compiled once per instruction set by simd_kernels.cpp):
// the same operations lane by lane, with no branch (Choose picks between two
// values computed), so that every version, and the node-by-node path, give
// the same bits. Each form of weight computes only what it needs: a block whose
// plain weights are all 0 (x^2 > 800) no scaled weight, plain weights no
// logarithm, log weights no exponential of -x^2.
#pragma once

#include <kavlor/kavlor.hpp>

#include "dd_elementary.hpp"
#include "double_double.hpp"
#include "numerics.hpp"
#include "rule_layout.hpp"
#include "sincos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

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
// Dekker's two-product in the scalar code, which needs no fma instruction; the
// SIMD batch uses the fma where its version has it, and both give the same bits.
constexpr bool ScalarFma = false;

// a^(1/3) for a normal a > 0, to about 1e-15 relative: only the start of
// Kepler's equation. a = g 8^q with g in [1, 8) from the bits of a, the
// chord 1 + (g - 1)/7 of g^(1/3) (within 11 %) and four Newton steps, each
// squaring the relative error. The exponents are small integers held by
// doubles, so that loops of calls vectorise: q = floor(binade / 3) is
// (binade - 1)/3, within 1/3 of it, rounded to the nearest integer.
KAVLOR_INLINE double CubeRoot(double a) {
    constexpr double Shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr std::uint64_t Mantissa = (std::uint64_t{1} << 52) - 1;
    const double binade = ExponentField(a) - 1023.0; // a = f 2^binade, f in [1, 2)
    const double q = ((binade - 1.0) * (1.0 / 3.0) + Shifter) - Shifter;
    const double g = FromBits((BitsOf(a) & Mantissa) | BitsOf(PowerOfTwo(binade - 3.0 * q)));
    double y = 1.0 + (g - 1.0) / 7.0;
    for (int i = 0; i < 4; ++i)
        y -= (y * y * y - g) / (3.0 * y * y);
    return y * PowerOfTwo(q);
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

constexpr std::uint32_t LastTabulatedAiryZero = std::size(hermite::AiryPhaseHi);

// The series, for an integer k > 20 held by a double.
template <bool Fma> KAVLOR_INLINE AiryPhase AiryPhaseSeries(double k) {
    const DoubleDouble w = dd::Multiply<Fma>(dd::PiHiLo, k - 0.25); // k - 1/4 exact
    const double v = 1.0 / (w.hi * w.hi);
    const DoubleDouble Z = dd::Add(w, w.hi * (v * Horner(hermite::AiryPhaseSeries, v)));
    const DoubleDouble rho = dd::Add(dd::PiHiLo, -(dd::PiHiLo.hi * (v * Horner(hermite::AiryRhoSeries, v))));
    return {Z, rho};
}

// The same for an integer k >= 1 held by a double, with no branch: the table
// read (at k <= 20, a gather in SIMD lanes) and the series both computed.
template <bool Fma> KAVLOR_INLINE AiryPhase AiryPhaseOfNumber(double k) {
    using namespace hermite;
    const bool tabulated = k <= LastTabulatedAiryZero;
    const int at = static_cast<int>(Choose(tabulated, k, static_cast<double>(LastTabulatedAiryZero))) - 1;
    const AiryPhase series = AiryPhaseSeries<Fma>(k);
    return {
        {Choose(tabulated, AiryPhaseHi[at], series.Z.hi), Choose(tabulated, AiryPhaseLo[at], series.Z.lo)},
        {Choose(tabulated, AiryRhoHi[at], series.rho.hi), Choose(tabulated, AiryRhoLo[at], series.rho.lo)}};
}

KAVLOR_INLINE AiryPhase AiryPhaseOf(std::uint32_t k) {
    if (k <= LastTabulatedAiryZero)
        return {{hermite::AiryPhaseHi[k - 1], hermite::AiryPhaseLo[k - 1]},
                {hermite::AiryRhoHi[k - 1], hermite::AiryRhoLo[k - 1]}};
    return AiryPhaseSeries<ScalarFma>(static_cast<double>(k));
}

// S = sum eps^s P_s(u), which moves t, and D = sum eps^s P_s'(u), which moves
// the weight, in double by Horner's scheme in eps over the corrections the
// order keeps (P_1..P_Corrections; the others change nothing there).
struct Corrections {
    double S;
    double D;
};

template <int Kept> KAVLOR_INLINE Corrections CorrectionsOf(double u, double eps) {
    using namespace hermite;
    double S = 0.0, D = 0.0;
    if constexpr (Kept >= 5) {
        S = Horner(CorrectionP5, u);
        D = Horner(CorrectionSlopeP5, u);
    }
    if constexpr (Kept >= 4) {
        S = Horner(CorrectionP4, u) + eps * S;
        D = Horner(CorrectionSlopeP4, u) + eps * D;
    }
    if constexpr (Kept >= 3) {
        S = Horner(CorrectionP3, u) + eps * S;
        D = Horner(CorrectionSlopeP3, u) + eps * D;
    }
    if constexpr (Kept >= 2) {
        S = Horner(CorrectionP2, u) + eps * S;
        D = Horner(CorrectionSlopeP2, u) + eps * D;
    }
    return {eps * (Horner(CorrectionP1, u) + eps * S), eps * (Horner(CorrectionSlopeP1, u) + eps * D)};
}

// kernel(std::integral_constant<int, c>) for the c corrections the order keeps:
// a constant, so that the loops over nodes hold no choice of it.
template <class Kernel> KAVLOR_INLINE void WithCorrections(const HermiteTerms& terms, const Kernel& kernel) {
    switch (terms.corrections) {
    case 5:
        return kernel(std::integral_constant<int, 5>{});
    case 4:
        return kernel(std::integral_constant<int, 4>{});
    case 3:
        return kernel(std::integral_constant<int, 3>{});
    case 2:
        return kernel(std::integral_constant<int, 2>{});
    default:
        return kernel(std::integral_constant<int, 1>{});
    }
}

// A node of the half x >= 0 before its rounding: x and x^2, and what its
// weight needs (ScaledWeight).
struct ExpandedPosition {
    DoubleDouble x;
    DoubleDouble square; // x^2
    DoubleDouble rho;
    DoubleDouble sinPhi; // sin(theta/2)
    double theta;
    double D;
};

// Node k' of order n counted from the largest, 1 <= k' <= (n + 1) / 2, by the
// expansion (n >= 50), from the Airy data of k'; middle: the middle node of an
// odd order, x = 0. No branch: both ways of theta - sin theta are computed and
// one chosen (Choose), so that loops of calls vectorise.
template <bool Fma, int Kept>
KAVLOR_INLINE ExpandedPosition Position(const HermiteTerms& terms, AiryPhase airy, bool middle) {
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
    constexpr DoubleDouble Sixth = dd::Ratio(1, 6), MinusOne120th = dd::Ratio(-1, 120);
    const DoubleDouble square0 = dd::TwoProduct<Fma>(theta0, theta0);
    const double tail = square0.hi * square0.hi * Horner(hermite::KeplerSineTail, square0.hi);
    const DoubleDouble series = dd::Add(dd::Add(Sixth, dd::Multiply<Fma>(square0, MinusOne120th)), tail);
    const DoubleDouble taylor = dd::Multiply<Fma>(dd::Multiply<Fma>(square0, theta0), series);
    const DoubleDouble product = dd::Multiply<Fma>(start.sin, start.cos);
    const DoubleDouble fromSine =
        dd::Add(DoubleDouble{theta0, 0.0}, DoubleDouble{-2.0 * product.hi, -2.0 * product.lo});
    const bool nearEdge = theta0 < 0.25;
    const DoubleDouble difference = {Choose(nearEdge, taylor.hi, fromSine.hi),
                                     Choose(nearEdge, taylor.lo, fromSine.lo)};
    const DoubleDouble f = dd::Add(difference, dd::Negative(M));
    const double step = f.hi / (4.0 * start.sin.hi * start.sin.hi);
    const DoubleDouble sinPhi = dd::Add(start.sin, -(start.cos.hi * step));
    const DoubleDouble cosPhi = dd::Add(start.cos, start.sin.hi * step);
    const double theta = 2.0 * (phi0 - step);

    const double r = theta / Pi;
    const Corrections c = CorrectionsOf<Kept>(r * r, terms.eps);
    const DoubleDouble sum = dd::Add(cosPhi, c.S);
    const DoubleDouble t = {Choose(middle, 0.0, sum.hi), Choose(middle, 0.0, sum.lo)};
    const DoubleDouble x = dd::Multiply<Fma>(terms.rootNu, t);
    return {x, dd::Multiply<Fma>(x, x), airy.rho, sinPhi, theta, c.D};
}

// Position node by node, with the corrections the order keeps.
ExpandedPosition ScalarPosition(const HermiteTerms& terms, std::uint32_t kFromTop, bool middle) {
    const AiryPhase airy = AiryPhaseOf(kFromTop);
    ExpandedPosition p;
    WithCorrections(terms,
                    [&](auto kept) { p = Position<ScalarFma, decltype(kept)::value>(terms, airy, middle); });
    return p;
}

// w e^(x^2) of the node.
template <bool Fma> KAVLOR_INLINE DoubleDouble ScaledWeight(const HermiteTerms& terms, ExpandedPosition p) {
    const DoubleDouble quotient = dd::Quotient<Fma>(p.rho, dd::Multiply<Fma>(terms.rootNu, p.sinPhi));
    const double bracket = hermite::FourOverPiSquared[0] * p.theta * p.D / p.sinPhi.hi;
    return dd::Multiply<Fma>(quotient, dd::Add(DoubleDouble{1.0, 0.0}, -bracket));
}

// sqrt 2 as hi + lo: the probabilists' x, w and w e^(x^2/2) are sqrt 2 times the physicists'.
constexpr DoubleDouble RootTwo = {hermite::RootTwo[0], hermite::RootTwo[1]};

// Plain weights are 0 where x^2 > 800 (PlainWeight).
constexpr double LargestSquareOfWeight = 800.0;

// (w e^(x^2)) e^(-x^2) before its one rounding, as m 2^e.
template <bool Fma>
KAVLOR_INLINE dd::ScaledDoubleDouble UnroundedWeight(DoubleDouble scaled, DoubleDouble square) {
    const dd::ScaledDoubleDouble e = dd::Exp<Fma>(dd::Negative(square));
    return {dd::Multiply<Fma>(scaled, e.mantissa), e.exponent};
}

// w = (w e^(x^2)) e^(-x^2) rounded once, subnormal or 0 where it rounds so;
// scaled may be the probabilists' (sqrt 2 times), square is x^2 of the
// physicists' node. The scaled weight is below 1 for n >= 50, so that
// e^(-x^2) < e^-800 rounds to 0.
KAVLOR_INLINE double PlainWeight(DoubleDouble scaled, DoubleDouble square) {
    if (square.hi > LargestSquareOfWeight)
        return 0.0;
    return dd::RoundToDouble(UnroundedWeight<ScalarFma>(scaled, square));
}

// Elements begin <= i < begin + Lanes, every one at or above the middle (i >=
// n/2): the scalar evaluation's operations lane by lane, in loops with no
// choice inside, so that they vectorise. What a weight form does not need is left out: the
// scaled weight where every plain weight of the block is 0, the exponential
// for the log weights. The few lanes whose logarithm is near 1 and the
// rounding of plain weights, which has branches, go lane by lane.
//
// Inlined into the batch of its instruction set (simd_kernels.cpp's BatchOf),
// the one function that holds its fused operations.
template <bool Fma, int Kept>
KAVLOR_INLINE void Batch(bool probabilists, WeightForm form, std::uint32_t n, const HermiteTerms& terms,
                         std::int64_t begin, double* x, double* w) {
    double squareHi[Lanes], squareLo[Lanes], sinHi[Lanes], sinLo[Lanes], theta[Lanes], D[Lanes];
    double rhoHi[Lanes], rhoLo[Lanes];
    const double top = static_cast<double>(n) - static_cast<double>(begin); // n - i of lane 0, exact
    // n - i of the middle node, if the order has one.
    const double middle = n % 2 == 1 ? 0.5 * (static_cast<double>(n) + 1.0) : 0.0;
    for (int l = 0; l < Lanes; ++l) {
        const double number = top - l;
        const ExpandedPosition p =
            Position<Fma, Kept>(terms, AiryPhaseOfNumber<Fma>(number), number == middle);
        const DoubleDouble probabilistsX = dd::Multiply<Fma>(p.x, RootTwo);
        x[l] = Choose(probabilists, probabilistsX.hi, p.x.hi);
        squareHi[l] = p.square.hi;
        squareLo[l] = p.square.lo;
        sinHi[l] = p.sinPhi.hi;
        sinLo[l] = p.sinPhi.lo;
        theta[l] = p.theta;
        D[l] = p.D;
        rhoHi[l] = p.rho.hi;
        rhoLo[l] = p.rho.lo;
    }
    // x rises with l.
    if (form == WeightForm::Plain && squareHi[0] > LargestSquareOfWeight) {
        for (int l = 0; l < Lanes; ++l)
            w[l] = 0.0;
        return;
    }
    double scaledHi[Lanes], scaledLo[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        const ExpandedPosition p = {
            {0.0, 0.0}, {squareHi[l], squareLo[l]}, {rhoHi[l], rhoLo[l]}, {sinHi[l], sinLo[l]}, theta[l],
            D[l]};
        const DoubleDouble physicists = ScaledWeight<Fma>(terms, p);
        const DoubleDouble probabilistsScaled = dd::Multiply<Fma>(physicists, RootTwo);
        scaledHi[l] = Choose(probabilists, probabilistsScaled.hi, physicists.hi);
        scaledLo[l] = Choose(probabilists, probabilistsScaled.lo, physicists.lo);
    }
    if (form == WeightForm::Scaled) {
        for (int l = 0; l < Lanes; ++l)
            w[l] = scaledHi[l];
        return;
    }
    if (form == WeightForm::Plain) {
        double mantissaHi[Lanes], mantissaLo[Lanes];
        int exponent[Lanes];

        for (int l = 0; l < Lanes; ++l) {
            // Lanes whose weight is 0 take x^2 = 800, within the exponential's range.
            const bool zero = squareHi[l] > LargestSquareOfWeight;
            const DoubleDouble square = {Choose(zero, LargestSquareOfWeight, squareHi[l]),
                                         Choose(zero, 0.0, squareLo[l])};
            const dd::ScaledDoubleDouble u = UnroundedWeight<Fma>({scaledHi[l], scaledLo[l]}, square);
            mantissaHi[l] = u.mantissa.hi;
            mantissaLo[l] = u.mantissa.lo;
            exponent[l] = u.exponent;
        }
        for (int l = 0; l < Lanes; ++l)
            w[l] = squareHi[l] > LargestSquareOfWeight
                       ? 0.0
                       : dd::RoundToDouble({{mantissaHi[l], mantissaLo[l]}, exponent[l]});
        return;
    }
    for (int l = 0; l < Lanes; ++l) {
        const DoubleDouble logScaled = dd::LogAwayFromOne<Fma>({scaledHi[l], scaledLo[l]});
        w[l] = dd::Add(logScaled, DoubleDouble{-squareHi[l], -squareLo[l]}).hi;
    }
    for (int l = 0; l < Lanes; ++l)
        if (scaledHi[l] > 0.75 && scaledHi[l] < 1.5)
            w[l] = dd::Add(dd::Log<Fma>({scaledHi[l], scaledLo[l]}), DoubleDouble{-squareHi[l], -squareLo[l]})
                       .hi;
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
        const dd::DoubleDouble inverse = dd::Reciprocal<hermite_detail::ScalarFma>(nu);
        int corrections = 1;
        for (const int leftOut : hermite::CorrectionLeftOut)
            corrections += n < static_cast<std::uint32_t>(leftOut);
        return {nu,
                1.0 / (nu * nu),
                dd::Sqrt<hermite_detail::ScalarFma>({nu, 0.0}),
                {4.0 * inverse.hi, 4.0 * inverse.lo},
                corrections};
    }

    // Node k of the n-point rule, 1 <= k <= n. Of the weights, w costs an
    // exponential and ln w a logarithm: each is computed only when asked for
    // (else NaN), and the scaled weight only when one of the three needs it.
    WeightedNode Node(std::uint32_t n, const HermiteTerms& terms, std::uint32_t k, bool plain, bool scaled,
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
            using hermite_detail::ScalarFma;
            const hermite_detail::ExpandedPosition p =
                hermite_detail::ScalarPosition(terms, n + 1 - upper, 2 * upper == n + 1);
            constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
            node = {probabilists ? dd::Multiply<ScalarFma>(p.x, hermite_detail::RootTwo).hi : p.x.hi, NaN,
                    NaN, NaN};
            // With plain weights only, w is 0 where x^2 > 800, whatever the scaled weight.
            if (scaled || log || (plain && p.square.hi <= hermite_detail::LargestSquareOfWeight)) {
                DoubleDouble scaledWeight = hermite_detail::ScaledWeight<ScalarFma>(terms, p);
                if (probabilists)
                    scaledWeight = dd::Multiply<ScalarFma>(scaledWeight, hermite_detail::RootTwo);
                node.scaled_weight = scaledWeight.hi;
                if (plain)
                    node.weight = hermite_detail::PlainWeight(scaledWeight, p.square);
                if (log)
                    node.log_weight = dd::Add(dd::Log<ScalarFma>(scaledWeight), dd::Negative(p.square)).hi;
            } else {
                node.weight = 0.0;
            }
        }
        if (mirrored)
            node.x = -node.x;
        return node;
    }

    // Elements begin <= i < begin + count (node i + 1) into x[i - begin] and,
    // of the family's weight form, w[i - begin]: a whole block of the upper
    // half from the expansion's series by the SIMD batch, the others node by node.
    void FillBlock(std::uint32_t n, const HermiteTerms& terms, std::int64_t begin, int count, double* x,
                   double* w) const {
        // The batch takes Lanes elements at or above the middle; a short block
        // is the end of those Lanes that end where it ends.
        const auto batch = [&](std::int64_t first, double* xs, double* ws) {
            Dispatch(
                [&](auto version) { BatchOf<decltype(version)>(*this, n, terms, first, xs, ws, nullptr); });
        };
        const std::int64_t shifted = begin + count - Lanes;
        if (n > largestTabulated && shifted >= n / 2) {
            if (count == Lanes) {
                batch(begin, x, w);
            } else {
                double xs[Lanes], ws[Lanes];
                batch(shifted, xs, ws);
                std::copy(xs + (Lanes - count), xs + Lanes, x);
                std::copy(ws + (Lanes - count), ws + Lanes, w);
            }
            return;
        }
        const bool plain = weights == WeightForm::Plain, scaled = weights == WeightForm::Scaled,
                   log = weights == WeightForm::Log;
        for (int l = 0; l < count; ++l) {
            const WeightedNode node =
                Node(n, terms, static_cast<std::uint32_t>(begin + l + 1), plain, scaled, log);
            x[l] = node.x;
            w[l] = WeightOfForm(node, weights);
        }
    }
};

// The batch body of the Hermite family (simd_kernels.cpp).
namespace {
template <bool Fma, class F>
KAVLOR_INLINE void BatchBody(HermiteEvaluation, const F& family, std::uint32_t n, const HermiteTerms& terms,
                             std::int64_t begin, double* x, double* w, double*) {
    // A switch, not WithCorrections' lambda, so that every Batch is inlined here.
    const bool probabilists = family.probabilists;
    const WeightForm form = family.weights;
    switch (terms.corrections) {
    case 5:
        return hermite_detail::Batch<Fma, 5>(probabilists, form, n, terms, begin, x, w);
    case 4:
        return hermite_detail::Batch<Fma, 4>(probabilists, form, n, terms, begin, x, w);
    case 3:
        return hermite_detail::Batch<Fma, 3>(probabilists, form, n, terms, begin, x, w);
    case 2:
        return hermite_detail::Batch<Fma, 2>(probabilists, form, n, terms, begin, x, w);
    default:
        return hermite_detail::Batch<Fma, 1>(probabilists, form, n, terms, begin, x, w);
    }
}
} // namespace

} // namespace kavlor::detail
