// sin and cos of a double-double argument in [0, pi/2 + pi/256), in double-
// double, with no call to the platform's libm: the bits are this code's own on
// every machine. Internal to the core; straight-line code, so that a loop of
// calls vectorises, the table reads becoming gathers.
//
// alpha = N pi/128 + r with |r| <= pi/256: sin alpha = S_N cos r + C_N sin r,
// cos alpha = C_N cos r - S_N sin r, with S_N and C_N tabulated in double-
// double and sin r, cos r from short Taylor polynomials. C_64 = cos(pi/2) is
// exactly 0, so near pi/2 cos alpha is -sin r and keeps its full relative
// accuracy however small it gets.
#pragma once

#include "double_double.hpp"
#include "faithful_tables.hpp"

namespace kavlor::detail::faithful {
namespace {

struct SinCosPair {
    dd::DoubleDouble sin;
    dd::DoubleDouble cos;
};

// The nearest multiple of pi/128 to a, as a double holding a small integer:
// adding and subtracting 1.5 * 2^52 rounds to an integer without a branch.
KAVLOR_INLINE double NearestStep(double a) {
    constexpr double StepsPerRadian = 40.74366543152521; // 128/pi, any nearby value works
    constexpr double Shifter = 6755399441055744.0;       // 1.5 * 2^52
    return (a * StepsPerRadian + Shifter) - Shifter;
}

template <bool Fma> KAVLOR_INLINE SinCosPair SinCos(dd::DoubleDouble alpha) {
    const double steps = NearestStep(alpha.hi);
    const int N = static_cast<int>(steps);
    // Cody-Waite: steps * A and steps * B are exact, and so is alpha.hi - steps * A
    // (the two lie within a factor of two of each other, or steps is 0).
    const double head = alpha.hi - steps * PiOver128Parts[0];
    const dd::DoubleDouble r0 = dd::TwoSum(head, -(steps * PiOver128Parts[1]));
    const dd::DoubleDouble r = dd::TwoSum(r0.hi, (r0.lo - steps * PiOver128Parts[2]) + alpha.lo);

    // |r| <= pi/256, so r^2 <= 1.6e-4: five Taylor terms leave less than 2^-75
    // relative, and the low part of r enters only the linear term.
    const double z = r.hi * r.hi;
    const double sinTail = Horner(SinTaylor, z);
    const double cosTail = Horner(CosTaylor, z);
    const dd::DoubleDouble sinR = dd::FastTwoSum(r.hi, r.lo + r.hi * (sinTail * z));
    const dd::DoubleDouble cosR = dd::FastTwoSum(1.0, cosTail * z);

    const dd::DoubleDouble S = {SinHi[N], SinLo[N]};
    const dd::DoubleDouble C = {CosHi[N], CosLo[N]};
    const dd::DoubleDouble sinAlpha = dd::Add(dd::Multiply<Fma>(S, cosR), dd::Multiply<Fma>(C, sinR));
    const dd::DoubleDouble minusS = {-S.hi, -S.lo};
    const dd::DoubleDouble cosAlpha = dd::Add(dd::Multiply<Fma>(C, cosR), dd::Multiply<Fma>(minusS, sinR));
    return {sinAlpha, cosAlpha};
}

} // namespace
} // namespace kavlor::detail::faithful
