#include <kavlor/kavlor.hpp>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>

namespace kavlor {
namespace {

#include "kavlor_tables.inc"

// The doubles nearest pi and pi/2. Mirroring a node is one subtraction from Pi.
constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;
// cos(HalfPi), correctly rounded: the x of the middle node of a tabulated odd order.
constexpr double CosHalfPi = 6.123233995736766e-17;
// Orders up to this one are read from the tables; above it the expansion takes over.
constexpr std::uint32_t LargestTabulated = 100;

// McMahon-type series for the k-th zero of J0 in r2 = 1/(pi (k - 1/4))^2, highest power first.
constexpr std::array<double, 9> ZeroSeries = {50922546.24022268,   -849353.5802991488,   18690.476528232066,
                                              -567.6444121351834,  25.336414797343906,   -1.824438767206101,
                                              0.24602864583333334, -0.08072916666666667, 0.125};
// J1(j_k)^2 - 2/(pi^2 a) over a^5, a = k - 1/4, in s2 = 1/a^2, highest power first.
constexpr std::array<double, 8> J1Series = {
    0.18539539820634562,   -0.026683739370232377,   0.0049610142326888314, -0.001236323497271754,
    0.0004337107191307463, -0.00022896990277211166, 0.0001989243642459693, -0.00030338042971129027};
// The double nearest 2/pi^2, the leading term of J1(j_k)^2 in 1/a.
constexpr double TwoOverPiSquared = 0.20264236728467555;

// Corrections to the angle, polynomials in alpha^2, highest power first.
constexpr std::array<double, 7> AngleP1 = {
    -1.2905299627428051e-12, 2.4072468586433013e-10, -3.1314865463599204e-08, 2.7557316896206124e-06,
    -0.00014880952371390914, 0.004166666666651934,   -0.0416666666666663};
constexpr std::array<double, 7> AngleP2 = {
    2.20639421781871e-09,   -7.530367713737693e-08, 1.6196925945383627e-06, -2.53300326008232e-05,
    0.00028211688605756045, -0.002090222483878529,  0.008159722217729322};
constexpr std::array<double, 7> AngleP3 = {
    -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06, 4.184981003295046e-05,
    -0.0002513952932839659,  0.0012865419854284513, -0.004160121656202043};
// Corrections to the weight, polynomials in alpha^2, highest power first.
constexpr std::array<double, 10> WeightQ1 = {
    -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10, 1.037560669279168e-08,
    -4.639686475532213e-07,  1.4964459362502864e-05, -0.0003262786595944122, 0.004365079365075981,
    -0.0305555555555553,     0.08333333333333333};
constexpr std::array<double, 9> WeightQ2 = {
    3.631174121526548e-12,   7.676435450698932e-11,  -7.129128572336422e-09,
    2.1148388068594716e-07,  -3.818179186800454e-06, 4.659695306949684e-05,
    -0.00040729718561133575, 0.002689594356947297,   -0.011111111111121492};
constexpr std::array<double, 9> WeightQ3 = {
    2.018267912567033e-09,   -4.386471225202067e-08, 5.088983472886716e-07,
    -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
    -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848};

template <std::size_t N> inline double Horner(const std::array<double, N>& coefficients, double x) {
    double value = coefficients[0];
    for (std::size_t i = 1; i < N; ++i) {
        value = value * x;
        value = value + coefficients[i];
    }
    return value;
}

// The expansion of node k of order n > 100 around j, the k-th zero of J0, with
// alpha = j v and v = 1 / (n + 1/2). Every step is one rounded operation in the
// written order, so the bits depend only on the platform's sin. The steps are
// split around that one sin call so that a batch of nodes can run each part
// in SIMD lanes: IEEE operations give the same bits in a lane as in a scalar.

inline double OrderScale(std::uint32_t n) { return 1.0 / (static_cast<double>(n) + 0.5); }

// The k-th zero of J0 from its series in 1/(pi (k - 1/4)), for k >= 21.
inline double SeriesBesselZero(double k) {
    const double a = k - 0.25;
    const double z = Pi * a;
    const double r = 1.0 / z;
    const double r2 = r * r;
    return Horner(ZeroSeries, r2) * r + z;
}

// J1 squared at the k-th zero of J0, from its series in 1/(k - 1/4), for k >= 22.
inline double SeriesJ1Squared(double k) {
    const double a = k - 0.25;
    const double s = 1.0 / a;
    const double s2 = s * s;
    const double S = Horner(J1Series, s2);
    return (S * (s2 * s2) + TwoOverPiSquared) * s;
}

// Angle and weight from the zero j, J1 squared c, alpha = j v and sigma = sin(alpha).
inline void Expansion(double v, double j, double c, double alpha, double sigma, double& theta,
                      double& weight) {
    const double d = alpha * alpha;
    const double f = j / sigma;
    const double u = (v * v) * f;
    const double g = c * f;
    const double h = u * u;
    const double t = u * alpha;

    const double E = Horner(AngleP1, d) + (Horner(AngleP3, d) * h + Horner(AngleP2, d)) * h;
    theta = (E * t + j) * v;

    const double F = Horner(WeightQ1, d) + (Horner(WeightQ3, d) * h + Horner(WeightQ2, d)) * h;
    weight = (2.0 * v) / (F * (h * g) + g);
}

// Node k of the n-point rule for n > 100 and 1 <= k <= (n + 1) / 2.
QuadPair GLPairS(std::uint32_t n, std::uint32_t k) {
    const double v = OrderScale(n);
    // JZ holds the first 20 zeros, J1 one value more.
    const double j = k <= std::size(JZ) ? JZ[k - 1] : SeriesBesselZero(k);
    const double c = k <= std::size(J1) ? J1[k - 1] : SeriesJ1Squared(k);
    const double alpha = j * v;
    QuadPair pair;
    Expansion(v, j, c, alpha, std::sin(alpha), pair.theta, pair.weight);
    return pair;
}

// Nodes are evaluated this many at a time: four AVX-512 registers, so that
// independent chains of the expansion overlap instead of waiting on latency.
constexpr int Lanes = 32;
// Newton roots that share one pass of the recurrence.
constexpr int NewtonLanes = 8;
// From this node number on the expansion reads neither JZ nor J1.
constexpr std::uint32_t FirstSeriesNode = std::size(J1) + 1;

// GLPairS for Lanes nodes of one order, all k >= FirstSeriesNode. Compiled for
// several instruction sets, chosen when the library loads; contraction stays
// off in every version, so each lane's bits equal the scalar ones.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
GLPairSBatch(std::uint32_t n, const double* k, double* theta, double* weight) {
    const double v = OrderScale(n);
    double j[Lanes], c[Lanes], alpha[Lanes], sigma[Lanes];
#pragma omp simd
    for (int l = 0; l < Lanes; ++l) {
        j[l] = SeriesBesselZero(k[l]);
        c[l] = SeriesJ1Squared(k[l]);
        alpha[l] = j[l] * v;
    }
    for (int l = 0; l < Lanes; ++l)
        sigma[l] = std::sin(alpha[l]);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l)
        Expansion(v, j[l], c[l], alpha[l], sigma[l], theta[l], weight[l]);
}

// Node k of a tabulated order n <= 100 (1 <= k <= n).
QuadPair TabulatedPair(std::uint32_t n, std::uint32_t k) {
    const std::uint32_t m = n / 2;
    if (n % 2 == 1) {
        // The middle node is decided first, so order 1 never reads a per-order array.
        if (k == m + 1) {
            const double c = Cl[n];
            return {HalfPi, 2.0 / (c * c)};
        }
        const double* T = OddThetaZeros[m - 1];
        const double* W = OddWeights[m - 1];
        if (k <= m)
            return {T[m - k], W[m - k]};
        return {Pi - T[k - m - 2], W[k - m - 2]};
    }
    const double* T = EvenThetaZeros[m - 1];
    const double* W = EvenWeights[m - 1];
    if (k <= m)
        return {T[m - k], W[m - k]};
    return {Pi - T[k - m - 1], W[k - m - 1]};
}

// True when node k lies past the middle of the rule (2k - 1 > n), in 64 bits so
// that orders up to 2^32 - 1 cannot wrap.
bool PastMiddle(std::uint32_t n, std::uint32_t k) { return 2 * static_cast<std::uint64_t>(k) - 1 > n; }

// Elements begin <= i < begin + count (count <= Lanes) of the rule of order n,
// element i being node n - i, written to x[i - begin], w[i - begin] and, when
// theta is given, theta[i - begin]. Above the tables, element i below the
// middle (2(n - i) - 1 > n, that is i < n / 2) is node i + 1 mirrored, the
// others are node n - i itself: the same pairs as GLPair.
void RuleBlock(std::uint32_t n, std::int64_t begin, int count, double* x, double* w, double* theta) {
    double angle[Lanes], weight[Lanes];
    const std::int64_t half = n / 2;
    if (n <= LargestTabulated) {
        for (int l = 0; l < count; ++l) {
            const QuadPair pair = TabulatedPair(n, static_cast<std::uint32_t>(n - (begin + l)));
            angle[l] = pair.theta;
            weight[l] = pair.weight;
        }
    } else {
        double k[Lanes];
        bool batch = count == Lanes;
        for (int l = 0; l < count; ++l) {
            const std::int64_t i = begin + l;
            k[l] = static_cast<double>(i < half ? i + 1 : n - i);
            batch = batch && k[l] >= FirstSeriesNode;
        }
        if (batch) {
            GLPairSBatch(n, k, angle, weight);
        } else {
            for (int l = 0; l < count; ++l) {
                const QuadPair pair = GLPairS(n, static_cast<std::uint32_t>(k[l]));
                angle[l] = pair.theta;
                weight[l] = pair.weight;
            }
        }
        for (int l = 0; l < count; ++l)
            if (begin + l < half)
                angle[l] = Pi - angle[l];
    }
    for (int l = 0; l < count; ++l) {
        // The middle node of a tabulated odd order stores cos(HalfPi) as a constant.
        const bool tabulatedMiddle = n <= LargestTabulated && n % 2 == 1 && begin + l == half;
        x[l] = tabulatedMiddle ? CosHalfPi : std::cos(angle[l]);
        w[l] = weight[l];
        if (theta != nullptr)
            theta[l] = angle[l];
    }
}

// Elements begin <= i < end of the rule of order n into x[i - begin], ...: one
// OpenMP loop over contiguous blocks of Lanes elements, split statically.
void FillRule(std::uint32_t n, std::int64_t begin, std::int64_t end, double* x, double* w, double* theta) {
    const std::int64_t blocks = (end - begin + Lanes - 1) / Lanes;
#pragma omp parallel for schedule(static)
    for (std::int64_t b = 0; b < blocks; ++b) {
        const std::int64_t offset = b * Lanes;
        const int count = static_cast<int>(std::min<std::int64_t>(Lanes, end - begin - offset));
        RuleBlock(n, begin + offset, count, x + offset, w + offset,
                  theta != nullptr ? theta + offset : nullptr);
    }
}

// Newton iteration for the roots first <= i < first + count (count <= NewtonLanes) of
// P_n, the (i+1)-th largest each. The roots share every pass of the recurrence,
// so that their independent dependency chains fill the pipeline; each keeps its
// own arithmetic and its own stopping test, and a converged root only waits.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
NewtonRoots(std::int32_t n, std::int64_t first, int count, double* x, double* w) {
    const double order = n;
    double z[NewtonLanes], p[NewtonLanes], previous[NewtonLanes], root[NewtonLanes], derivative[NewtonLanes];
    bool active[NewtonLanes];
    for (int l = 0; l < NewtonLanes; ++l) {
        active[l] = l < count;
        z[l] = active[l] ? std::cos(((static_cast<double>(first + l) + 0.75) * Pi) / (0.5 + order)) : 0.0;
    }
    for (int remaining = count; remaining > 0;) {
        // P_j = ((2j - 1) z P_{j-1} - (j - 1) P_{j-2}) / j; at the end p is P_n, previous P_{n-1}.
        for (int l = 0; l < NewtonLanes; ++l) {
            p[l] = 1.0;
            previous[l] = 0.0;
        }
        for (std::int64_t step = 1; step <= n; ++step) {
            const double jd = static_cast<double>(step);
            const double twoJMinusOne = (jd + jd) - 1.0;
            const double jMinusOne = jd - 1.0;
#pragma omp simd
            for (int l = 0; l < NewtonLanes; ++l) {
                const double next = (twoJMinusOne * z[l] * p[l] - previous[l] * jMinusOne) / jd;
                previous[l] = p[l];
                p[l] = next;
            }
        }
        for (int l = 0; l < NewtonLanes; ++l) {
            if (!active[l])
                continue;
            const double d = ((z[l] * p[l] - previous[l]) * order) / (z[l] * z[l] - 1.0);
            const double next = z[l] - p[l] / d;
            // Absolute tolerance; a NaN difference also ends the iteration.
            if (std::fabs(next - z[l]) > 1e-15) {
                z[l] = next;
            } else {
                active[l] = false;
                --remaining;
                root[l] = next;
                derivative[l] = d;
            }
        }
    }
    for (int l = 0; l < count; ++l) {
        const std::int64_t i = first + l;
        const double weight = 2.0 / (((1.0 - root[l] * root[l]) * derivative[l]) * derivative[l]);
        w[i] = weight;
        w[n - 1 - i] = weight;
        x[i] = -root[l];
        x[n - 1 - i] = root[l];
    }
}

// Working vectors: their memory arrives zero-filled (fresh zero pages, or
// calloc), and all-zero bits are +0.0, so value-initialising an element needs
// no store. Their pages are first touched by the threads that compute them.
template <class T> struct WorkingAllocator : BufferAllocator<T> {
    static_assert(std::is_floating_point_v<T>);
    template <class U> struct rebind { using other = WorkingAllocator<U>; };
    WorkingAllocator() = default;
    template <class U> WorkingAllocator(const WorkingAllocator<U>&) noexcept {}
    template <class U> void construct(U*) noexcept {}
    template <class U> void construct(U* p, const U& value) noexcept { *p = value; }
};

using WorkingBuffer = std::vector<double, WorkingAllocator<double>>;


} // namespace

