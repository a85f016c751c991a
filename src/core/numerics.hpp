// What every evaluation of the core shares: the constants pi and pi/2, Horner's
// scheme, and the macro that inlines the kernels. Internal to the core.
//
// The functions here have internal linkage: the SIMD kernels are compiled once
// per instruction set (simd_kernels.cpp), and an inline function with external
// linkage compiled with AVX-512 could be the one the linker keeps for every
// caller, which would then fail on a processor without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The kernels are inlined into the loops of each instruction-set version, so
// that the loops vectorise and each version gets its own instructions.
#if defined(_MSC_VER) && !defined(__clang__)
#define KAVLOR_INLINE inline __forceinline
#else
#define KAVLOR_INLINE inline __attribute__((always_inline))
#endif

namespace kavlor::detail {

// The doubles nearest pi and pi/2. Mirroring a node's angle is one subtraction
// from Pi; the middle node of an odd order has the angle HalfPi.
constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;

namespace {

// The bits of a double, and the double of given bits.
KAVLOR_INLINE std::uint64_t BitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

KAVLOR_INLINE double FromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// a if the condition holds, else b, by masking their bits: with trapping
// floating-point exceptions (no fast-math) compilers keep a conditional
// operator a branch, which stops a loop from vectorising.
KAVLOR_INLINE double Choose(bool condition, double a, double b) {
    const std::uint64_t mask = std::uint64_t{0} - static_cast<std::uint64_t>(condition);
    return FromBits((BitsOf(a) & mask) | (BitsOf(b) & ~mask));
}

// The biased exponent field of a double a >= 0, as an exact double: 2^52 plus
// an integer below 2^52 has that integer as its low bits. No conversion
// between integers and doubles, so that loops of calls vectorise.
KAVLOR_INLINE double ExponentField(double a) {
    constexpr double TwoTo52 = 4503599627370496.0;
    return FromBits(BitsOf(TwoTo52) | BitsOf(a) >> 52) - TwoTo52;
}

// 2^e for an integer e held by a double, -1022 <= e <= 1023: the inverse of
// ExponentField's trick.
KAVLOR_INLINE double PowerOfTwo(double e) {
    constexpr double TwoTo52 = 4503599627370496.0;
    return FromBits((BitsOf((e + 1023.0) + TwoTo52) - BitsOf(TwoTo52)) << 52);
}

// Horner's scheme over coefficients listed highest power first, each step one
// rounded multiplication and one rounded addition (contraction is off). The
// compiler unrolls it from the start, so that loops of calls vectorise.
template <std::size_t N, std::size_t... I>
KAVLOR_INLINE double HornerUnrolled(const double* coefficients, double x, std::index_sequence<I...>) {
    double value = coefficients[0];
    ((value = value * x + coefficients[I + 1]), ...);
    return value;
}

template <std::size_t N> KAVLOR_INLINE double Horner(const double (&coefficients)[N], double x) {
    return HornerUnrolled<N>(coefficients, x, std::make_index_sequence<N - 1>());
}

template <std::size_t N> KAVLOR_INLINE double Horner(const std::array<double, N>& coefficients, double x) {
    return HornerUnrolled<N>(coefficients.data(), x, std::make_index_sequence<N - 1>());
}

} // namespace
} // namespace kavlor::detail
