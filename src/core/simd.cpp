// The choice of the SIMD kernels' version, once, when first asked.
#include "simd.hpp"

namespace kavlor::detail {
namespace {

SimdVersion ChooseVersion() {
#if defined(KAVLOR_FORCED_SIMD)
    return static_cast<SimdVersion>(KAVLOR_FORCED_SIMD);
#elif defined(KAVLOR_SIMD_DISPATCH)
    // Each feature the version's flags enable (CMakeLists.txt), asked one by
    // one: every GCC and Clang knows these names.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512cd"))
        return SimdVersion::Avx512;
    if (avx2)
        return SimdVersion::Avx2;
    return SimdVersion::Baseline;
#else
    return SimdVersion::Baseline;
#endif
}

} // namespace

SimdVersion ChosenSimdVersion() {
    static const SimdVersion chosen = ChooseVersion();
    return chosen;
}

} // namespace kavlor::detail
