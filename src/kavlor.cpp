#include "kavlor.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <unistd.h>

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
constexpr std::array<double, 9> ZeroSeries = {
    50922546.24022268,   -849353.5802991488,   18690.476528232066,
    -567.6444121351834,  25.336414797343906,   -1.824438767206101,
    0.24602864583333334, -0.08072916666666667, 0.125};
// J1(j_k)^2 - 2/(pi^2 a) over a^5, a = k - 1/4, in s2 = 1/a^2, highest power first.
constexpr std::array<double, 8> J1Series = {
    0.18539539820634562,     -0.026683739370232377,  0.0049610142326888314,
    -0.001236323497271754,   0.0004337107191307463,  -0.00022896990277211166,
    0.0001989243642459693,   -0.00030338042971129027};
// The double nearest 2/pi^2, the leading term of J1(j_k)^2 in 1/a.
constexpr double TwoOverPiSquared = 0.20264236728467555;

// Corrections to the angle, polynomials in alpha^2, highest power first.
constexpr std::array<double, 7> AngleP1 = {
    -1.2905299627428051e-12, 2.4072468586433013e-10, -3.1314865463599204e-08,
    2.7557316896206124e-06,  -0.00014880952371390914, 0.004166666666651934,
    -0.0416666666666663};
constexpr std::array<double, 7> AngleP2 = {
    2.20639421781871e-09,   -7.530367713737693e-08,  1.6196925945383627e-06,
    -2.53300326008232e-05,  0.00028211688605756045,  -0.002090222483878529,
    0.008159722217729322};
constexpr std::array<double, 7> AngleP3 = {
    -2.9705822537552623e-08, 5.558453302237962e-07, -5.677978413568331e-06,
    4.184981003295046e-05,   -0.0002513952932839659, 0.0012865419854284513,
    -0.004160121656202043};
// Corrections to the weight, polynomials in alpha^2, highest power first.
constexpr std::array<double, 10> WeightQ1 = {
    -2.2090286104461664e-14, 2.3036572686037738e-12, -1.752577007354238e-10,
    1.037560669279168e-08,   -4.639686475532213e-07, 1.4964459362502864e-05,
    -0.0003262786595944122,  0.004365079365075981,   -0.0305555555555553,
    0.08333333333333333};
constexpr std::array<double, 9> WeightQ2 = {
    3.631174121526548e-12,  7.676435450698932e-11,   -7.129128572336422e-09,
    2.1148388068594716e-07, -3.818179186800454e-06,  4.659695306949684e-05,
    -0.00040729718561133575, 0.002689594356947297,   -0.011111111111121492};
constexpr std::array<double, 9> WeightQ3 = {
    2.018267912567033e-09,   -4.386471225202067e-08, 5.088983472886716e-07,
    -3.9793331651913525e-06, 2.0055932639645834e-05, -4.228880592829212e-05,
    -0.00010564605025407614, -9.479693089585773e-05, 0.006569664899264848};

template <std::size_t N> double Horner(const std::array<double, N>& coefficients, double x) {
    double value = coefficients[0];
    for (std::size_t i = 1; i < N; ++i) {
        value = value * x;
        value = value + coefficients[i];
    }
    return value;
}

// Node k of the n-point rule from asymptotic expansions around the zeros of J0,
// for n > 100 and 1 <= k <= (n + 1) / 2. Every step is one rounded operation in
// the written order, so the bits depend only on the platform's sin.
QuadPair GLPairS(std::uint32_t n, std::uint32_t k) {
    const double v = 1.0 / (static_cast<double>(n) + 0.5);

    double j;
    double a = 0.0;
    if (k <= 20) {
        j = JZ[k - 1];
    } else {
        a = static_cast<double>(k) - 0.25;
        const double z = Pi * a;
        const double r = 1.0 / z;
        const double r2 = r * r;
        j = Horner(ZeroSeries, r2) * r + z;
    }
    const double alpha = j * v;
    const double d = alpha * alpha;

    double c;
    if (k <= 21) {
        c = J1[k - 1];
    } else {
        const double s = 1.0 / a;
        const double s2 = s * s;
        const double S = Horner(J1Series, s2);
        c = (S * (s2 * s2) + TwoOverPiSquared) * s;
    }

    const double sigma = std::sin(alpha);
    const double f = j / sigma;
    const double u = (v * v) * f;
    const double g = c * f;
    const double h = u * u;
    const double t = u * alpha;

    const double E = Horner(AngleP1, d) + (Horner(AngleP3, d) * h + Horner(AngleP2, d)) * h;
    const double theta = (E * t + j) * v;

    const double F = Horner(WeightQ1, d) + (Horner(WeightQ3, d) * h + Horner(WeightQ2, d)) * h;
    const double weight = (2.0 * v) / (F * (h * g) + g);
    return {theta, weight};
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
        if (k <= m) return {T[m - k], W[m - k]};
        return {Pi - T[k - m - 2], W[k - m - 2]};
    }
    const double* T = EvenThetaZeros[m - 1];
    const double* W = EvenWeights[m - 1];
    if (k <= m) return {T[m - k], W[m - k]};
    return {Pi - T[k - m - 1], W[k - m - 1]};
}

