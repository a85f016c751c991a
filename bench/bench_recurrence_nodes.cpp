// The Gauss-Laguerre and Gauss-Hermite nodes by Newton's method on the
// three-term recurrence (src/core/recurrence_nodes.hpp): time per node of
// whole rules of n = 100 and 1000, node by node on one thread, and how it
// divides between the passes of the recurrence in double (the bracketed
// Newton's method and its check) and the one pass in double-double.
//
//   bench_recurrence_nodes [--runs R]      best of R rounds (default 5)
//
// Times are the thread's processor time (POSIX clock_gettime), not the wall
// time, which on a shared machine counts the waits for a processor too.
//
// The two-product is Dekker's (no fma: the library is built without -mfma);
// built with -mfma, the fused one is timed too.
#include "recurrence_nodes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

namespace {

namespace recurrence = kavlor::detail::recurrence;

int runs = 5;

// Processor time of this thread in seconds: on a shared machine the wall
// time also counts the time the thread waited for a processor.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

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

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();)
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

// The load average over the last minute, to say whether the machine was shared.
std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string value = "unknown";
    loadavg >> value;
    return value;
}

volatile double sink = 0;

// Nanoseconds per node of the whole rule, node by node.
template <class Rule> double NanosecondsPerNode(const Rule& rule, std::uint32_t n) {
    const double seconds = Best([&] {
        double sum = 0;
        for (std::uint32_t k = 1; k <= n; ++k)
            sum += rule.Node(k).scaledWeight;
        sink = sum;
    });
    return seconds / n * 1e9;
}

// Nanoseconds of one pass of n steps in double and in double-double.
double NanosecondsPerPass(std::uint32_t n, double alpha, bool doubleDouble) {
    const std::uint32_t passes = 100;
    const double seconds = Best([&] {
        double sum = 0;
        for (std::uint32_t i = 1; i <= passes; ++i) {
            const double x = 0.37 * i;
            sum += doubleDouble ? recurrence::LaguerreRecurrenceDD<false>(n, alpha, x).last.hi
                                : recurrence::LaguerreRecurrence(n, alpha, x).last;
        }
        sink = sum;
    });
    return seconds / passes * 1e9;
}

void Row(const char* family, double alpha, std::uint32_t n) {
    const bool hermite = family[0] == 'H';
    const double dekker = hermite
                              ? NanosecondsPerNode(recurrence::HermiteRecurrenceRule<false>(n), n)
                              : NanosecondsPerNode(recurrence::LaguerreRecurrenceRule<false>(n, alpha), n);
#if defined(__FMA__)
    const double fused = hermite ? NanosecondsPerNode(recurrence::HermiteRecurrenceRule<true>(n), n)
                                 : NanosecondsPerNode(recurrence::LaguerreRecurrenceRule<true>(n, alpha), n);
    std::printf("| %s | %g | %u | %.0f | %.0f |", family, alpha, n, dekker, fused);
#else
    std::printf("| %s | %g | %u | %.0f |", family, alpha, n, dekker);
#endif
    // Hermite runs the Laguerre recurrence of n / 2 steps.
    const std::uint32_t steps = hermite ? n / 2 : n;
    std::printf(" %.0f | %.0f |\n", NanosecondsPerPass(steps, hermite ? -0.5 : alpha, false),
                NanosecondsPerPass(steps, hermite ? -0.5 : alpha, true));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = std::stoi(argv[2]);
    std::printf("%s; one thread, best of %d rounds, processor time in ns; load average %s.\n",
                CpuModel().c_str(), runs, LoadAverage().c_str());
#if defined(__FMA__)
    std::printf(
        "| family | alpha | n | per node | per node, fma | pass in double | pass in double-double |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
#else
    std::printf("| family | alpha | n | per node | pass in double | pass in double-double |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
#endif
    for (const std::uint32_t n : {100u, 1000u}) {
        Row("Laguerre", 0.0, n);
        Row("Laguerre", 100.0, n);
        Row("Hermite", 0.0, n);
    }
    std::printf("Load average after: %s.\n", LoadAverage().c_str());
}
