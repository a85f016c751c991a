// The choice of the SIMD kernels' version, once, when first asked.
#include "simd.hpp"

#if defined(KAVLOR_SIMD_DISPATCH)
#include <cpuid.h>
#endif

namespace kavlor::detail {
namespace {

#if defined(KAVLOR_SIMD_DISPATCH)
// The features that each version's flags enable (CMakeLists.txt), asked of the
// processor itself with cpuid, and of the operating system, which must save the
// wider registers on every context switch, with xgetbv. The compiler runtime's
// __builtin_cpu_supports would do the same, but zig's runtime reports no
// feature at all.
struct Features {
    bool avx2 = false;   // AVX2 and FMA
    bool avx512 = false; // AVX-512 F, CD, DQ, BW and VL as well
};

constexpr bool Bit(unsigned reg, int bit) { return (reg >> bit) & 1u; }

Features AskProcessor() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return {};
    const bool fma = Bit(ecx, 12), osxsave = Bit(ecx, 27), avx = Bit(ecx, 28);
    if (!fma || !osxsave || !avx)
        return {};
    // XCR0: the register states the operating system saves. SSE and AVX (bits
    // 1, 2); for AVX-512 also the opmask registers and both halves of the ZMM
    // registers (bits 5, 6, 7).
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 0x06u) != 0x06u || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return {};
    Features features;
    features.avx2 = Bit(ebx, 5);
    const bool avx512f = Bit(ebx, 16), avx512dq = Bit(ebx, 17), avx512cd = Bit(ebx, 28),
               avx512bw = Bit(ebx, 30), avx512vl = Bit(ebx, 31);
    features.avx512 =
        features.avx2 && (xcr0 & 0xE6u) == 0xE6u && avx512f && avx512dq && avx512cd && avx512bw && avx512vl;
    return features;
}
#endif

SimdVersion ChooseVersion() {
#if defined(KAVLOR_FORCED_SIMD)
    return static_cast<SimdVersion>(KAVLOR_FORCED_SIMD);
#elif defined(KAVLOR_SIMD_DISPATCH)
    const Features features = AskProcessor();
    if (features.avx512)
        return SimdVersion::Avx512;
    if (features.avx2)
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
