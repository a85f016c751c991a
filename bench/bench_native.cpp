// Native timings, no Python: kavlor::roots_legendre against the fair floor of
// the classic evaluation, with the breakdown of where its time goes, then kavlor::GLPair
// per call and, with --small, the calling thread against a team for small rules.
//
//   bench_native [--runs R] [n ...]     default: best of 5 rounds, n = 10^6 10^7 10^8
//   bench_native --small                where a parallel region starts to pay
//
// The fair floor is one OpenMP loop of one sin and one cos per node, of two
// different arguments as the rule has them (sin(alpha), cos(theta)), into
// vectors already allocated and touched: no implementation of the classic rule can
// do less. The breakdown:
//   libm           sin and cos on the rule's own arguments, in the same loop;
//   fill warm      roots_legendre_slice of the whole rule into touched vectors;
//   fill fresh     the same into two freshly allocated vectors;
//   copy           two warm vectors into two fresh ones, each thread its share;
//   touch 4 fresh  the first touch of the four fresh vectors the rule holds at
//                  its peak, and nothing else;
//   roots_legendre the whole rule: fill fresh and copy, interleaved;
//   faithful warm  gauss_legendre_slice of the whole rule into touched vectors;
//   faithful fresh the same into two freshly allocated vectors, as the whole
//                  faithful rule is made.
// Every figure is the best of R rounds, each round timing every column once:
// the machine may be shared, and the first touch of fresh pages varies widely
// on a virtual machine.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <kavlor/kavlor.hpp>

#include "memory.hpp"

namespace {

constexpr double Pi = 3.141592653589793;

int runs = 5;

// Results feed this sink, so the compiler must compute them.
volatile double sink = 0.0;

void Keep(double value) { sink = sink + value; }
void Keep(const kavlor::LegendreRule& rule) {
    if (!rule.first.empty())
        Keep(rule.first.back() + rule.second.back());
}

// Fresh zero-filled memory from the library's allocator, freed with it.
struct Fresh {
    std::size_t count;
    double* data;
    explicit Fresh(std::size_t n)
        : count(n), data(static_cast<double*>(kavlor::AllocateBuffer(n * sizeof(double)))) {}
    Fresh(Fresh&& other) noexcept : count(other.count), data(std::exchange(other.data, nullptr)) {}
    ~Fresh() {
        if (data != nullptr)
            kavlor::FreeBuffer(data, count * sizeof(double));
    }
};
void Keep(const std::pair<Fresh, Fresh>& vectors) { Keep(vectors.first.data[0] + vectors.second.data[0]); }

// Seconds of one call of `run`. What `run` returns is kept and freed after the
// clock stops, as a caller would free a rule later.
template <class Run> double Once(Run run) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Keep(result);
    return elapsed.count();
}

// Best wall time in seconds of `times` calls of `run`.
template <class Run> double Best(Run run, int times = runs) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < times; ++r)
        best = std::min(best, Once(run));
    return best;
}

// The processor as /proc/cpuinfo names it, with its family, model and
// stepping (a virtual machine's name can be generic) and its widest SIMD.
std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string name = "unknown", family, model, stepping, simd = "SSE2";
    auto value = [](const std::string& line) { return line.substr(line.find(':') + 2); };
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        if (line.rfind("model name", 0) == 0)
            name = value(line);
        else if (line.rfind("cpu family", 0) == 0)
            family = value(line);
        else if (line.rfind("model", 0) == 0)
            model = value(line);
        else if (line.rfind("stepping", 0) == 0)
            stepping = value(line);
        else if (line.rfind("flags", 0) == 0)
            simd = line.find(" avx512f") != std::string::npos ? "AVX-512"
                   : line.find(" avx2") != std::string::npos  ? "AVX2"
                                                              : "SSE2";
    }
    return name + " (family " + family + ", model " + model + ", stepping " + stepping + ", " + simd + ")";
}

// theta_i = (i + 3/4) pi / (n + 1/2) is the leading term of the angle of node
// i + 1; the sine takes theta_i + v, a different argument, so that the
// compiler cannot merge the pair into one sincos.
double FairFloor(std::vector<double>& x, std::vector<double>& w) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    const double v = 1.0 / (static_cast<double>(count) + 0.5);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i) {
        const double theta = ((static_cast<double>(i) + 0.75) * Pi) * v;
        x[i] = std::cos(theta);
        w[i] = std::sin(theta + v);
    }
    return x[count / 3] + w[count / 2];
}

// libm's part of the fill: the rule takes sin once per node of the half
// nearest x = +-1 at about its angle (alpha), and cos of every node's angle.
double LibmCalls(const std::vector<double>& theta, std::vector<double>& x, std::vector<double>& w) {
    const std::int64_t count = static_cast<std::int64_t>(theta.size());
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i) {
        const double angle = theta[i];
        x[i] = std::cos(angle);
        w[i] = std::sin(angle < Pi / 2 ? angle : Pi - angle);
    }
    return x[count / 3] + w[count / 2];
}

