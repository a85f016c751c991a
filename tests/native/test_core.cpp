// What Python cannot see of the core: NaN pairs outside the domain, the
// capacity of the rule's vectors, the largest orders, a forked child, how
// the memory check reads cgroup limits (test_memory.cpp), and the double-double
// elementary functions and the Laguerre and Hermite nodes by the recurrence
// against 40-digit values of mpmath.
#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(_OPENMP)
#include <omp.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kavlor/kavlor.h>
#include <kavlor/kavlor.hpp>

#include "dd_elementary.hpp"
#include "memory.hpp"
#include "parallel.hpp"
#include "recurrence_nodes.hpp"
#include "significant_range.hpp"

#if defined(__linux__)
void CheckAvailableMemory(void (*check)(bool ok, const char* what));
#endif

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

// The CPUs this process may run on: the most threads a parallel rule may use.
int Cpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// Threads a parallel rule may use: OpenMP's limit where it is linked, else
// the first number of OMP_NUM_THREADS when it is one; never more than the CPUs.
int ThreadLimit() {
#if defined(_OPENMP)
    const int requested = omp_get_max_threads();
#else
    const char* variable = std::getenv("OMP_NUM_THREADS");
    const int requested = variable != nullptr ? std::atoi(variable) : 0;
#endif
    return requested > 0 ? std::min(requested, Cpus()) : Cpus();
}

bool IsNaNPair(const kavlor::QuadPair& p) { return std::isnan(p.theta) && std::isnan(p.weight); }

// What the memory check says when it refuses `bytes`; empty when they fit.
std::string RefusalOf(std::uint64_t bytes) {
    try {
        kavlor::require_memory(bytes);
        return "";
    } catch (const kavlor::MemoryShortage& refusal) {
        return refusal.what();
    }
}

// Threads and forked children are counted through Linux's /proc.
#if defined(__linux__)

// Threads of this process now.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Whether `test` returns true in a forked child, which its alarm ends should it hang.
template <class Test> bool PassesInChild(const Test& test) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        _exit(test() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The threads that a large rule starts in this process, whose bits it checks.
int ThreadsStartedByARule(const kavlor::LegendreRule& rule) {
    const int before = ThreadCount();
    const bool same = kavlor::gauss_legendre(static_cast<std::uint32_t>(rule.first.size())) == rule;
    return same ? ThreadCount() - before : -1;
}

// After parallel rules, a forked child computes the same rules; a child that
// hangs in its first parallel region is ended by its alarm and fails.
// A child forked before this process opened any team still computes a large
// rule with a team of its own (where the runtime gives more than one thread).
bool ForkedChildKeepsItsThreads() {
    return PassesInChild([] {
        const int before = ThreadCount();
        kavlor::roots_legendre(100001);
        return ThreadLimit() == 1 || ThreadCount() > before;
    });
}

// However many threads OMP_NUM_THREADS asks for, the pool starts one fewer
// than the CPUs, the calling thread being the last: with OpenMP or without.
// Without OpenMP the library reads the variable at its first parallel loop, so
// this runs before any in this process.
bool WorkersCappedAtTheCpus() {
    return PassesInChild([] {
#if defined(_OPENMP)
        omp_set_num_threads(100000);
#else
        setenv("OMP_NUM_THREADS", "100000", 1);
#endif
        const int before = ThreadCount();
        kavlor::gauss_legendre(300001);
        return ThreadCount() - before == Cpus() - 1;
    });
}

// A child limited to one thread computes a large rule on it alone, with the
// bits of the parent's threads: limited by its affinity to one CPU (taskset -c),
// or where OpenMP is linked by omp_set_num_threads(1).
bool OneThreadWhenLimitedToOne(void (*limit)()) {
    const kavlor::LegendreRule rule = kavlor::gauss_legendre(300001);
    return PassesInChild([&rule, limit] {
        limit();
        return ThreadsStartedByARule(rule) == 0;
    });
}

void OnOneCpu() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    int first = 0;
    while (!CPU_ISSET(first, &set))
        ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    sched_setaffinity(0, sizeof set, &set);
}

#if defined(_OPENMP)
void OneOpenMPThread() { omp_set_num_threads(1); }

// A limit raised after parallel loops have run, as threadpoolctl raises it,
// gives the pool its workers at the next loop: 1, 2, then every CPU.
bool PoolGrowsWithTheLimit() {
    const kavlor::LegendreRule rule = kavlor::gauss_legendre(300001);
    return PassesInChild([&rule] {
        omp_set_num_threads(1);
        const int alone = ThreadsStartedByARule(rule);
        omp_set_num_threads(2);
        const int two = ThreadsStartedByARule(rule);
        omp_set_num_threads(Cpus());
        const int all = ThreadsStartedByARule(rule);
        return alone == 0 && two == std::min(2, Cpus()) - 1 && two + all == Cpus() - 1;
    });
}
#endif

bool ForkedChildComputesTheSameRules() {
    const std::uint32_t n = 100001;
    const kavlor::LegendreRule rule = kavlor::roots_legendre(n);
    std::vector<double> x(1001), w(1001);
    kavlor::roots_legendre_brute(1001, x.data(), w.data());
    return PassesInChild([&] {
        const bool same = kavlor::roots_legendre(n) == rule;
        std::vector<double> childX(1001), childW(1001);
        kavlor::roots_legendre_brute(1001, childX.data(), childW.data());
        return same && childX == x && childW == w;
    });
}

#endif

// Elements of a slice of a rule with fixed ends against the single nodes: the
// start, the middle and the end of the rule, so that the SIMD batches (slices)
// and the scalar expansion (single nodes) meet on both sides of each end.
template <class Slice, class Node>
bool SliceIsItsNodes(std::uint32_t n, const Slice& slice, const Node& node) {
    const std::uint64_t count = std::min<std::uint64_t>(n, 700);
    bool same = true;
    for (const std::uint64_t begin : {std::uint64_t{0}, (n - count) / 2, n - count}) {
        std::vector<double> x(count), w(count), theta(count);
        slice(n, begin, begin + count, x.data(), w.data(), theta.data());
        for (std::uint64_t i = 0; i < count; ++i) {
            const kavlor::FaithfulPair p = node(n, static_cast<std::uint32_t>(n - (begin + i)));
            same = same && p.x == x[i] && p.weight == w[i] && p.theta == theta[i];
        }
    }
    return same;
}

// Once the caller's keep_going has said stop, the next poll of every thread
// says so, however few steps it made since its last: a worker stops within one
// pass of the recurrence, not after a whole interval of its own.
bool EveryPollSeesTheStop() {
    kavlor::detail::StopPoll poll([](void*) { return false; }, nullptr);
    std::int64_t due = 0;
    const bool callerStops = poll.Stop(kavlor::detail::StopPoll::PollSteps, due);
    bool workerStops = false;
    std::thread([&poll, &workerStops] {
        std::int64_t workerDue = 0;
        workerStops = poll.Stop(1, workerDue);
    }).join();
    return callerStops && workerStops;
}

// Ranges of the pool that each say stop: a thread whose range said stop claims
// no other, nor does any thread after it, so that at most one range per thread
// begins (of the 8 per thread that the loop is cut into).
bool NoRangeBeginsAfterAStop() {
    std::atomic<int> begun{0};
    kavlor::detail::ForEachRange(kavlor::detail::Runner::Pool, std::int64_t(1) << 20, false,
                                 [&begun](std::int64_t, std::int64_t) {
                                     ++begun;
                                     return false;
                                 });
    return begun >= 1 && begun <= ThreadLimit();
}

// --- double-double elementary functions and the recurrence's nodes ---------------------

namespace dd = kavlor::detail::dd;
namespace recurrence = kavlor::detail::recurrence;

// A value to more than double precision: the double nearest it and the double
// nearest the rest (tools/precise.py's split).
struct Exact {
    double hi;
    double lo;
};

