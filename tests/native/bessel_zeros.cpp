// Prints zeros of J_alpha for tests/native/test_bessel_zeros.py: for each line
// "alpha k" read from standard input (alpha in any form strtod reads exactly,
// such as Python's repr), one line of four 16-digit hexadecimal bit patterns,
// j.hi, j.lo, S_J.hi and S_J.lo of BesselZeroOf(alpha, k).
#include "bessel_zeros.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

int main() {
    double alpha = 0.0;
    std::uint32_t k = 0;
    while (std::scanf("%lf %" SCNu32, &alpha, &k) == 2) {
        const kavlor::detail::BesselZero zero = kavlor::detail::BesselZeroOf(alpha, k);
        for (const double value : {zero.j.hi, zero.j.lo, zero.besselSpeed.hi, zero.besselSpeed.lo})
            std::printf(" %016" PRIx64, Bits(value));
        std::printf("\n");
    }
    return 0;
}
