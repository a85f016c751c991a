#include <kavlor/kavlor.hpp>

#include "faithful.hpp"
#include "memory.hpp"

#if defined(_OPENMP)
#include <omp.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace kavlor {
namespace {

#if !defined(_OPENMP)
// Built without OpenMP, every loop is one share on the calling thread.
int omp_get_num_threads() { return 1; }
int omp_get_thread_num() { return 0; }
#endif

// Versions for several instruction sets, chosen by the loader through an
// ifunc, which only ELF platforms with glibc have; elsewhere the baseline.
#if defined(__x86_64__) && defined(__linux__)
#define KAVLOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KAVLOR_CLONES
#endif

#include "bessel_series.hpp"
#include "kavlor_tables.inc"

// The doubles nearest pi and pi/2. Mirroring a node is one subtraction from Pi.
constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;
// cos(HalfPi), correctly rounded: the x of the middle node of a tabulated odd order.
constexpr double CosHalfPi = 6.123233995736766e-17;
// Orders up to this one are read from the tables; above it the expansion takes over.
constexpr std::uint32_t LargestTabulated = 100;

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

// What the expansion needs of the order alone, computed once per order rather
// than once per node: v = 1 / (n + 1/2), v^2 and 2 v.
struct OrderTerms {
    double v;
    double vSquared;
    double twoV;
};

inline OrderTerms TermsOfOrder(std::uint32_t n) {
    const double v = 1.0 / (static_cast<double>(n) + 0.5);
    return {v, v * v, 2.0 * v};
}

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
inline void Expansion(const OrderTerms& order, double j, double c, double alpha, double sigma, double& theta,
                      double& weight) {
    const double d = alpha * alpha;
    const double f = j / sigma;
    const double u = order.vSquared * f;
    const double g = c * f;
    const double h = u * u;
    const double t = u * alpha;

    const double E = Horner(AngleP1, d) + (Horner(AngleP3, d) * h + Horner(AngleP2, d)) * h;
    theta = (E * t + j) * order.v;

    const double F = Horner(WeightQ1, d) + (Horner(WeightQ3, d) * h + Horner(WeightQ2, d)) * h;
    weight = order.twoV / (F * (h * g) + g);
}

// Node k of the n-point rule for n > 100 and 1 <= k <= (n + 1) / 2.
QuadPair GLPairS(std::uint32_t n, std::uint32_t k) {
    const OrderTerms order = TermsOfOrder(n);
    // JZ holds the first 20 zeros, J1 one value more.
    const double j = k <= std::size(JZ) ? JZ[k - 1] : SeriesBesselZero(k);
    const double c = k <= std::size(J1) ? J1[k - 1] : SeriesJ1Squared(k);
    const double alpha = j * order.v;
    QuadPair pair;
    Expansion(order, j, c, alpha, std::sin(alpha), pair.theta, pair.weight);
    return pair;
}

// Nodes are evaluated this many at a time: four AVX-512 registers, so that
// independent chains of the expansion overlap instead of waiting on latency.
constexpr int Lanes = 32;
// Newton roots that share one pass of the recurrence.
constexpr int NewtonLanes = 8;
// From this node number on the expansion reads neither JZ nor J1.
constexpr std::uint32_t FirstSeriesNode = std::size(J1) + 1;

// Node number of element i of a rule of order n above the tables: below the
// middle (2(n - i) - 1 > n, that is i < n / 2) node i + 1, to be mirrored, from
// the middle on node n - i itself; the same pairs as GLPair.
inline std::int64_t NodeOfElement(std::uint32_t n, std::int64_t i) { return i < n / 2 ? i + 1 : n - i; }

// Angles and weights of elements begin <= i < begin + Lanes of a rule of order
// n above the tables, all of whose nodes are at least FirstSeriesNode: what
// ExpansionBlock computes, in SIMD lanes. Compiled for several instruction
// sets, chosen when the library loads; contraction stays off in every version,
// so each lane's bits equal the scalar ones.
KAVLOR_CLONES void ExpansionBatch(std::uint32_t n, const OrderTerms order, std::int64_t begin, double* angle,
                                  double* weight) {
    // Lanes l < below lie below the middle; their nodes are mirrored.
    double k[Lanes], j[Lanes], c[Lanes], alpha[Lanes], sigma[Lanes];
    const int below = BatchNodeNumbers<Lanes>(n, begin, k);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l) {
        j[l] = SeriesBesselZero(k[l]);
        c[l] = SeriesJ1Squared(k[l]);
        alpha[l] = j[l] * order.v;
    }
    for (int l = 0; l < Lanes; ++l)
        sigma[l] = std::sin(alpha[l]);
#pragma omp simd
    for (int l = 0; l < Lanes; ++l)
        Expansion(order, j[l], c[l], alpha[l], sigma[l], angle[l], weight[l]);
    for (int l = 0; l < below; ++l)
        angle[l] = Pi - angle[l];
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

// Angles and weights of elements begin <= i < begin + count (count <= Lanes)
// of a tabulated order n, element i being node n - i.
void TabulatedBlock(std::uint32_t n, std::int64_t begin, int count, double* angle, double* weight) {
    for (int l = 0; l < count; ++l) {
        const QuadPair pair = TabulatedPair(n, static_cast<std::uint32_t>(n - (begin + l)));
        angle[l] = pair.theta;
        weight[l] = pair.weight;
    }
}

// The same for an order n above the tables.
void ExpansionBlock(std::uint32_t n, const OrderTerms& order, std::int64_t begin, int count, double* angle,
                    double* weight) {
    // Node numbers rise to the middle and fall after it, so the smallest of a
    // block is at one of its ends.
    const std::int64_t last = begin + count - 1;
    if (count == Lanes && std::min(NodeOfElement(n, begin), NodeOfElement(n, last)) >= FirstSeriesNode) {
        ExpansionBatch(n, order, begin, angle, weight);
        return;
    }
    for (int l = 0; l < count; ++l) {
        const std::int64_t i = begin + l;
        const QuadPair pair = GLPairS(n, static_cast<std::uint32_t>(NodeOfElement(n, i)));
        angle[l] = i < n / 2 ? Pi - pair.theta : pair.theta;
        weight[l] = pair.weight;
    }
}

// Elements begin <= i < begin + count (count <= Lanes) of the rule of order n,
// element i being node n - i, written to x[i - begin], w[i - begin] and, when
// theta is given, theta[i - begin].
void RuleBlock(std::uint32_t n, const OrderTerms& order, std::int64_t begin, int count, double* x, double* w,
               double* theta) {
    double angle[Lanes], weight[Lanes];
    if (n <= LargestTabulated)
        TabulatedBlock(n, begin, count, angle, weight);
    else
        ExpansionBlock(n, order, begin, count, angle, weight);
    for (int l = 0; l < count; ++l)
        x[l] = std::cos(angle[l]);
    // The middle node of a tabulated odd order stores cos(HalfPi) as a constant.
    const std::int64_t middle = n / 2;
    if (n <= LargestTabulated && n % 2 == 1 && begin <= middle && middle < begin + count)
        x[middle - begin] = CosHalfPi;
    std::copy(weight, weight + count, w);
    if (theta != nullptr)
        std::copy(angle, angle + count, theta);
}

// Elements begin + first <= i < begin + last of the rule of order n into
// x[i - begin], w[i - begin] and theta[i - begin] unless theta is null.
void FillElements(std::uint32_t n, std::int64_t begin, std::int64_t first, std::int64_t last, double* x,
                  double* w, double* theta) {
    const OrderTerms order = TermsOfOrder(n);
    for (std::int64_t offset = first; offset < last; offset += Lanes)
        RuleBlock(n, order, begin + offset, static_cast<int>(std::min<std::int64_t>(Lanes, last - offset)),
                  x + offset, w + offset, theta != nullptr ? theta + offset : nullptr);
}

// GNU libgomp keeps its thread pool in its bookkeeping across fork() but not
// the threads, so a child's first parallel region would wait forever for them
// once the parent had opened one. Such a child runs every loop on its calling
// thread instead: the same bits, since no element depends on the split. A child
// of a process that never opened a team (a forkserver's, say) keeps its threads.
// Only our own regions are tracked: another user of the same libgomp in the
// parent goes unseen.
std::atomic<bool> teamOpened{false};
std::atomic<bool> inForkedChild{false};
#if !defined(_WIN32)
const int forkHandlerRegistered =
    pthread_atfork(nullptr, nullptr, [] { inForkedChild = inForkedChild || teamOpened; });
#endif

// Below these amounts of work a parallel region costs more than it saves. On
// an idle machine a team woken from sleep, as between occasional calls, first
// beats the calling thread alone at about 1000 elements of a rule (some 20 us)
// and at about 2000 Newton steps (roots times n, some 8 us); with every core
// busy, opening a region waits for the scheduler to run a second thread, some
// milliseconds. Measured with `bench_native --small`.
constexpr std::int64_t SerialRuleElements = 1024;
constexpr std::int64_t SerialNewtonWork = 2048;

// Contiguous parts of count iterations as a static schedule splits them:
// in thread order, the first count % threads of them one longer.
struct Share {
    std::int64_t first;
    std::int64_t last;
};

Share StaticShare(std::int64_t count, std::int64_t threads, std::int64_t thread) {
    const std::int64_t size = count / threads;
    const std::int64_t extra = count % threads;
    const std::int64_t first = thread * size + std::min(thread, extra);
    return {first, first + size + (thread < extra ? 1 : 0)};
}

// body(first, last) over the static shares of [0, count) of one OpenMP team,
// or over all of it on the calling thread when the work is small or the
// process is a forked child.
template <class Body> void ForEachShare(std::int64_t count, bool small, const Body& body) {
    if (small || inForkedChild.load(std::memory_order_relaxed)) {
        body(std::int64_t{0}, count);
        return;
    }
    teamOpened.store(true, std::memory_order_relaxed);
#pragma omp parallel
    {
        const Share share = StaticShare(count, omp_get_num_threads(), omp_get_thread_num());
        body(share.first, share.last);
    }
}

// Shares of a rule are whole batches of Lanes elements, so that only the last
// batch of the range can be short.
template <class Body> void ForEachRuleShare(std::int64_t count, const Body& body) {
    const std::int64_t batches = (count + Lanes - 1) / Lanes;
    ForEachShare(batches, count < SerialRuleElements, [&](std::int64_t first, std::int64_t last) {
        body(first * Lanes, std::min(last * Lanes, count));
    });
}

// Asks the caller's keep_going, from the calling thread only and after about
// PollSteps steps of the recurrence, whether to go on; once it has answered no,
// every thread of the team sees it at its next poll. Splitting a pass of the
// recurrence at a poll changes none of its operations.
class StopPoll {
  public:
    static constexpr std::int64_t PollSteps = std::int64_t(1) << 20;