// The ulp of an exact value as tools/precise.py measures it: 2^(e - 52) for
// its binade [2^e, 2^(e+1)) (the binade below where hi is a power of two and
// lo < 0), never less than the smallest subnormal.
double UlpOf(Exact exact) {
    int e = 0;
    const double m = std::frexp(exact.hi, &e); // hi = m 2^e, 1/2 <= |m| < 1
    if (std::fabs(m) == 0.5 && exact.lo * exact.hi < 0)
        e = e - 1;
    return std::max(std::ldexp(1.0, e - 53), std::ldexp(1.0, -1074));
}

// The error of a double in ulps of the exact value; 0 for got = exact = 0.
double Ulps(double got, Exact exact) {
    if (exact.hi == 0)
        return got == 0 ? 0 : INFINITY;
    return std::fabs((got - exact.hi) - exact.lo) / UlpOf(exact);
}

// The error of a double-double, in ulps of a double of the exact value.
double Ulps(dd::DoubleDouble got, Exact exact) {
    return std::fabs((got.hi - exact.hi) + (got.lo - exact.lo)) / UlpOf(exact);
}

bool SameBits(dd::DoubleDouble a, dd::DoubleDouble b) { return a.hi == b.hi && a.lo == b.lo; }

// Whether the two-product with fma is compared with Dekker's. The core uses
// fma only where it is an instruction (the SIMD kernels); where the compiler
// has none, MinGW calls its library fma, which is not glibc's (it returns NaN
// for an infinite product less itself, where glibc and the instruction give
// -inf), and the elementary functions' two forms part on it.
bool FmaFormIsCompared() {
#if defined(__MINGW32__) && !defined(__FMA__)
    return false;
#else
    return true;
#endif
}

enum class Elementary { Exp, Expm1, Log, Log1p, Sqrt, LogGamma, LogGammaRatio };

struct ElementaryCase {
    Elementary function;
    double argument;
    double shift; // a of ln Gamma(z + a) - ln Gamma(z), z the argument
    Exact value;
};

// mpmath at mp.dps = 50, the command after each row, split into the double
// nearest the value and the double nearest the rest.
constexpr Elementary Exp = Elementary::Exp, Expm1 = Elementary::Expm1, Log = Elementary::Log,
                     Log1p = Elementary::Log1p, Sqrt = Elementary::Sqrt, LogGamma = Elementary::LogGamma,
                     LogGammaRatio = Elementary::LogGammaRatio;
constexpr ElementaryCase ElementaryCases[] = {
    {Exp, -0.5, 0.0, {0.6065306597126334, -6.593178415491414e-19}},                 // exp(-0.5)
    {Exp, 1.0, 0.0, {2.718281828459045, 1.4456468917292502e-16}},                   // exp(1)
    {Exp, 10.25, 0.0, {28282.541920334977, 1.6137346351068288e-12}},                // exp(10.25)
    {Exp, -650.3, 0.0, {3.787027146810362e-283, 1.6038373536702578e-299}},          // exp(-650.3)
    {Exp, 700.7, 0.0, {2.0424125462260529e+304, -1.0818321818180253e+288}},         // exp(700.7)
    {Expm1, 1e-10, 0.0, {1.00000000005e-10, 3.3900133221217734e-27}},               // expm1(1e-10)
    {Expm1, -0.3, 0.0, {-0.2591817793182821, -1.805530505953e-18}},                 // expm1(-0.3)
    {Expm1, 20.5, 0.0, {799902176.4755054, 5.468433516540899e-08}},                 // expm1(20.5)
    {Log, 2.0, 0.0, {0.6931471805599453, 2.3190468138462996e-17}},                  // log(2)
    {Log, 1e-300, 0.0, {-690.7755278982137, -2.3670096176709832e-14}},              // log(1e-300)
    {Log, 7.5e+200, 0.0, {462.5319216193514, -6.382757810524808e-15}},              // log(7.5e200)
    {Log, 1.0000000009313226, 0.0, {9.313225741817976e-10, 2.692645221273596e-28}}, // log(1 + 2**-30)
    {Log, 0.6, 0.0, {-0.5108256237659907, 1.5233815099851014e-18}},                 // log(0.6)
    {Log1p, 1e-20, 0.0, {1e-20, -5e-41}},                                           // log1p(1e-20)
    {Log1p, -0.5, 0.0, {-0.6931471805599453, -2.3190468138462996e-17}},             // log1p(-0.5)
    {Log1p, 3.0, 0.0, {1.3862943611198906, 4.638093627692599e-17}},                 // log1p(3)
    {Sqrt, 2.0, 0.0, {1.4142135623730951, -9.667293313452913e-17}},                 // sqrt(2)
    {Sqrt, 1e-300, 0.0, {1e-150, 6.234187685431415e-168}},                          // sqrt(1e-300)
    {LogGamma, 0.5, 0.0, {0.5723649429247001, 5.132975581353913e-18}},              // loggamma(0.5)
    {LogGamma, 1e-10, 0.0, {23.025850929882736, -1.0581740381767271e-15}},          // loggamma(1e-10)
    {LogGamma, 3.5, 0.0, {1.2009736023470743, -6.235058427319136e-17}},             // loggamma(3.5)
    {LogGamma, 20.0, 0.0, {39.339884187199495, -6.110776922796771e-16}},            // loggamma(20)
    {LogGamma, 101.25, 0.0, {364.89222670395094, -2.57462103550404e-14}},           // loggamma(101.25)
    {LogGamma, 1000000.5, 0.0, {12815511.476902766, -5.111023381553119e-10}},       // loggamma(1000000.5)
    {LogGammaRatio,
     1.0,
     0.5,
     {-0.12078223763524522, -4.1797047492946264e-18}}, // loggamma(1 + 0.5) - loggamma(1)
    {LogGammaRatio,
     1.0,
     100.0,
     {363.73937555556347, 2.035561294749625e-14}}, // loggamma(1 + 100.0) - loggamma(1)
    {LogGammaRatio,
     1.0,
     -0.999,
     {6.9071788853838525, 2.980731351513474e-16}}, // loggamma(1 + -0.999) - loggamma(1)
    {LogGammaRatio,
     101.0,
     0.5,
     {2.3063226397132617, 1.7320294211724119e-16}}, // loggamma(101 + 0.5) - loggamma(101)
    {LogGammaRatio,
     1000.0,
     -0.999,
     {-6.899848523953155, 2.8242290975387208e-16}}, // loggamma(1000 + -0.999) - loggamma(1000)
    {LogGammaRatio,
     4294967296.0,
     0.5,
     {11.09035488893002, 3.7104749021540803e-16}}, // loggamma(4294967296 + 0.5) - loggamma(4294967296)
    {LogGammaRatio,
     4294967296.0,
     100.5,
     {2229.1613338449083, -9.255000529674237e-14}}, // loggamma(4294967296 + 100.5) - loggamma(4294967296)
    {LogGammaRatio,
     12.0,
     37.25,
     {124.14265438284013, -7.46479841435761e-16}}, // loggamma(12 + 37.25) - loggamma(12)
};

template <bool Fma> dd::DoubleDouble Evaluate(const ElementaryCase& c) {
    const dd::DoubleDouble a = {c.argument, 0.0};
    switch (c.function) {
    case Elementary::Exp: {
        const dd::ScaledDoubleDouble value = dd::Exp<Fma>(a);
        return {std::ldexp(value.mantissa.hi, value.exponent), std::ldexp(value.mantissa.lo, value.exponent)};
    }
    case Elementary::Expm1:
        return dd::Expm1<Fma>(a);
    case Elementary::Log:
        return dd::Log<Fma>(a);
    case Elementary::Log1p:
        return dd::Log1p<Fma>(a);
    case Elementary::Sqrt:
        return dd::Sqrt<Fma>(a);
    case Elementary::LogGamma:
        return dd::LogGamma<Fma>(a);
    case Elementary::LogGammaRatio:
        return dd::LogGammaRatio<Fma>(c.argument, c.shift);
    }
    return {NAN, NAN};
}