// Either evaluation's slice function: roots_legendre_slice (classic) or
// gauss_legendre_slice (faithful).
using Slice = void (*)(std::uint32_t, std::uint64_t, std::uint64_t, double*, double*, double*);

// The whole rule by `slice` into vectors already touched.
double FillWarm(Slice slice, std::uint32_t n, std::vector<double>& x, std::vector<double>& w) {
    slice(n, 0, n, x.data(), w.data(), nullptr);
    return x[n / 3] + w[n / 2];
}

// The whole rule by `slice` into two freshly allocated vectors.
std::pair<Fresh, Fresh> FillFresh(Slice slice, std::uint32_t n) {
    std::pair<Fresh, Fresh> vectors{Fresh(n), Fresh(n)};
    slice(n, 0, n, vectors.first.data, vectors.second.data, nullptr);
    return vectors;
}

// The rule's fresh memory alone: four vectors of n doubles, as the rule holds
// at its peak, each page first touched by the thread whose share it holds.
double TouchFresh(std::size_t n) {
    Fresh vectors[4] = {Fresh(n), Fresh(n), Fresh(n), Fresh(n)};
    const std::int64_t count = static_cast<std::int64_t>(n);
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < count; ++i)
        for (Fresh& vector : vectors)
            vector.data[i] = 1.0;
    return vectors[0].data[count / 2] + vectors[3].data[count / 3];
}

std::pair<Fresh, Fresh> CopyFresh(const std::vector<double>& x, const std::vector<double>& w) {
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    std::pair<Fresh, Fresh> vectors{Fresh(count), Fresh(count)};
#pragma omp parallel
    {
        const std::int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const std::int64_t first = count * thread / threads, last = count * (thread + 1) / threads;
        std::copy(x.data() + first, x.data() + last, vectors.first.data + first);
        std::copy(w.data() + first, w.data() + last, vectors.second.data + first);
    }
    return vectors;
}

void WholeRules(const std::vector<std::uint32_t>& orders) {
    enum { Floor, Libm, Warm, Fresh, Copy, Touch, Rule, FaithfulW, FaithfulF, Columns };
    const char* names[Columns] = {"floor",         "libm",           "fill warm",     "fill fresh",    "copy",
                                  "touch 4 fresh", "roots_legendre", "faithful warm", "faithful fresh"};
    std::printf("Seconds, best of %d rounds of every column; ratios to the fair floor in parentheses\n%11s",
                runs, "n");
    for (const char* name : names)
        std::printf(" %15s", name);
    for (const std::uint32_t n : orders) {
        std::vector<double> x(n, 1.0), w(n, 1.0), theta(n);
        kavlor::roots_legendre_slice(n, 0, n, x.data(), w.data(), theta.data());
        // Rounds rather than each column's runs in a row, so that a busy spell
        // of a shared machine falls on every column alike.
        double best[Columns];
        std::fill(best, best + Columns, std::numeric_limits<double>::infinity());
        for (int r = 0; r < runs; ++r) {
            const double times[Columns] = {
                Once([&] { return FairFloor(x, w); }),
                Once([&] { return LibmCalls(theta, x, w); }),
                Once([&] { return FillWarm(kavlor::roots_legendre_slice, n, x, w); }),
                Once([n] { return FillFresh(kavlor::roots_legendre_slice, n); }),
                Once([&] { return CopyFresh(x, w); }),
                Once([n] { return TouchFresh(n); }),
                Once([n] { return kavlor::roots_legendre(n); }),
                Once([&] { return FillWarm(kavlor::gauss_legendre_slice, n, x, w); }),
                Once([n] { return FillFresh(kavlor::gauss_legendre_slice, n); })};
            for (int c = 0; c < Columns; ++c)
                best[c] = std::min(best[c], times[c]);
        }
        std::printf("\n%11u %15.4f", n, best[Floor]);
        for (int c = Floor + 1; c < Columns; ++c)
            std::printf("  %7.4f (%4.2f)", best[c], best[c] / best[Floor]);
        std::printf("\n%11s libm is %.0f %% of the warm fill; the rule takes %.1f ns a node\n", "",
                    100 * best[Libm] / best[Warm], best[Rule] * 1e9 / n);
    }
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

double NsPerPair(const Pairs& pairs) {
    const double seconds = Best(
        [&pairs] {
            double sum = 0.0;
            for (const auto& [n, k] : pairs) {
                const kavlor::QuadPair pair = kavlor::GLPair(n, k);
                sum = sum + (pair.theta + pair.weight);
            }
            return sum;
        },
        3);
    return seconds * 1e9 / static_cast<double>(pairs.size());
}

// `count` pairs with n log-uniform in [lowest, highest] and k uniform in [1, n].
Pairs RandomPairs(std::size_t count, double lowest, double highest) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> logn(std::log(lowest), std::log(highest + 1.0));
    Pairs pairs(count);
    for (auto& [n, k] : pairs) {
        n = static_cast<std::uint32_t>(std::min(std::exp(logn(random)), highest));
        k = std::uniform_int_distribution<std::uint32_t>(1, n)(random);
    }
    return pairs;
}