    StopPoll(bool (*keepGoing)(void*), void* context) : keepGoing_(keepGoing), context_(context) {}

    // Whether to stop, after `steps` more steps on this thread; `due` counts a
    // thread's steps since its last poll.
    bool Stop(std::int64_t steps, std::int64_t& due) {
        if (keepGoing_ == nullptr || (due += steps) < PollSteps)
            return false;
        due = 0;
        if (omp_get_thread_num() == 0 && !stopped_.load(std::memory_order_relaxed) && !keepGoing_(context_))
            stopped_.store(true, std::memory_order_relaxed);
        return stopped_.load(std::memory_order_relaxed);
    }

  private:
    bool (*keepGoing_)(void*);
    void* context_;
    std::atomic<bool> stopped_{false};
};

// Newton iteration for the roots first <= i < first + count (count <= NewtonLanes) of
// P_n, the (i+1)-th largest each. The roots share every pass of the recurrence,
// so that their independent dependency chains fill the pipeline; each keeps its
// own arithmetic and its own stopping test, and a converged root only waits.
// Returns false, with nothing written, when `poll` says to stop.
KAVLOR_CLONES bool NewtonRoots(std::int32_t n, std::int64_t first, int count, double* x, double* w,
                               StopPoll& poll, std::int64_t& due) {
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
        for (std::int64_t segment = 1; segment <= n; segment += StopPoll::PollSteps) {
            const std::int64_t last = std::min<std::int64_t>(n, segment + StopPoll::PollSteps - 1);
            for (std::int64_t step = segment; step <= last; ++step) {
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
            if (poll.Stop(last - segment + 1, due))
                return false;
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
    return true;
}

} // namespace

double QuadPair::x() const { return std::cos(theta); }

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
    // None of the four touches its pages here: each thread first touches the
    // pages of the elements it computes and copies.
    Buffer x(n);
    Buffer w(n);
    LegendreRule rule{Buffer(n), Buffer(n)};
    // Each thread fills its share of the working vectors and copies it into the
    // result, a piece at a time, while the piece is still in its cache.
    constexpr std::int64_t Piece = 64 * Lanes;
    ForEachRuleShare(n, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t begin = first; begin < last; begin += Piece) {
            const std::int64_t end = std::min(begin + Piece, last);
            FillElements(n, 0, begin, end, x.data(), w.data(), nullptr);
            std::copy(x.data() + begin, x.data() + end, rule.first.data() + begin);
            std::copy(w.data() + begin, w.data() + end, rule.second.data() + begin);
        }
    });
    return rule;
}

