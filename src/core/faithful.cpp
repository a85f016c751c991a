// The faithful evaluation: node, angle and weight each within a little over
// half an ulp of the exact values, with the same bits on every machine.
//
// The same expansion as the classic evaluation's, in alpha = j v with j the k-th zero of
// J0 and v = 1/(n + 1/2), with one more term in each series. Where the
// classic evaluation's rounding errors are made, the values are double-doubles: pi (k -
// 1/4), j, v, alpha = j v, sin and cos of alpha (our own kernel, no libm), the
// 2/(pi^2 a) term of J1(j)^2, and the assembly of theta, x and the weight,
// each rounded once at the end. The corrections themselves are of relative
// size v^2 and stay in double. x comes from the expansion, cos(alpha + eps)
// with eps = theta - alpha the correction, not from cos of the rounded theta,
// which would carry theta's absolute error into x near the middle.
#include <kavlor/kavlor.hpp>

#include "faithful.hpp"
#include "faithful_expansion.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace kavlor::faithful {
namespace {

#include "kavlor_tables.inc"

// From this node number on the expansion reads neither JZ nor J1.
constexpr std::uint32_t FirstSeriesNode = std::size(J1) + 1;

// Node k of order n > 100, 1 <= k <= (n + 1) / 2. Dekker's products give the
// same bits as the fused ones of the SIMD batches.
HalfNode ExpansionNode(std::uint32_t n, const OrderTerms& order, std::uint32_t k) {
    const DoubleDouble j =
        k <= std::size(JZ) ? DoubleDouble{JZ[k - 1], JZLo[k - 1]} : SeriesBesselZero<false>(k);
    const DoubleDouble c =
        k <= std::size(J1) ? DoubleDouble{J1[k - 1], J1Lo[k - 1]} : SeriesJ1Squared<false>(k);
    HalfNode node = Expansion<false>(order, j, c);
    if (2 * static_cast<std::uint64_t>(k) - 1 == n) {
        // The middle of an odd order lies on the axis of symmetry.
        node.theta = {HalfPi, 0.0};
        node.x = 0.0;
    }
    return node;
}

// Node k of a tabulated order n <= 100 (1 <= k <= n).
FaithfulPair TabulatedPair(std::uint32_t n, std::uint32_t k) {
    const std::uint32_t m = n / 2;
    std::uint32_t entry;
    const double *T, *TLo, *W, *X;
    if (n % 2 == 1) {
        if (k == m + 1)
            return {HalfPi, MiddleW[m], 0.0};
        T = OddThetaZeros[m - 1], TLo = OddThetaLos[m - 1], W = OddWeights[m - 1], X = OddXs[m - 1];
        entry = k <= m ? m - k : k - m - 2;
    } else {
        T = EvenThetaZeros[m - 1], TLo = EvenThetaLos[m - 1], W = EvenWeights[m - 1], X = EvenXs[m - 1];
        entry = k <= m ? m - k : k - m - 1;
    }
    if (k <= m)
        return {T[entry], W[entry], X[entry]};
    return {Mirrored({T[entry], TLo[entry]}), W[entry], -X[entry]};
}

// The widest version the processor runs, or the one the build forces
// (KAVLOR_FAITHFUL_CLONE: 0 baseline, 1 AVX2, 2 AVX-512), to compare their bits.
// The versions beside the baseline exist on x86-64 only (KAVLOR_X86_BATCHES).
// The features are those of -march=skylake-avx512 and -march=haswell that the
// compiler may use; Clang knows no "x86-64-v4" level to ask for.
Batch ChooseBatch() {
#if defined(KAVLOR_FAITHFUL_CLONE) && defined(KAVLOR_X86_BATCHES)
    constexpr Batch Forced[] = {BatchBaseline, BatchAvx2, BatchAvx512};
    return Forced[KAVLOR_FAITHFUL_CLONE];
#elif defined(KAVLOR_X86_BATCHES)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2")) {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512cd"))
            return BatchAvx512;
        return BatchAvx2;
    }
    return BatchBaseline;
#else
    return BatchBaseline;
#endif
}

const Batch ChosenBatch = ChooseBatch();

// Node number of element i of a rule of order n: below the middle node i + 1,
// to be mirrored, from the middle on node n - i itself.
KAVLOR_INLINE std::int64_t NodeOfElement(std::uint32_t n, std::int64_t i) {
    return i < n / 2 ? i + 1 : n - i;
}

void Block(std::uint32_t n, const OrderTerms& order, std::int64_t begin, int count, double* x, double* w,
           double* theta) {
    const std::int64_t last = begin + count - 1;
    if (n > LargestTabulated && count == Lanes &&
        std::min(NodeOfElement(n, begin), NodeOfElement(n, last)) >= FirstSeriesNode) {
        ChosenBatch(n, order, begin, x, w, theta);
        const std::int64_t middle = n / 2;
        if (n % 2 == 1 && begin <= middle && middle <= last) {
            x[middle - begin] = 0.0;
            theta[middle - begin] = HalfPi;
        }
        return;
    }
    for (int l = 0; l < count; ++l) {
        const std::int64_t i = begin + l;
        const auto k = static_cast<std::uint32_t>(NodeOfElement(n, i));
        if (n <= LargestTabulated) {
            const FaithfulPair pair = TabulatedPair(n, static_cast<std::uint32_t>(n - i));
            x[l] = pair.x, w[l] = pair.weight, theta[l] = pair.theta;
            continue;
        }
        const HalfNode node = ExpansionNode(n, order, k);
        const bool mirrored = i < n / 2;
        const double mirroredTheta = Mirrored(node.theta);
        x[l] = mirrored ? -node.x : node.x;
        w[l] = node.weight;
        theta[l] = mirrored ? mirroredTheta : node.theta.hi;
    }
}

} // namespace

void FillElements(std::uint32_t n, std::int64_t first, std::int64_t last, double* x, double* w,
                  double* theta) {
    const OrderTerms order = TermsOfOrder(n);
    double angles[Lanes];
    for (std::int64_t begin = first; begin < last; begin += Lanes) {
        const int count = static_cast<int>(std::min<std::int64_t>(Lanes, last - begin));
        const std::int64_t offset = begin - first;
        Block(n, order, begin, count, x + offset, w + offset, theta != nullptr ? theta + offset : angles);
    }
}

} // namespace kavlor::faithful

namespace kavlor {

FaithfulPair GLPairFaithful(std::uint32_t n, std::uint32_t k) {
    if (n == 0 || k == 0 || k > n) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN, NaN};
    }
    if (n <= faithful::LargestTabulated)
        return faithful::TabulatedPair(n, k);
    const bool mirrored = 2 * static_cast<std::uint64_t>(k) - 1 > n;
    const faithful::HalfNode node =
        faithful::ExpansionNode(n, faithful::TermsOfOrder(n), mirrored ? n - k + 1 : k);
    if (mirrored)
        return {faithful::Mirrored(node.theta), node.weight, -node.x};
    return {node.theta.hi, node.weight, node.x};
}

} // namespace kavlor
