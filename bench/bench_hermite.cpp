// The faithful Gauss-Hermite rule (src/core/gauss_hermite.hpp): nanoseconds
// per single node, GaussHermiteNode(n, k), at n = 100 (the expansion, every
// node), 10^4 (every node) and 10^6 (10^5 nodes spread over the rule), on
// one thread; and whole rules of 10^6 and 10^7 nodes, each weight form,
// against the faithful Gauss-Legendre rule of the same order, in alternating
// rounds of the same run.
//
//   bench_hermite [--runs R]      best of R rounds (default 5)
//
// Single nodes are timed in the thread's processor time; whole rules, which
// run on every thread of the pool, in wall time.
#include <kavlor/kavlor.hpp>

#include "bench_machine.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

int runs = 5;

using namespace bench;

volatile double sink = 0;

// Nanoseconds per GaussHermiteNode(n, k) over `count` nodes k spread evenly
// over 1..n, best of `runs`.
double NanosecondsPerNode(std::uint32_t n, std::uint32_t count) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const double start = ThreadSeconds();
        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::uint32_t>(1 + static_cast<std::uint64_t>(i) * n / count);
            sum += kavlor::GaussHermiteNode(n, k).scaled_weight;
        }
        sink = sum;
        best = std::min(best, ThreadSeconds() - start);
    }
    return best / count * 1e9;
}

template <class Rule> double Seconds(Rule rule) {
    const double start = WallSeconds();
    const kavlor::Rule result = rule();
    sink = result.second[result.second.size() / 2];
    return WallSeconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    for (int a = 1; a + 1 < argc; ++a)
        if (std::strcmp(argv[a], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[a + 1]));
    std::printf("CPU: %s (AVX-512: %s); load average %s; best of %d\n", CpuModel().c_str(),
                HasAvx512() ? "yes" : "no", LoadAverage().c_str(), runs);

    std::printf("\nGaussHermiteNode on one thread, processor time:\n%12s %10s %12s\n", "n", "nodes",
                "ns/node");
    for (const auto& [n, count] : {std::pair<std::uint32_t, std::uint32_t>{100, 100},
                                   {10000, 10000},
                                   {1000000, 100000},
                                   {4294967295u, 100000}})
        std::printf("%12u %10u %12.1f\n", n, count, NanosecondsPerNode(n, count));

    std::printf("\nWhole rules, wall time in ms (all threads of the pool):\n%10s %10s %10s %10s %10s %10s\n",
                "n", "legendre", "plain", "scaled", "log", "plain/leg");
    for (const std::uint32_t n : {1000000u, 10000000u}) {
        double legendre = std::numeric_limits<double>::infinity(), plain = legendre, scaled = legendre,
               logs = legendre;
        for (int r = 0; r < runs; ++r) {
            legendre = std::min(legendre, Seconds([n] { return kavlor::gauss_legendre(n); }));
            plain = std::min(plain, Seconds([n] { return kavlor::gauss_hermite(n); }));
            scaled = std::min(
                scaled, Seconds([n] { return kavlor::gauss_hermite(n, false, kavlor::WeightForm::Scaled); }));
            logs = std::min(
                logs, Seconds([n] { return kavlor::gauss_hermite(n, false, kavlor::WeightForm::Log); }));
        }
        std::printf("%10u %10.1f %10.1f %10.1f %10.1f %10.2f\n", n, legendre * 1e3, plain * 1e3, scaled * 1e3,
                    logs * 1e3, plain / legendre);
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