void roots_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    if (begin <= end && end <= n)
        ForEachRuleShare(static_cast<std::int64_t>(end - begin), [&](std::int64_t first, std::int64_t last) {
            FillElements(n, static_cast<std::int64_t>(begin), first, last, x, w, theta);
        });
}

void gauss_legendre_slice(std::uint32_t n, std::uint64_t begin, std::uint64_t end, double* x, double* w,
                          double* theta) {
    if (begin <= end && end <= n)
        ForEachRuleShare(static_cast<std::int64_t>(end - begin), [&](std::int64_t first, std::int64_t last) {
            faithful::FillElements(n, static_cast<std::int64_t>(begin) + first,
                                   static_cast<std::int64_t>(begin) + last, x + first, w + first,
                                   theta != nullptr ? theta + first : nullptr);
        });
}

void roots_legendre_brute(std::int32_t n, double* x, double* w) {
    roots_legendre_brute_range(n, 0, (static_cast<std::int64_t>(n) + 1) / 2, x, w);
}

bool roots_legendre_brute_range(std::int32_t n, std::int64_t begin, std::int64_t end, double* x, double* w,
                                bool (*keep_going)(void* context), void* context) {
    const std::int64_t count = end > begin ? end - begin : 0;
    // Each pass of the recurrence costs n steps for each root.
    const bool small = count * std::max<std::int64_t>(n, 1) < SerialNewtonWork;
    StopPoll poll(keep_going, context);
    std::atomic<bool> complete{true};
    ForEachShare(count, small, [&](std::int64_t first, std::int64_t last) {
        std::int64_t due = 0;
        for (std::int64_t i = begin + first; i < begin + last; i += NewtonLanes) {
            const int lanes = static_cast<int>(std::min<std::int64_t>(NewtonLanes, begin + last - i));
            if (!NewtonRoots(n, i, lanes, x, w, poll, due)) {
                complete = false;
                return;
            }
        }
    });
    return complete;
}

} // namespace kavlor
