// What the native benchmarks print of the machine and how they take time:
// processor and wall clocks, the processor's model, whether it has AVX-512
// and the load average, read from /proc on Linux.
#pragma once

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace bench {

// Processor time of the calling thread, in seconds.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();)
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown";
}

inline bool HasAvx512() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();)
        if (line.rfind("flags", 0) == 0)
            return line.find(" avx512f") != std::string::npos;
    return false;
}

inline std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string value = "unknown";
    loadavg >> value;
    return value;
}

} // namespace bench