void SinglePairs() {
    const std::size_t count = 1000000;
    Pairs ordered(count);
    for (std::uint32_t k = 1; k <= count; ++k)
        ordered[k - 1] = {1000000u, k};
    std::printf("\nGLPair, ns per call over %zu calls on one thread:\n", count);
    std::printf("  n <= 100 log-uniform, k uniform in 1..n:     %6.1f\n",
                NsPerPair(RandomPairs(count, 1.0, 100.0)));
    std::printf("  n > 100 log-uniform to 2^32-1, k in 1..n:   %6.1f\n",
                NsPerPair(RandomPairs(count, 101.0, 4294967295.0)));
    std::printf("  n = 10^6, k = 1..10^6 in order:              %6.1f\n", NsPerPair(ordered));
}

// Median microseconds of `run` over 201 samples. Back to back, each sample
// groups enough calls to last 0.2 ms. After a pause, each sample is one call
// made 2 ms after the last: by then an idle OpenMP team has stopped spinning
// and gone to sleep, as it has between the occasional calls of a program.
template <class Run> double MedianMicroseconds(Run run, bool pause) {
    int calls = 1;
    while (!pause) {
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; ++c)
            run();
        if (std::chrono::steady_clock::now() - start > std::chrono::microseconds(200))
            break;
        calls *= 2;
    }
    std::vector<double> samples(201);
    for (double& sample : samples) {
        if (pause)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; ++c)
            run();
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        sample = elapsed.count() / calls;
    }
    std::nth_element(samples.begin(), samples.begin() + 100, samples.end());
    return samples[100];
}

// One row: `whole()` on the calling thread alone (a team of one), and
// `share(thread, threads)` in a team, each member computing its static share
// as the library's own region would.
template <class Whole, class Share>
void CompareRow(long long size, long long work, Whole whole, Share share) {
    const int threads = omp_get_max_threads();
    const auto alone = [&whole] {
        omp_set_num_threads(1);
        whole();
    };
    const auto team = [&share, threads] {
        omp_set_num_threads(threads);
#pragma omp parallel
        share(omp_get_thread_num(), omp_get_num_threads());
    };
    std::printf("%9lld %10lld %10.2f %10.2f %10.2f %10.2f\n", size, work, MedianMicroseconds(alone, false),
                MedianMicroseconds(team, false), MedianMicroseconds(alone, true),
                MedianMicroseconds(team, true));
    omp_set_num_threads(threads);
}

// Where a parallel region starts to pay, whatever the library's thresholds.
void SmallRules() {
    std::printf("Small rules, median microseconds a call: the calling thread alone and a team of %d,\n"
                "back to back and after a pause of 2 ms (work: elements, or Newton roots times n)\n",
                omp_get_max_threads());
    std::printf("%9s %10s %10s %10s %10s %10s\n", "n", "work", "alone", "team", "alone", "team");
    std::printf("%9s %10s %21s %21s\n", "", "", "back to back", "after a pause");
    for (const std::uint32_t n : {101u, 200u, 500u, 1000u, 2000u, 4000u, 8000u, 16000u}) {
        std::vector<double> x(n), w(n);
        CompareRow(
            n, n, [&] { kavlor::roots_legendre_slice(n, 0, n, x.data(), w.data(), nullptr); },
            [&](std::uint64_t thread, std::uint64_t threads) {
                const std::uint64_t first = n * thread / threads, last = n * (thread + 1) / threads;
                kavlor::roots_legendre_slice(n, first, last, x.data() + first, w.data() + first, nullptr);
            });
    }
    std::printf("The Newton rule\n");
    for (const std::int32_t n : {10, 20, 40, 60, 80, 120, 160, 240, 320}) {
        std::vector<double> x(n), w(n);
        const std::int64_t roots = (n + 1) / 2;
        CompareRow(
            n, roots * n, [&] { kavlor::roots_legendre_brute(n, x.data(), w.data()); },
            [&](std::int64_t thread, std::int64_t threads) {
                kavlor::roots_legendre_brute_range(n, roots * thread / threads,
                                                   roots * (thread + 1) / threads, x.data(), w.data());
            });
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> orders;
    bool small = false;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--small") == 0)
            small = true;
        else if (std::strcmp(argv[a], "--runs") == 0 && a + 1 < argc)
            runs = std::atoi(argv[++a]);
        else
            orders.push_back(static_cast<std::uint32_t>(std::strtoul(argv[a], nullptr, 10)));
    }
    std::printf("CPU: %s; OpenMP threads: %d\n\n", CpuModel().c_str(), omp_get_max_threads());
    if (small) {
        SmallRules();
        return 0;
    }
    if (orders.empty())
        orders = {1000000u, 10000000u, 100000000u};
    WholeRules(orders);
    SinglePairs();
    return 0;
}