// Each function within 1e-14 ulps of its value's double (about 2e-30 of it),
// with the same bits from both two-products.
bool ElementaryFunctionsAreDoubleDouble() {
    bool good = true;
    for (const ElementaryCase& c : ElementaryCases) {
        const dd::DoubleDouble value = Evaluate<false>(c);
        const bool close = Ulps(value, c.value) <= 1e-14;
        if (!close)
            std::printf("  %d(%.17g, %.17g): %.3g ulps\n", static_cast<int>(c.function), c.argument, c.shift,
                        Ulps(value, c.value));
        good = good && close && (!FmaFormIsCompared() || SameBits(value, Evaluate<true>(c)));
    }
    return good;
}

// e^a rounded once, also where it is subnormal, 0 or infinite: the doubles
// nearest mpmath's exp(a) (exact fractions, rounded by Python's float).
bool ExpRoundsOnceToEveryDouble() {
    const struct {
        double argument;
        double value;
    } cases[] = {{-740.5, 0x0.0000000000033p-1022}, {-745.0, 0x0.0000000000001p-1022}, {-745.2, 0.0},
                 {-708.5, 0x0.e6cf6d08897acp-1022}, {709.7, 0x1.d75ae7a50ee14p+1023},  {709.8, INFINITY}};
    bool good = true;
    for (const auto& c : cases)
        good = good && dd::ExpToDouble<false>({c.argument, 0.0}) == c.value &&
               (!FmaFormIsCompared() || dd::ExpToDouble<true>({c.argument, 0.0}) == c.value);
    return good;
}

// The branch-free logarithm of the SIMD batches, LogAwayFromOne, is Log bit for
// bit wherever it serves (normal arguments below 2^1022 outside [0.75, 1.5]),
// and its first guess LogGuess's: from 2^-1021 by steps of 2^1.37, each with a
// low part, and at the ends of the range.
bool BranchFreeLogIsLog() {
    bool good = true;
    const auto compare = [&good](dd::DoubleDouble a) {
        if (a.hi > 0.75 && a.hi < 1.5)
            return;
        good = good && dd::LogGuessOfNormal(a.hi) == dd::LogGuess(a.hi) &&
               SameBits(dd::LogAwayFromOne<false>(a), dd::Log<false>(a)) &&
               SameBits(dd::LogAwayFromOne<true>(a), dd::Log<true>(a));
    };
    for (double a = 0x1p-1021; a < 0x1p1022; a *= 2.5873) {
        compare({a, 0.0});
        compare({a, a * 0x1.3p-60});
        compare({a, -a * 0x1.7p-58});
    }
    for (const double a : {0x1p-1022, 0x1.fffffffffffffp-1022, 0.75, 1.5, 0x1.6a09e667f3bccp-1,
                           0x1.6a09e667f3bcdp-1, 0x1.fffffffffffffp1021})
        compare({a, 0.0});
    return good;
}

enum class Family { Laguerre, Hermite };

struct NodeCase {
    Family family;
    std::uint32_t n;
    double alpha;
    std::uint32_t k;
    Exact x, weight, scaledWeight, logWeight, logScaledWeight;
};

// mpmath at mp.dps = 50, x0 the node found here:
//   Laguerre: x = mp.findroot(lambda t: mp.laguerre(n, alpha, t), x0, verify=False),
//     w = mp.gamma(n + alpha + 1) * x / (mp.factorial(n) * (n + 1)**2 * mp.laguerre(n + 1, alpha, x)**2),
//     scaled w * mp.exp(x) * x**-alpha;
//   Hermite: x = mp.findroot(lambda t: mp.hermite(n, t), x0, verify=False) (0 for the middle node),
//     w = 2**(n - 1) * mp.factorial(n) * mp.sqrt(mp.pi) / (n**2 * mp.hermite(n - 1, x)**2),
//     scaled w * mp.exp(x**2);
// ln w and ln(scaled); each the k-th zero by the sign changes of the recurrence at x (1 -+ 1e-30).
// A weight below the normal doubles keeps only the double nearest it.
constexpr Family Laguerre = Family::Laguerre, Hermite = Family::Hermite;
constexpr NodeCase NodeCases[] = {
    {Laguerre,
     10,
     0.0,
     1,
     {0.13779347054049243, 1.0096724878910741e-18},
     {0.30844111576502015, -4.719079847734484e-18},
     {0.3540097386069963, 3.962803322021598e-18},
     {-1.1762243265779981, -1.0248214858943419e-16},
     {-1.0384308560375057, -7.371690048591419e-17}},
    {Laguerre,
     10,
     0.0,
     10,
     {29.92069701227389, 6.68643611050573e-16},
     {9.911827219609008e-13, 7.770479393217209e-30},
     {9.784695840374631, -6.64511833956376e-16},
     {-27.639877496183416, 9.730529232467239e-16},
     {2.2808195160904763, -1.346603051029536e-16}},
    {Laguerre,
     100,
     -0.75,
     1,
     {0.0027976037620854465, -3.00932784626346e-20},
     {1.4835309566843926, 3.0522296881848786e-17},
     {0.01809677761332969, 9.036915074658566e-19},
     {0.39442502786124733, -3.7529310992498e-20},
     {-4.012021388972732, -3.2314042178552457e-16}},
    {Laguerre,
     100,
     -0.75,
     50,
     {63.46708851641448, -8.973768872693639e-16},
     {3.313614711013054e-29, -1.6395474735376831e-46},
     {2.726589555498784, -1.6213147468823158e-16},
     {-65.57692804559173, -1.9672901075769728e-15},
     {1.0030515811672294, 3.332554109072462e-17}},
    {Laguerre,
     100,
     2.5,
     37,
     {36.07489298201677, 1.920286125710277e-16},
     {3.2970182281250825e-12, -2.6228977036501094e-29},
     {1.9599079612182289, 4.459648791244125e-17},
     {-26.438002623153878, -9.264998123620107e-16},
     {0.67289751357771, -4.072216970159917e-17}},
    {Laguerre,
     100,
     2.5,
     100,
     {379.8540857143763, -8.592521281594316e-16},
     {7.036470913371179e-158, -5.943591426928022e-175},
     {23.27267184554514, 1.2026176119252739e-15},
     {-361.85733793929177, -1.7082390779499843e-14},
     {3.147279790041624, -2.0134750147866952e-16}},
    {Laguerre,
     60,
     100.0,
     1,
     {28.436968334727236, 1.1475027759053558e-15},
     {4.604052299550608e+133, -1.4105017911741773e+117},
     {4.215307286362744, 1.6042908177197441e-16},
     {307.7707542185928, 1.291824931223464e-14},
     {1.4387224918481798, 8.759347900342165e-17}},
    {Laguerre,
     60,
     100.0,
     60,
     {390.14104858073557, -2.1507796103772835e-14},
     {1.1642638020759808e+91, -1.1209870228581594e+74},
     {23.98784693099481, 1.261306423125298e-15},
     {209.68733242017566, 8.028904966284637e-15},
     {3.1775473242201553, -1.4830008288217089e-16}},
    {Laguerre,
     1000,
     0.5,
     1000,
     {3944.2424101931515, -1.2889557571974354e-13},
     {0.0, 0.0},
     {50.95827952340656, -1.9895628515744163e-15},
     {-3936.17139685534, 1.5316330345844427e-13},
     {3.9310072493793538, 1.6126819709535637e-16}},
    {Hermite,
     10,
     0.0,
     6,
     {0.3429013272237046, 2.0390830844591936e-17},
     {0.6108626337353258, 1.0319199630746639e-17},
     {0.6870818539512734, -5.086336004276842e-17},
     {-0.4928831671239144, -2.183783777710929e-17},
     {-0.37530184691213625, -1.811858883613673e-17}},
    {Hermite,
     10,
     0.0,
     10,
     {3.4361591188377374, 2.1155500047918643e-16},
     {7.64043285523262e-06, -3.4880252979563353e-23},
     {1.0254516913657372, 1.6221654260055308e-17},
     {-11.782056299946701, 7.201717814950439e-16},
     {0.025133190025036937, -1.0093523092159184e-18}},
    {Hermite,
     11,
     0.0,
     6,
     {0.0, 0.0},
     {0.6547592869145917, 4.761632024196014e-17},
     {0.6547592869145917, 4.761632024196014e-17},
     {-0.42348761178564065, -1.988398539770712e-17},
     {-0.42348761178564065, -1.988398539770712e-17}},
    {Hermite,
     100,
     0.0,
     51,
     {0.11079587242243949, -6.858622168007187e-18},
     {0.21889262958743913, -5.2826060317207835e-18},
     {0.22159625592418328, -7.220348023695237e-18},
     {-1.5191739452465833, -7.052222584912562e-18},
     {-1.506898219900734, 5.91064261071975e-17}},
    {Hermite,
     101,
     0.0,
     51,
     {0.0, 0.0},
     {0.2204952403727204, -2.842025172273312e-18},
     {0.2204952403727204, -2.842025172273312e-18},
     {-1.5118791699394545, 5.0313469306031286e-17},
     {-1.5118791699394545, 5.0313469306031286e-17}},
    {Hermite,
     101,
     0.0,
     52,
     {0.22050404263430215, 4.750388686141928e-18},
     {0.2100559329700014, -3.711556540979048e-18},
     {0.22052164989845513, 3.927651601924708e-18},
     {-1.5603814362526631, -3.9263570599722e-17},
     {-1.511759403434593, -1.0139349147629414e-16}},
    {Hermite,
     370,
     0.0,
     370,
     {26.603003961431508, 4.359711507712501e-17},
     {2.359549719356745e-308, 0.0},
     {0.5390655689171728, -2.3533263838654954e-17},
     {-708.3377378382153, -5.228834404239352e-14},
     {-0.6179180662748224, 2.880931321546338e-17}},
    {Hermite,
     380,
     0.0,
     380,
     {26.97068049163027, 1.4468055988935292e-15},
     {6.5497724e-317, 0.0},
     {0.5366345418959855, -9.484860846510093e-18},
     {-728.0400441528902, 4.740053994626327e-14},
     {-0.6224379712845538, 4.757926000266308e-17}},
    {Hermite,
     1000,
     0.0,
     1000,
     {44.2091524979964, -1.5320803090184979e-15},
     {0.0, 0.0},
     {0.45579663727505915, 9.465227299189086e-19},
     {-1955.2348731309314, -8.38799808058949e-14},
     {-0.7857085398303719, -1.4782624466400959e-18}},
};