// True when node k lies past the middle of the rule (2k - 1 > n), in 64 bits so
// that orders up to 2^32 - 1 cannot wrap.
bool PastMiddle(std::uint32_t n, std::uint32_t k) {
    return 2 * static_cast<std::uint64_t>(k) - 1 > n;
}

// Element i of the whole rule: node n - i as x and weight.
void RuleElement(std::uint32_t n, std::uint32_t i, double& x, double& w) {
    const std::uint32_t node = n - i;
    if (n <= LargestTabulated && n % 2 == 1 && node == n / 2 + 1) {
        x = CosHalfPi;
        w = 2.0 / (Cl[n] * Cl[n]);
        return;
    }
    QuadPair pair = GLPair(n, node);
    x = pair.x();
    w = pair.weight;
}

} // namespace

double QuadPair::x() { return std::cos(theta); }

QuadPair GLPair(std::uint32_t n, std::uint32_t k) {
    if (n == 0 || k == 0 || k > n) {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        return {NaN, NaN};
    }
    if (n <= LargestTabulated) return TabulatedPair(n, k);
    if (PastMiddle(n, k)) {
        const QuadPair partner = GLPairS(n, n - k + 1);
        return {Pi - partner.theta, partner.weight};
    }
    return GLPairS(n, k);
}

void require_memory(std::uint64_t bytes) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0 &&
        bytes / static_cast<std::uint64_t>(page_size) >= static_cast<std::uint64_t>(pages))
        throw std::bad_alloc();
}

LegendreRule roots_legendre(std::uint32_t n) {
    // Peak: two working vectors and their two copies.
    require_memory(4 * static_cast<std::uint64_t>(n) * sizeof(double));
    std::vector<double> x(n);
    std::vector<double> w(n);
    // Signed 64-bit index: the loop bound n cannot wrap, and OpenMP splits it
    // into the same contiguous blocks as k = 1..n.
    const std::int64_t count = n;
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i)
        RuleElement(n, static_cast<std::uint32_t>(i), x[i], w[i]);
    return LegendreRule(x, w);
}

void roots_legendre_brute(std::int32_t n, double* x, double* w) {
    const std::int64_t half = (static_cast<std::int64_t>(n) + 1) / 2;
    const double order = n;
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < half; ++i) {
        double z = std::cos(((static_cast<double>(i) + 0.75) * Pi) / (0.5 + order));
        double root;
        double derivative;
        for (;;) {
            // P_j from P_{j-1} and P_{j-2}; at the end p holds P_n, previous P_{n-1}.
            double p = 1.0;
            double previous = 0.0;
            for (std::int64_t step = 1; step <= n; ++step) {
                const double jd = static_cast<double>(step);
                const double next = (((jd + jd) - 1.0) * z * p - previous * (jd - 1.0)) / jd;
                previous = p;
                p = next;
            }
            derivative = ((z * p - previous) * order) / (z * z - 1.0);
            root = z - p / derivative;
            // Absolute tolerance; a NaN difference also ends the iteration.
            if (!(std::fabs(root - z) > 1e-15)) break;
            z = root;
        }
        const double weight = 2.0 / (((1.0 - root * root) * derivative) * derivative);
        w[i] = weight;
        w[n - 1 - i] = weight;
        x[i] = -root;
        x[n - 1 - i] = root;
    }
}

} // namespace kavlor
