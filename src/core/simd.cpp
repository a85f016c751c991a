// The choice of the SIMD kernels' version, once, when first asked.
#include "simd.hpp"

namespace kavlor::detail {
namespace {

const Kernels& ChooseKernels() {
#if defined(KAVLOR_FORCED_SIMD)
    const Kernels* forced[] = {&KernelsBaseline, &KernelsAvx2, &KernelsAvx512};
    return *forced[KAVLOR_FORCED_SIMD];
#elif defined(KAVLOR_SIMD_DISPATCH)
    // Each feature the version's flags enable (CMakeLists.txt), asked one by
    // one: every GCC and Clang knows these names.
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512cd"))
        return KernelsAvx512;
    if (avx2)
        return KernelsAvx2;
    return KernelsBaseline;
#else
    return KernelsBaseline;
#endif
}

} // namespace

const Kernels& ChosenKernels() {
    static const Kernels& chosen = ChooseKernels();
    return chosen;
}

} // namespace kavlor::detail