template <bool Fma> recurrence::RecurrenceNode NodeOf(const NodeCase& c) {
    if (c.family == Family::Hermite)
        return recurrence::HermiteRecurrenceRule<Fma>(c.n).Node(c.k);
    return recurrence::LaguerreRecurrenceRule<Fma>(c.n, c.alpha).Node(c.k);
}

// x, w, w / W(x) and ln w each within 0.55 ulps; x and ln(w / W(x)) before
// rounding within 1e-9 ulps and 1e-25 (the relative error of w / W(x)); the
// same bits from both two-products.
bool RecurrenceNodesMatchMpmath() {
    bool good = true;
    for (const NodeCase& c : NodeCases) {
        const recurrence::RecurrenceNode node = NodeOf<false>(c), other = NodeOf<true>(c);
        const double logScaledError = std::fabs((node.logScaledWeight.hi - c.logScaledWeight.hi) +
                                                (node.logScaledWeight.lo - c.logScaledWeight.lo));
        const double errors[] = {Ulps(node.x.hi, c.x), Ulps(node.weight, c.weight),
                                 Ulps(node.scaledWeight, c.scaledWeight), Ulps(node.logWeight, c.logWeight)};
        bool close = (Ulps(node.x, c.x) <= 1e-9 || c.x.hi == 0) && logScaledError <= 1e-25;
        for (const double error : errors)
            close = close && error <= 0.55;
        if (!close)
            std::printf("  %s n=%u alpha=%g k=%u: x %.3g, w %.3g, scaled %.3g, ln w %.3g ulps\n",
                        c.family == Family::Hermite ? "Hermite" : "Laguerre", c.n, c.alpha, c.k, errors[0],
                        errors[1], errors[2], errors[3]);
        good = good && close &&
               (!FmaFormIsCompared() ||
                (SameBits(node.x, other.x) && SameBits(node.logScaledWeight, other.logScaledWeight) &&
                 node.weight == other.weight && node.scaledWeight == other.scaledWeight &&
                 node.logWeight == other.logWeight));
    }
    return good;
}

// A whole rule from its nodes: x strictly increasing, the sums of w and of
// w x (Laguerre) or w x^2 (Hermite) the integrals Gamma(alpha + 1), Gamma(alpha + 2)
// and sqrt(pi), sqrt(pi)/2 to 1e-13; Hermite's nodes and weights mirror exactly.
template <class Rule> bool IsGaussRule(const Rule& rule, std::uint32_t n, bool hermite, double alpha) {
    std::vector<recurrence::RecurrenceNode> nodes;
    for (std::uint32_t k = 1; k <= n; ++k)
        nodes.push_back(rule.Node(k));
    double sum = 0, moment = 0;
    bool good = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        const recurrence::RecurrenceNode& node = nodes[i];
        sum += node.weight;
        moment += node.weight * (hermite ? node.x.hi * node.x.hi : node.x.hi);
        good = good && (i == 0 || node.x.hi > nodes[i - 1].x.hi) && node.weight >= 0 && node.scaledWeight > 0;
        if (hermite) {
            const recurrence::RecurrenceNode& image = nodes[n - 1 - i];
            good = good && node.x.hi == -image.x.hi && node.weight == image.weight &&
                   node.scaledWeight == image.scaledWeight && node.logWeight == image.logWeight;
        }
    }
    const double total = hermite ? std::sqrt(3.141592653589793) : std::tgamma(alpha + 1);
    const double first = hermite ? (n > 1 ? total / 2 : 0.0) : (alpha + 1) * total;
    return good && std::fabs(sum / total - 1) <= 1e-13 && std::fabs(moment - first) <= 1e-13 * total;
}

bool RecurrenceRulesAreGaussRules() {
    bool good = true;
    for (const double alpha : {-0.999, -0.5, 0.0, 2.5, 100.0})
        for (const std::uint32_t n : {1u, 2u, 3u, 10u, 41u, 200u})
            good = good && IsGaussRule(recurrence::LaguerreRecurrenceRule<false>(n, alpha), n, false, alpha);
    good = good && IsGaussRule(recurrence::LaguerreRecurrenceRule<false>(1000, 0.5), 1000, false, 0.5);
    for (const std::uint32_t n : {1u, 2u, 3u, 10u, 11u, 100u, 101u, 1000u, 1001u})
        good = good && IsGaussRule(recurrence::HermiteRecurrenceRule<false>(n), n, true, 0.0);
    return good;
}

// The Gauss-Hermite rules: a window of elements [begin, end) of each weight
// form, physicists' and probabilists', is GaussHermiteNode's, and the mirror
// image of the window at the other end of the rule; an odd order's middle
// node is +0.
bool HermiteWindowIsItsNodes(std::uint32_t n, std::uint64_t begin, std::uint64_t end) {
    bool good = true;
    const auto count = static_cast<std::size_t>(end - begin);
    for (const bool probabilists : {false, true}) {
        std::vector<double> x(count), plain(count), scaled(count), logs(count), bare(count);
        kavlor::gauss_hermite_slice(n, begin, end, x.data(), plain.data(), probabilists);
        kavlor::gauss_hermite_slice(n, begin, end, nullptr, scaled.data(), probabilists,
                                    kavlor::WeightForm::Scaled);
        kavlor::gauss_hermite_slice(n, begin, end, nullptr, logs.data(), probabilists,
                                    kavlor::WeightForm::Log);
        for (std::size_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::uint32_t>(begin + i + 1);
            const kavlor::WeightedNode node = kavlor::GaussHermiteNode(n, k, probabilists);
            const kavlor::WeightedNode image = kavlor::GaussHermiteNode(n, n + 1 - k, probabilists);
            good = good && node.x == x[i] && node.weight == plain[i] && node.scaled_weight == scaled[i] &&
                   node.log_weight == logs[i] && image.x == -node.x && image.weight == node.weight &&
                   image.scaled_weight == node.scaled_weight && image.log_weight == node.log_weight &&
                   node.scaled_weight > 0 && std::isfinite(node.log_weight) && node.weight >= 0 &&
                   (i == 0 || x[i] > x[i - 1]);
            if (2 * static_cast<std::uint64_t>(k) == std::uint64_t{n} + 1)
                good = good && node.x == 0.0 && !std::signbit(node.x);
        }
    }
    return good;
}

