// The zeros j_{alpha,k} of J_alpha and S_J in double-double
// (src/core/bessel_zeros.hpp): microseconds per zero, on one thread, over
// k = 1..K, K = floor(0.7 max(alpha, 0)) + 10 (the zeros the generalised
// Gauss-Laguerre expansion asks for), at a few alphas, and at the first and
// the K-th zero alone.
//
//   bench_bessel_zeros [--runs R]      best of R rounds (default 5)
//
// Times are the thread's processor time (POSIX clock_gettime), not the wall
// time, which on a shared machine counts the waits for a processor too.
#include "bessel_zeros.hpp"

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

// Best processor time in seconds of `runs` calls of `run`.
template <class Run> double Best(Run run) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const double start = ThreadSeconds();
        run();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

volatile double sink = 0;

// Microseconds per zero over k = first..last.
double MicrosecondsPerZero(double alpha, std::uint32_t first, std::uint32_t last) {
    const double seconds = Best([&] {
        double sum = 0;
        for (std::uint32_t k = first; k <= last; ++k)
            sum += kavlor::detail::BesselZeroOf(alpha, k).besselSpeed.hi;
        sink = sum;
    });
    return seconds / (last - first + 1) * 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::stoi(argv[2]);
    std::printf("%s (AVX-512: %s); one thread, best of %d rounds, processor time in us; load average %s.\n",
                CpuModel().c_str(), HasAvx512() ? "yes" : "no", runs, LoadAverage().c_str());
    std::printf("| alpha | K | per zero, k = 1..K | k = 1 | k = K |\n|---:|---:|---:|---:|---:|\n");
    for (const double alpha : {0.3, 2.5, 50.0, 100.0, 1000.0}) {
        const auto K = static_cast<std::uint32_t>(0.7 * std::max(alpha, 0.0)) + 10;
        std::printf("| %g | %u | %.1f | %.1f | %.1f |\n", alpha, K, MicrosecondsPerZero(alpha, 1, K),
                    MicrosecondsPerZero(alpha, 1, 1), MicrosecondsPerZero(alpha, K, K));
    }
    std::printf("Load average after: %s.\n", LoadAverage().c_str());
}
