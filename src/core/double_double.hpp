// Double-double arithmetic: a value carried as an unevaluated sum hi + lo of
// two doubles, |lo| <= ulp(hi) / 2, good to about 2^-104 relative. Internal to
// the core.
//
// The exact two-product comes in two forms selected by the template parameter
// Fma: one fused multiply-add where the instruction set has it, Dekker's
// splitting otherwise. Both give the exact error of a rounded product, so both
// give the same bits; contraction stays off everywhere else.
#pragma once

#include "numerics.hpp"

namespace kavlor::detail::dd {

struct DoubleDouble {
    double hi;
    double lo;
};

namespace {

// s + e = a + b exactly, s = fl(a + b) (Knuth); any magnitudes.
KAVLOR_INLINE DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bVirtual = s - a;
    const double aVirtual = s - bVirtual;
    return {s, (a - aVirtual) + (b - bVirtual)};
}

// The same in three operations when |a| >= |b| or a = 0 (Dekker).
KAVLOR_INLINE DoubleDouble FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// hi + lo = a with hi holding the upper 26 bits of the significand, so that
// products of halves are exact. 134217729 = 2^27 + 1.
KAVLOR_INLINE DoubleDouble Split(double a) {
    const double c = 134217729.0 * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// p + e = a b exactly, p = fl(a b), barring underflow of e.
template <bool Fma> KAVLOR_INLINE DoubleDouble TwoProduct(double a, double b) {
    const double p = a * b;
    if constexpr (Fma) {
        return {p, __builtin_fma(a, b, -p)};
    } else {
        const DoubleDouble x = Split(a);
        const DoubleDouble y = Split(b);
        return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
    }
}

// a + b, for sums without large cancellation between a and b.
KAVLOR_INLINE DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble s = TwoSum(a.hi, b.hi);
    return FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

KAVLOR_INLINE DoubleDouble Add(DoubleDouble a, double b) {
    const DoubleDouble s = TwoSum(a.hi, b);
    return FastTwoSum(s.hi, s.lo + a.lo);
}

// a b; the product of the low parts lies below the result's precision.
template <bool Fma> KAVLOR_INLINE DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = TwoProduct<Fma>(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

template <bool Fma> KAVLOR_INLINE DoubleDouble Multiply(DoubleDouble a, double b) {
    const DoubleDouble p = TwoProduct<Fma>(a.hi, b);
    return FastTwoSum(p.hi, p.lo + a.lo * b);
}

KAVLOR_INLINE DoubleDouble Negative(DoubleDouble a) { return {-a.hi, -a.lo}; }

// a / b in double-double: the quotient of the high parts, corrected once by
// the remainder a - q b. The remainder's high parts cancel exactly, so its
// error is that of the low parts, about 2^-106 of a; the correction q2 is good
// to 2^-53 of itself, so the quotient to about 2^-105.
template <bool Fma> KAVLOR_INLINE DoubleDouble Quotient(DoubleDouble a, DoubleDouble b) {
    const double q = a.hi / b.hi;
    const DoubleDouble remainder = Add(a, Negative(Multiply<Fma>(b, q)));
    return FastTwoSum(q, remainder.hi / b.hi);
}

// 1 / a for an exact double a.
template <bool Fma> KAVLOR_INLINE DoubleDouble Reciprocal(double a) {
    const double q = 1.0 / a;
    // 1 - q a is exact in two steps: q a lies within an ulp of 1.
    const DoubleDouble p = TwoProduct<Fma>(q, a);
    return {q, ((1.0 - p.hi) - p.lo) / a};
}

// a / b rounded to double: one correction of the quotient of the high parts.
template <bool Fma> KAVLOR_INLINE double Divide(DoubleDouble a, DoubleDouble b) {
    const double q = a.hi / b.hi;
    const DoubleDouble p = TwoProduct<Fma>(q, b.hi);
    // a.hi - p.hi is exact: the two lie within an ulp of each other.
    const double remainder = ((a.hi - p.hi) - p.lo) + (a.lo - q * b.lo);
    return q + remainder / b.hi;
}

} // namespace
} // namespace kavlor::detail::dd