// Whole Hermite rules: the slice of every element, the weights' sum sqrt(pi)
// (sqrt(2 pi) for the probabilists') and the second moment half of it (the
// variance 1), where the weights do not underflow.
bool HermiteWholeRulesAreTheirSlices() {
    bool good = true;
    for (const std::uint32_t n : {1u, 2u, 49u, 50u, 51u, 300u, 1001u, 4000u}) {
        for (const bool probabilists : {false, true}) {
            for (const kavlor::WeightForm form :
                 {kavlor::WeightForm::Plain, kavlor::WeightForm::Scaled, kavlor::WeightForm::Log}) {
                const kavlor::Rule rule = kavlor::gauss_hermite(n, probabilists, form);
                std::vector<double> x(n), w(n);
                kavlor::gauss_hermite_slice(n, 0, n, x.data(), w.data(), probabilists, form);
                good = good && rule.first.size() == n && std::equal(x.begin(), x.end(), rule.first.begin()) &&
                       std::equal(w.begin(), w.end(), rule.second.begin());
            }
            const kavlor::Rule rule = kavlor::gauss_hermite(n, probabilists);
            double sum = 0.0, moment = 0.0;
            for (std::uint32_t i = 0; i < n; ++i) {
                sum += rule.second[i];
                moment += rule.second[i] * rule.first[i] * rule.first[i];
            }
            const double total = std::sqrt(3.141592653589793 * (probabilists ? 2.0 : 1.0));
            const double variance = probabilists ? 1.0 : 0.5;
            good = good && std::fabs(sum / total - 1) <= 1e-13 &&
                   (n == 1 || std::fabs(moment / (variance * total) - 1) <= 1e-13);
        }
    }
    return good;
}

// The Hermite nodes of orders 50 to 300 by the expansion against those of
// Newton's method on the recurrence (recurrence_nodes.hpp): the same within
// a few ulps, a check independent of the tables and the fit.
bool HermiteExpansionMatchesTheRecurrence() {
    bool good = true;
    for (const std::uint32_t n : {50u, 51u, 77u, 300u}) {
        const recurrence::HermiteRecurrenceRule<false> rule(n);
        for (std::uint32_t k = n / 2 + 1; k <= n; ++k) {
            const kavlor::WeightedNode node = kavlor::GaussHermiteNode(n, k);
            const recurrence::RecurrenceNode other = rule.Node(k);
            good = good && std::fabs(node.x - other.x.hi) <= 4e-16 * std::fabs(other.x.hi) + 1e-300 &&
                   std::fabs(node.scaled_weight / other.scaledWeight - 1) <= 4e-16 &&
                   std::fabs(node.log_weight - other.logWeight) <= 4e-16 * std::fabs(other.logWeight);
        }
    }
    return good;
}
} // namespace

// The run of elements with w > threshold, found from a few single nodes,
// against the whole rule: for each case of the table and each threshold (0,
// 1e-300, 1e-10, and the largest weight, above which none is), the run is the
// rule's own, looked at through at most 40 nodes whatever the order (a search
// over the rule would look at hundreds); with the largest weight, empty.
struct RangeCase {
    Family family;
    std::uint32_t n;
    double alpha;
    bool probabilists;
};
bool SignificantRangesAreTheRulesOwn() {
    const RangeCase cases[] = {
        {Hermite, 1, 0, false},        {Hermite, 2, 0, true},          {Hermite, 3, 0, false},
        {Hermite, 10, 0, false},       {Hermite, 101, 0, true},        {Hermite, 1000, 0, false},
        {Hermite, 1001, 0, true},      {Hermite, 20000, 0, false},     {Laguerre, 1, 0.5, false},
        {Laguerre, 2, -0.5, false},    {Laguerre, 10, 0, false},       {Laguerre, 300, -0.9, false},
        {Laguerre, 400, 0.0, false},   {Laguerre, 1000, -0.2, false},  {Laguerre, 1000, 2.5, false},
        {Laguerre, 3000, 20.0, false}, {Laguerre, 2000, 100.0, false},
    };
    bool good = true;
    for (const RangeCase& c : cases) {
        const kavlor::Rule rule = c.family == Hermite ? kavlor::gauss_hermite(c.n, c.probabilists)
                                                      : kavlor::gauss_laguerre(c.n, c.alpha);
        const double largest = *std::max_element(rule.second.begin(), rule.second.end());
        for (const double threshold : {0.0, 1e-300, 1e-10, largest}) {
            std::uint64_t begin = 0, end = 0;
            for (std::uint64_t i = c.n; i-- > 0;)
                if (rule.second[i] > threshold)
                    begin = i, end = end == 0 ? i + 1 : end;
            int looked = 0;
            const kavlor::ElementRange run =
                c.family == Hermite
                    ? kavlor::detail::HermiteSignificantRange(c.n, c.probabilists, threshold,
                                                              [&](std::uint64_t i) {
                                                                  ++looked;
                                                                  return kavlor::GaussHermiteNode(
                                                                      c.n, static_cast<std::uint32_t>(i + 1),
                                                                      c.probabilists);
                                                              })
                    : kavlor::detail::LaguerreSignificantRange(c.n, c.alpha, threshold, [&](std::uint64_t i) {
                          ++looked;
                          return kavlor::GaussLaguerreNode(c.n, static_cast<std::uint32_t>(i + 1), c.alpha);
                      });
            const kavlor::ElementRange publicRun =
                c.family == Hermite ? kavlor::gauss_hermite_range(c.n, c.probabilists, threshold)
                                    : kavlor::gauss_laguerre_range(c.n, c.alpha, threshold);
            const bool ok = run.begin == begin && run.end == end && publicRun.begin == begin &&
                            publicRun.end == end && looked <= 40 && (threshold != largest || end == 0);
            if (!ok)
                std::printf(
                    "  %s n=%u alpha=%g threshold=%g: [%llu, %llu) from %d nodes, the rule's [%llu, %llu)\n",
                    c.family == Hermite ? "Hermite" : "Laguerre", c.n, c.alpha, threshold,
                    static_cast<unsigned long long>(run.begin), static_cast<unsigned long long>(run.end),
                    looked, static_cast<unsigned long long>(begin), static_cast<unsigned long long>(end));
            good = good && ok;
        }
    }
    return good;
}

// At the largest order the run's ends are where single nodes put them: the
// weights at begin and end - 1 above the threshold, those at begin - 1 and end
// not, the run symmetric, from a few nodes.
bool LargestHermiteRangeEndsAtItsNodes() {
    constexpr std::uint32_t n = 4294967295u;
    bool good = true;
    for (const bool probabilists : {false, true})
        for (const double threshold : {0.0, 1e-300, 1e-10}) {
            int looked = 0;
            const kavlor::ElementRange run =
                kavlor::detail::HermiteSignificantRange(n, probabilists, threshold, [&](std::uint64_t i) {
                    ++looked;
                    return kavlor::GaussHermiteNode(n, static_cast<std::uint32_t>(i + 1), probabilists);
                });
            const auto weight = [&](std::uint64_t i) {
                return kavlor::GaussHermiteNode(n, static_cast<std::uint32_t>(i + 1), probabilists).weight;
            };
            good = good && run.begin > 0 && run.end < n && run.begin + run.end == n && looked <= 40 &&
                   weight(run.begin) > threshold && weight(run.end - 1) > threshold &&
                   !(weight(run.begin - 1) > threshold) && !(weight(run.end) > threshold);
        }
    return good;
}

