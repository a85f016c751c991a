// Native timings, no Python. For n = 10^6, 10^7, 10^8, kavlor::roots_legendre
// beside two floors that no implementation of its design can beat:
//   compute floor: one sin and one cos per node, in the rule's OpenMP loop;
//   memory floor:  the four vectors of n doubles the rule holds at its peak, two
//                  working vectors zero-filled and copied into two result vectors.
// Then kavlor::GLPair in nanoseconds per call. Best of 3 runs throughout: at
// n = 10^8 the first touch of fresh pages alone can take seconds.
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <kavlor/kavlor.hpp>

namespace {

constexpr double Pi = 3.141592653589793;

// Results feed this sink, so the compiler must compute them.
volatile double sink = 0.0;

void Keep(double value) { sink = sink + value; }
void Keep(const kavlor::LegendreRule& rule) { Keep(rule.first.back() + rule.second.back()); }

// Best wall time in seconds of three calls of `run`. What `run` returns is kept
// and freed after the clock stops, as a caller would free a rule later.
template <class Run> double BestOfThree(Run run) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < 3; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        Keep(result);
        best = std::min(best, elapsed.count());
    }
    return best;
}

// theta_i = (i + 3/4) pi / (n + 1/2) is the leading term of the angle of node
// i + 1. The sine takes a different argument, as the core's sin(alpha) and
// cos(theta) do; with one argument the compiler would merge both into sincos.
double ComputeFloor(std::vector<double>& x, std::vector<double>& w) {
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

// The rule's memory traffic without its computation, through the library's own
// allocator: two working vectors zero-filled, then copied into the result pair.
kavlor::LegendreRule MemoryFloor(std::uint32_t n) {
    kavlor::Buffer x(n);
    kavlor::Buffer w(n);
    return kavlor::LegendreRule(x, w);
}

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

double NsPerPair(const Pairs& pairs) {
    const double seconds = BestOfThree([&pairs] {
        double sum = 0.0;
        for (const auto& [n, k] : pairs) {
            const kavlor::QuadPair pair = kavlor::GLPair(n, k);
            sum = sum + (pair.theta + pair.weight);
        }
        return sum;
    });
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

} // namespace

int main() {
    std::printf("OpenMP threads: %d\n\n", omp_get_max_threads());
    std::printf("%11s %10s %10s %16s %14s %13s %8s\n", "n", "compute s", "memory s", "roots_legendre s",
                "rule/compute", "rule/memory", "ns/node");
    for (const std::uint32_t n : {1000000u, 10000000u, 100000000u}) {
        double compute;
        {
            std::vector<double> x(n, 1.0);
            std::vector<double> w(n, 1.0);
            compute = BestOfThree([&] { return ComputeFloor(x, w); });
        }
        const double memory = BestOfThree([n] { return MemoryFloor(n); });
        const double rule = BestOfThree([n] { return kavlor::roots_legendre(n); });
        std::printf("%11u %10.4f %10.4f %16.4f %14.2f %13.2f %8.1f\n", n, compute, memory, rule,
                    rule / compute, rule / memory, rule * 1e9 / n);
    }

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
    return 0;
}
