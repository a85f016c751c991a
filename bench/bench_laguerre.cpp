// The faithful generalised Gauss-Laguerre rule (src/core/gauss_laguerre.hpp):
// nanoseconds per single node, GaussLaguerreNode(n, k, alpha), at n = 10^4
// (every node), 10^6 and 2^32 - 1 (10^5 nodes spread over the rule), on one
// thread; and whole rules of 10^4, 10^6 and 10^7 nodes (the plain weights)
// against the faithful Gauss-Legendre rule of the same order, in alternating
// rounds of the same run; alpha = 0 and 2.5.
//
//   bench_laguerre [--runs R] [--alpha A]   best of R rounds (default 5); only alpha = A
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
#include <vector>

namespace {

int runs = 5;

using namespace bench;

volatile double sink = 0;

// Nanoseconds per GaussLaguerreNode(n, k, alpha) over `count` nodes k spread
// evenly over 1..n, best of `runs`.
double NanosecondsPerNode(std::uint32_t n, std::uint32_t count, double alpha) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const double start = ThreadSeconds();
        double sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::uint32_t>(1 + static_cast<std::uint64_t>(i) * n / count);
            sum += kavlor::GaussLaguerreNode(n, k, alpha).scaled_weight;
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
    std::vector<double> alphas = {0.0, 2.5};
    for (int a = 1; a + 1 < argc; ++a) {
        if (std::strcmp(argv[a], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[a + 1]));
        if (std::strcmp(argv[a], "--alpha") == 0)
            alphas = {std::atof(argv[a + 1])};
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("CPU: %s (AVX-512: %s); load average %s; best of %d\n", CpuModel().c_str(),
                HasAvx512() ? "yes" : "no", LoadAverage().c_str(), runs);

    std::printf("\nGaussLaguerreNode on one thread, processor time:\n%12s %6s %10s %12s\n", "n", "alpha",
                "nodes", "ns/node");
    for (const double alpha : alphas)
        for (const auto& [n, count] : {std::pair<std::uint32_t, std::uint32_t>{10000, 10000},
                                       {1000000, 100000},
                                       {4294967295u, 100000}})
            std::printf("%12u %6.1f %10u %12.1f\n", n, alpha, count, NanosecondsPerNode(n, count, alpha));

    std::printf("\nWhole rules, wall time in ms (all threads of the pool):\n%10s %6s %10s %10s %10s\n", "n",
                "alpha", "legendre", "laguerre", "lag/leg");
    for (const double alpha : alphas)
        for (const std::uint32_t n : {10000u, 1000000u, 10000000u}) {
            double legendre = std::numeric_limits<double>::infinity(), laguerre = legendre;
            for (int r = 0; r < runs; ++r) {
                legendre = std::min(legendre, Seconds([n] { return kavlor::gauss_legendre(n); }));
                laguerre =
                    std::min(laguerre, Seconds([n, alpha] { return kavlor::gauss_laguerre(n, alpha); }));
            }
            std::printf("%10u %6.1f %10.2f %10.2f %10.2f\n", n, alpha, legendre * 1e3, laguerre * 1e3,
                        laguerre / legendre);
        }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