// The runs through C: the C++ run, and the codes of bad arguments.
bool SignificantRangesThroughC() {
    std::uint64_t begin = 7, end = 7;
    const kavlor::ElementRange hermite = kavlor::gauss_hermite_range(1000, true, 1e-200);
    bool ok = kavlor_gauss_hermite_range(1000, 1, 1e-200, &begin, &end) == KAVLOR_OK &&
              begin == hermite.begin && end == hermite.end;
    const kavlor::ElementRange laguerre = kavlor::gauss_laguerre_range(10000, 50.0, 1e-10);
    ok = ok && kavlor_gauss_laguerre_range(10000, 50.0, 1e-10, &begin, &end) == KAVLOR_OK &&
         begin == laguerre.begin && end == laguerre.end && begin > 0;
    begin = end = 7;
    ok = ok && kavlor_gauss_hermite_range(0, 0, 0.0, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_hermite_range(5, 0, -1.0, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_hermite_range(5, 0, HUGE_VAL, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_hermite_range(5, 0, std::nan(""), &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_hermite_range(5, 0, 0.0, nullptr, &end) == KAVLOR_ENULL &&
         kavlor_gauss_hermite_range(5, 0, 0.0, &begin, &begin) == KAVLOR_EOVERLAP &&
         kavlor_gauss_laguerre_range(5, -1.0, 0.0, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_laguerre_range(5, std::nan(""), 0.0, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_laguerre_range(0, 0.0, 0.0, &begin, &end) == KAVLOR_EDOMAIN &&
         kavlor_gauss_laguerre_range(5, 0.0, 0.0, &begin, nullptr) == KAVLOR_ENULL && begin == 7 && end == 7;
    return ok;
}

// The C interface of the rules on infinite intervals: its codes, and slices
// that are their single nodes in every weight form.
bool InfiniteRulesThroughC() {
    double x[40], w[40];
    kavlor_weighted_node node;
    bool ok = kavlor_gauss_hermite_node(5, 0, 0, &node) == KAVLOR_EDOMAIN &&
              kavlor_gauss_hermite_node(5, 6, 0, &node) == KAVLOR_EDOMAIN &&
              kavlor_gauss_hermite_node(5, 1, 0, nullptr) == KAVLOR_ENULL &&
              kavlor_gauss_hermite_slice(5, 0, 5, 0, 3, x, w) == KAVLOR_EDOMAIN &&
              kavlor_gauss_hermite_slice(0, 0, 0, 0, 0, x, w) == KAVLOR_EDOMAIN &&
              kavlor_gauss_hermite_slice(5, 0, 5, 0, 0, x, x) == KAVLOR_EOVERLAP &&
              kavlor_gauss_laguerre_node(5, 1, -1.0, &node) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre_node(5, 1, std::nan(""), &node) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre_slice(5, 0, 5, HUGE_VAL, 0, x, w) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre_slice(5, 0, 6, 0.5, 0, x, w) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre(5, 0.5, -1, x, w) == KAVLOR_EDOMAIN &&
              // Above alpha = 200 orders up to 10^4 only, from the recurrence.
              kavlor_gauss_laguerre_largest_order(200.0) == 4294967295u &&
              kavlor_gauss_laguerre_largest_order(200.5) == 10000 &&
              kavlor_gauss_laguerre_largest_order(-1.0) == 0 &&
              kavlor_gauss_laguerre_node(10001, 1, 250.0, &node) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre_slice(10001, 0, 1, 250.0, 0, x, w) == KAVLOR_EDOMAIN &&
              kavlor_gauss_laguerre_node(10000, 10000, 250.0, &node) == KAVLOR_OK;
    for (int form : {KAVLOR_WEIGHTS_PLAIN, KAVLOR_WEIGHTS_SCALED, KAVLOR_WEIGHTS_LOG}) {
        ok = ok && kavlor_gauss_hermite_slice(40, 0, 40, 1, form, x, w) == KAVLOR_OK;
        for (uint32_t i = 0; ok && i < 40; ++i) {
            ok = kavlor_gauss_hermite_node(40, i + 1, 1, &node) == KAVLOR_OK && node.x == x[i] &&
                 (form == KAVLOR_WEIGHTS_PLAIN    ? node.w
                  : form == KAVLOR_WEIGHTS_SCALED ? node.w_scaled
                                                  : node.log_w) == w[i] &&
                 x[i] == -x[39 - i];
        }
        ok = ok && kavlor_gauss_laguerre(33, 2.5, form, x, w) == KAVLOR_OK;
        for (uint32_t i = 0; ok && i < 33; ++i) {
            ok = kavlor_gauss_laguerre_node(33, i + 1, 2.5, &node) == KAVLOR_OK && node.x == x[i] &&
                 (form == KAVLOR_WEIGHTS_PLAIN    ? node.w
                  : form == KAVLOR_WEIGHTS_SCALED ? node.w_scaled
                                                  : node.log_w) == w[i] &&
                 (i == 0 || x[i] > x[i - 1]);
        }
    }
    return ok;
}

int main() {
#if defined(__linux__)
    // Small rules run on the calling thread: before any large one, no OpenMP
    // thread exists to be started.
    const int threads = ThreadCount();
    kavlor::roots_legendre(100);
    kavlor::roots_legendre(1000);
    std::vector<double> x(1000), w(1000);
    kavlor::roots_legendre_slice(4294967295u, 0, 1000, x.data(), w.data(), nullptr);
    kavlor::roots_legendre_brute(40, x.data(), w.data());
    Check(threads > 0 && ThreadCount() == threads, "small rules start no threads");
    Check(WorkersCappedAtTheCpus(), "OMP_NUM_THREADS=100000 starts one thread fewer than the CPUs");
    Check(ForkedChildKeepsItsThreads(), "a child forked before any team keeps its threads");
#endif
    Check(EveryPollSeesTheStop(), "a worker's next poll sees the caller's stop");
    Check(NoRangeBeginsAfterAStop(), "no range begins after a stop");

    const std::uint32_t Largest = 4294967295u;
    Check(IsNaNPair(kavlor::GLPair(0, 0)), "GLPair(0, 0) is NaN");
    Check(IsNaNPair(kavlor::GLPair(0, 1)), "GLPair(0, 1) is NaN");
    Check(IsNaNPair(kavlor::GLPair(5, 0)), "GLPair(5, 0) is NaN");
    Check(IsNaNPair(kavlor::GLPair(5, 6)), "GLPair(5, 6) is NaN");
    Check(IsNaNPair(kavlor::GLPair(101, 102)), "GLPair(101, 102) is NaN");
    Check(IsNaNPair(kavlor::GLPair(Largest - 1, Largest)), "GLPair(2^32 - 2, 2^32 - 1) is NaN");

    // The faithful single pair: NaN outside the domain, the bits of the whole
    // rule inside it, an exact middle and exact mirrors.
    const auto isNaN = [](kavlor::FaithfulPair p) {
        return std::isnan(p.theta) && std::isnan(p.weight) && std::isnan(p.x);
    };
    Check(isNaN(kavlor::GLPairFaithful(0, 1)) && isNaN(kavlor::GLPairFaithful(5, 0)) &&
              isNaN(kavlor::GLPairFaithful(5, 6)) && isNaN(kavlor::GLPairFaithful(Largest - 1, Largest)),
          "GLPairFaithful outside the domain is NaN");
    for (const std::uint32_t n : {1u, 2u, 99u, 100u, 101u, 1001u, 123456u, Largest}) {
        const std::uint32_t count = std::min<std::uint32_t>(n, 1000);
        std::vector<double> fx(count), fw(count), ft(count);
        kavlor::gauss_legendre_slice(n, 0, count, fx.data(), fw.data(), ft.data());
        bool same = true;
        for (std::uint32_t i = 0; i < count; ++i) {
            const kavlor::FaithfulPair p = kavlor::GLPairFaithful(n, n - i);
            const kavlor::FaithfulPair q = kavlor::GLPairFaithful(n, i + 1);
            same = same && p.x == fx[i] && p.weight == fw[i] && p.theta == ft[i] && q.x == -p.x &&
                   q.weight == p.weight;
        }
        Check(same, "GLPairFaithful is the slice's element and mirrors exactly");
    }
    const kavlor::FaithfulPair centre = kavlor::GLPairFaithful(Largest, 2147483648u);
    Check(centre.x == 0.0 && centre.theta == 1.5707963267948966 && centre.weight > 0,
          "faithful middle of order 2^32 - 1");

    // Gauss-Lobatto and Gauss-Radau: NaN outside the domain, slices that are
    // their single nodes, exact ends, mirrors and middle, the C interface's codes.
    {
        using kavlor::RadauEnd;
        const auto isNaN = [](kavlor::FaithfulPair p) {
            return std::isnan(p.theta) && std::isnan(p.weight) && std::isnan(p.x);
        };
        Check(isNaN(kavlor::GaussLobattoNode(1, 1)) && isNaN(kavlor::GaussLobattoNode(5, 0)) &&
                  isNaN(kavlor::GaussLobattoNode(5, 6)) && isNaN(kavlor::GaussRadauNode(0, 1)) &&
                  isNaN(kavlor::GaussRadauNode(Largest - 1, Largest, RadauEnd::Plus)),
              "Lobatto and Radau nodes outside the domain are NaN");
        const auto lobattoSlice = [](std::uint32_t n, std::uint64_t b, std::uint64_t e, double* x, double* w,
                                     double* t) { kavlor::gauss_lobatto_slice(n, b, e, x, w, t); };
        for (const std::uint32_t n : {2u, 3u, 100u, 101u, 1000u, 1001u, 123457u, Largest - 1, Largest}) {
            Check(SliceIsItsNodes(n, lobattoSlice, kavlor::GaussLobattoNode),
                  "Lobatto slices are their nodes");
            const kavlor::FaithfulPair first = kavlor::GaussLobattoNode(n, 1),
                                       last = kavlor::GaussLobattoNode(n, n);
            Check(first.x == 1.0 && first.theta == 0.0 && last.x == -1.0 && last.theta == 3.141592653589793 &&
                      first.weight == last.weight,
                  "Lobatto ends are exact");
            const kavlor::FaithfulPair mirror = kavlor::GaussLobattoNode(n, n / 2 + 1);
            const kavlor::FaithfulPair image = kavlor::GaussLobattoNode(n, n + 1 - (n / 2 + 1));
            Check(mirror.x == -image.x && mirror.weight == image.weight, "Lobatto mirrors exactly");
            if (n % 2 == 1) {
                const kavlor::FaithfulPair middle = kavlor::GaussLobattoNode(n, n / 2 + 1);
                Check(middle.x == 0.0 && middle.theta == 1.5707963267948966, "Lobatto middle is exact");
            }
            for (const RadauEnd fixed : {RadauEnd::Minus, RadauEnd::Plus}) {
                const auto radauSlice = [fixed](std::uint32_t m, std::uint64_t b, std::uint64_t e, double* x,
                                                double* w, double* t) {
                    kavlor::gauss_radau_slice(m, fixed, b, e, x, w, t);
                };
                const auto radauNode = [fixed](std::uint32_t m, std::uint32_t k) {
                    return kavlor::GaussRadauNode(m, k, fixed);
                };
                Check(SliceIsItsNodes(n, radauSlice, radauNode), "Radau slices are their nodes");
            }
            bool mirrored = true;
            for (const std::uint32_t k : {1u, 2u, n / 2, n / 2 + 1, n - 1, n}) {
                const kavlor::FaithfulPair minus = kavlor::GaussRadauNode(n, k, RadauEnd::Minus);
                const kavlor::FaithfulPair plus = kavlor::GaussRadauNode(n, n + 1 - k, RadauEnd::Plus);
                mirrored = mirrored && k >= 1 && minus.x == -plus.x && minus.weight == plus.weight;
            }
            Check(mirrored, "the Radau rule with +1 fixed mirrors the one with -1 fixed");
            const kavlor::FaithfulPair end = kavlor::GaussRadauNode(n, n, RadauEnd::Minus);
            Check(end.x == -1.0 && end.theta == 3.141592653589793, "the Radau end is exact");
        }
        double x[4], w[4], theta = 0;
        Check(kavlor_gauss_lobatto(1, x, w) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau(0, 0, x, w) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau(3, 2, x, w) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau_slice(4, 1, 2, 5, x, w, nullptr) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_lobatto_slice(4, 0, 4, x, x + 1, nullptr) == KAVLOR_EOVERLAP &&
                  kavlor_gauss_lobatto_node(4, 1, &theta, nullptr, x) == KAVLOR_ENULL &&
                  kavlor_gauss_radau_node(4, 5, 0, &theta, w, x) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau_node(4, 1, 1, &theta, w, x) == KAVLOR_OK && x[0] == 1.0 && theta == 0.0,
              "the C interface's Lobatto and Radau codes");

        // The C interface's barycentric weights: the C++ bits, and its codes.
        for (const std::uint32_t n : {2u, 3u, 100u, 101u, 1001u, Largest}) {
            const std::uint64_t begin = n > 700 ? n / 2 - 350 : 0,
                                end = std::min<std::uint64_t>(n, begin + 700);
            const std::size_t count = static_cast<std::size_t>(end - begin);
            std::vector<double> want(count), got(count, 7.0);
            bool same = true;
            kavlor::gauss_legendre_barycentric(n, begin, end, want.data());
            same = same && kavlor_gauss_legendre_barycentric(n, begin, end, got.data()) == KAVLOR_OK &&
                   got == want;
            kavlor::gauss_lobatto_barycentric(n, begin, end, want.data());
            same = same && kavlor_gauss_lobatto_barycentric(n, begin, end, got.data()) == KAVLOR_OK &&
                   got == want;
            kavlor::gauss_radau_barycentric(n, RadauEnd::Minus, begin, end, want.data());
            same =
                same &&
                kavlor_gauss_radau_barycentric(n, KAVLOR_RADAU_MINUS, begin, end, got.data()) == KAVLOR_OK &&
                got == want;
            kavlor::gauss_radau_barycentric(n, RadauEnd::Plus, begin, end, want.data());
            same =
                same &&
                kavlor_gauss_radau_barycentric(n, KAVLOR_RADAU_PLUS, begin, end, got.data()) == KAVLOR_OK &&
                got == want;
            Check(same, "the C barycentric weights are the C++ ones");
        }
        double lambda[4] = {7.0, 7.0, 7.0, 7.0};
        Check(kavlor_gauss_lobatto_barycentric(1, 0, 1, lambda) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau_barycentric(0, KAVLOR_RADAU_MINUS, 0, 0, lambda) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_radau_barycentric(3, 2, 0, 3, lambda) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_legendre_barycentric(3, 2, 1, lambda) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_legendre_barycentric(3, 0, 4, lambda) == KAVLOR_EDOMAIN &&
                  kavlor_gauss_lobatto_barycentric(4, 0, 4, nullptr) == KAVLOR_ENULL &&
                  kavlor_gauss_legendre_barycentric(4, 2, 2, nullptr) == KAVLOR_OK && lambda[0] == 7.0 &&
                  kavlor_gauss_radau_barycentric(4, KAVLOR_RADAU_PLUS, 0, 4, lambda) == KAVLOR_OK &&
                  lambda[0] > 0,
              "the C interface's barycentric codes, nothing written on failure");
    }

    // The middle node of the largest order sits at pi/2 within an ulp; its
    // neighbours mirror each other.
    const kavlor::QuadPair middle = kavlor::GLPair(Largest, 2147483648u);
    Check(std::fabs(middle.theta - 1.5707963267948966) <= 2.3e-16, "middle of order 2^32 - 1");
    const kavlor::QuadPair first = kavlor::GLPair(Largest, 1);
    const kavlor::QuadPair last = kavlor::GLPair(Largest, Largest);
    Check(first.theta > 0 && first.weight > 0, "first node of order 2^32 - 1");
    Check(last.theta == 3.141592653589793 - first.theta && last.weight == first.weight,
          "last node of order 2^32 - 1 mirrors the first");

    for (std::uint32_t n : {0u, 1u, 7u, 100u, 101u, 1000u}) {
        const kavlor::LegendreRule rule = kavlor::roots_legendre(n);
        Check(rule.first.size() == n && rule.second.size() == n, "rule size is n");
        Check(rule.first.capacity() == n && rule.second.capacity() == n, "rule capacity is n");
    }

    // The Newton rule's middle node of an odd order is 0 exactly (the iteration
    // alone stops near 1e-32), with a positive sign.
    for (const std::int32_t n : {1, 3, 13, 15, 101, 1001, 1999}) {
        std::vector<double> bx(n), bw(n);
        kavlor::roots_legendre_brute(n, bx.data(), bw.data());
        Check(bx[n / 2] == 0.0 && !std::signbit(bx[n / 2]) && bw[n / 2] > 0, "Newton middle node is +0");
    }

    // The whole faithful rule is its slice; a slice without x writes the rest
    // with the same bits.
    for (const std::uint32_t n : {0u, 1u, 99u, 100u, 101u, 5001u, 100001u, 200001u}) {
        const kavlor::LegendreRule rule = kavlor::gauss_legendre(n);
        std::vector<double> sx(n), sw(n), st(n), tw(n), tt(n);
        kavlor::gauss_legendre_slice(n, 0, n, sx.data(), sw.data(), st.data());
        kavlor::gauss_legendre_slice(n, 0, n, nullptr, tw.data(), tt.data());
        Check(std::equal(sx.begin(), sx.end(), rule.first.begin()) &&
                  std::equal(sw.begin(), sw.end(), rule.second.begin()) && rule.first.size() == n,
              "gauss_legendre is the whole slice");
        Check(tw == sw && tt == st, "a faithful slice without x");
        kavlor::roots_legendre_slice(n, 0, n, sx.data(), sw.data(), st.data());
        kavlor::roots_legendre_slice(n, 0, n, nullptr, tw.data(), tt.data());
        Check(tw == sw && tt == st, "a classic slice without x");
    }

    // A bad range throws and writes nothing.
    using Slice = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);
    for (const Slice slice : {Slice(kavlor::roots_legendre_slice), Slice(kavlor::gauss_legendre_slice)}) {
        for (const auto& [begin, end] : {std::pair<std::uint64_t, std::uint64_t>{5, 4}, {0, 11}, {11, 11}}) {
            std::vector<double> sx(12, 7.0), sw(12, 7.0);
            bool thrown = false;
            try {
                slice(10, begin, end, sx.data(), sw.data(), nullptr);
            } catch (const std::out_of_range&) {
                thrown = true;
            }
            Check(thrown && sx == std::vector<double>(12, 7.0) && sw == sx, "a bad slice range throws");
        }
    }

    // The memory check on this platform: what no machine has is refused, saying
    // how much did not fit; 128 MiB fits. A rule of 2^20 nodes lives in buffers
    // mapped on their own.
    const std::uint64_t Huge = std::uint64_t(1) << 62;
    Check(RefusalOf(Huge).rfind("the rule needs " + std::to_string(Huge) + " bytes of memory, ", 0) == 0,
          "the memory check refuses 2^62 bytes and says so");
    Check(RefusalOf(std::uint64_t(128) << 20).empty(), "the memory check grants 128 MiB");
    const kavlor::LegendreRule mapped = kavlor::roots_legendre(1u << 20);
    double sum = 0;
    for (const double weight : mapped.second)
        sum += weight;
    Check(std::fabs(sum - 2) < 1e-12 && mapped.first.front() < -0.999999 && mapped.first.back() > 0.999999,
          "a rule in mapped buffers");

#if defined(__linux__)
    Check(ForkedChildComputesTheSameRules(), "a forked child computes the same rules");
    Check(OneThreadWhenLimitedToOne(OnOneCpu), "a process on one CPU starts no thread");
#if defined(_OPENMP)
    Check(OneThreadWhenLimitedToOne(OneOpenMPThread), "a process limited to one OpenMP thread starts none");
    Check(PoolGrowsWithTheLimit(), "the pool grows when omp_set_num_threads raises the limit");
#endif
    CheckAvailableMemory(Check);
#endif

    // Gauss-Hermite: NaN outside the domain, windows that are their nodes and
    // mirror exactly, whole rules, the errors.
    {
        const auto isNaN = [](kavlor::WeightedNode p) {
            return std::isnan(p.x) && std::isnan(p.weight) && std::isnan(p.scaled_weight) &&
                   std::isnan(p.log_weight);
        };
        Check(isNaN(kavlor::GaussHermiteNode(0, 1)) && isNaN(kavlor::GaussHermiteNode(5, 0)) &&
                  isNaN(kavlor::GaussHermiteNode(5, 6, true)) &&
                  isNaN(kavlor::GaussHermiteNode(Largest - 1, Largest)),
              "Hermite nodes outside the domain are NaN");
        for (const std::uint32_t n :
             {1u, 2u, 3u, 48u, 49u, 50u, 51u, 100u, 101u, 1001u, 123457u, Largest - 1, Largest}) {
            const std::uint64_t window = std::min<std::uint64_t>(n, 300);
            const std::uint64_t middle = n / 2 - std::min<std::uint64_t>(n / 2, 150);
            Check(HermiteWindowIsItsNodes(n, 0, window) &&
                      HermiteWindowIsItsNodes(n, middle, middle + window) &&
                      HermiteWindowIsItsNodes(n, n - window, n),
                  "Hermite slices are their nodes, mirror exactly and have x = 0 in the middle");
        }
        Check(HermiteWholeRulesAreTheirSlices(),
              "whole Hermite rules are their slices and integrate 1 and x^2");
        Check(HermiteExpansionMatchesTheRecurrence(), "Hermite nodes by the expansion are the recurrence's");
        std::vector<double> sx(12, 7.0), sw(12, 7.0);
        const auto throwsRange = [](auto&& call) {
            try {
                call();
            } catch (const std::out_of_range&) {
                return true;
            }
            return false;
        };
        Check(throwsRange([] { kavlor::gauss_hermite(0); }) &&
                  throwsRange([&] { kavlor::gauss_hermite_slice(10, 5, 4, sx.data(), sw.data()); }) &&
                  throwsRange([&] { kavlor::gauss_hermite_slice(10, 0, 11, sx.data(), sw.data(), true); }) &&
                  throwsRange([&] { kavlor::gauss_hermite_slice(0, 0, 0, sx.data(), sw.data()); }) &&
                  sx == std::vector<double>(12, 7.0) && sw == sx,
              "a bad Hermite order or range throws, writing nothing");
    }

    Check(ElementaryFunctionsAreDoubleDouble(),
          "double-double exp, log, sqrt and ln Gamma agree with mpmath");
    Check(ExpRoundsOnceToEveryDouble(), "e^a rounds once, to subnormals, 0 and infinity");
    Check(BranchFreeLogIsLog(), "the branch-free logarithm is Log, bit for bit");
    Check(RecurrenceNodesMatchMpmath(), "Laguerre and Hermite nodes by the recurrence agree with mpmath");
    Check(RecurrenceRulesAreGaussRules(), "Laguerre and Hermite rules by the recurrence are Gauss rules");
    Check(InfiniteRulesThroughC(),
          "Hermite and Laguerre through C: codes, slices that are their nodes, symmetry");
    Check(SignificantRangesAreTheRulesOwn(),
          "the runs of weights above a threshold are the whole rules' own, from at most 40 nodes");
    Check(LargestHermiteRangeEndsAtItsNodes(), "at n = 2^32 - 1 the Hermite run ends where its nodes say");
    Check(SignificantRangesThroughC(), "the runs through C: the C++ runs and the codes of bad arguments");

    std::printf("native: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