double QuadPair::x() { return std::cos(theta); }

QuadPair GLPair(std::uint32_t n, std::uint32_t k) {
    if (n == 0 || k == 0 || k > n) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN};
    }
    if (n <= LargestTabulated)
        return TabulatedPair(n, k);
    if (PastMiddle(n, k)) {
        const QuadPair partner = GLPairS(n, n - k + 1);
        return {Pi - partner.theta, partner.weight};
    }
    return GLPairS(n, k);
}

LegendreRule roots_legendre(std::uint32_t n) {
    // Peak: two working vectors and their two copies.
    require_memory(4 * static_cast<std::uint64_t>(n) * sizeof(double));
    WorkingBuffer x(n);
    WorkingBuffer w(n);
    FillRule(n, 0, n, x.data(), w.data(), nullptr);
    return LegendreRule(Buffer(x.begin(), x.end()), Buffer(w.begin(), w.end()));
}

void roots_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    if (begin <= end && end <= n)
        FillRule(n, static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end), x, w, theta);
}

void roots_legendre_brute(std::int32_t n, double* x, double* w) {
    roots_legendre_brute_range(n, 0, (static_cast<std::int64_t>(n) + 1) / 2, x, w);
}

void roots_legendre_brute_range(std::int32_t n, std::int64_t begin, std::int64_t end, double* x, double* w) {
    const std::int64_t count = end > begin ? end - begin : 0;
#pragma omp parallel
    {
        // The static schedule's split of the roots: contiguous blocks in
        // thread order, the first count % threads of them one root longer.
        const std::int64_t threads = omp_get_num_threads();
        const std::int64_t thread = omp_get_thread_num();
        const std::int64_t share = count / threads;
        const std::int64_t extra = count % threads;
        const std::int64_t first = begin + thread * share + std::min(thread, extra);
        const std::int64_t last = first + share + (thread < extra ? 1 : 0);
        for (std::int64_t i = first; i < last; i += NewtonLanes)
            NewtonRoots(n, i, static_cast<int>(std::min<std::int64_t>(NewtonLanes, last - i)), x, w);
    }
}

} // namespace kavlor
