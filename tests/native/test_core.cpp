// What Python cannot see of the core: NaN pairs outside the domain, the
// capacity of the rule's vectors, the largest orders, a forked child, and how
// the memory check reads cgroup limits (test_memory.cpp).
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

#include "memory.hpp"
#include "parallel.hpp"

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

} // namespace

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

    std::printf("native: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
