#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** On the one text's functions: each is inlined where it is used, as the kernels need (a call
    per vector operation would cost more than the operation). */
#define NORVA_LANES_INLINE inline __attribute__ ((always_inline))

namespace sat
{

/** The operations the valve's maths is written in, for one plain value (float or double): the
    one-lane case. The kernels have the same set for Highway's vectors (HighwayLanes-inl.h), so
    the transcendentals, the curves, the recursions, Live's allpass cascades and the latency
    allpass are one text each (the *-inl.h files), which the display, the mono paths and every
    instruction set compile. Code on vectors must be compiled inside its instruction set's
    target region, so each text is a file included inside a namespace: once in sat, and once
    per set in the kernel files.

    A set L gives L::V (a value per lane), L::Mask (a truth value per lane) and these; +, -, *,
    / and the comparisons are the value's own operators. Here min and max return their second
    operand when either is NaN, as x86's instructions do (the maths puts the value that may be
    NaN second); other sets may treat a NaN otherwise, which is all that can differ, and the
    chain never lets one in. No fused multiply-add anywhere: every set rounds alike. */
template <typename T>
struct ScalarLanes
{
    using V = T;
    using Mask = bool;

    static constexpr V set (T x) noexcept { return x; }
    static V load (const T* p) noexcept { return *p; }
    static void store (V v, T* p) noexcept { *p = v; }

    static V min (V a, V b) noexcept { return a < b ? a : b; }
    static V max (V a, V b) noexcept { return a > b ? a : b; }
    static V abs (V x) noexcept { return std::abs (x); }
    static V sqrt (V x) noexcept { return std::sqrt (x); }
    static V floor (V x) noexcept { return std::floor (x); }
    static V copySign (V magnitude, V sign) noexcept { return std::copysign (magnitude, sign); }
    /** copySign for a magnitude that is never negative (where vectors only or in the sign). */
    static V copySignToAbs (V magnitude, V sign) noexcept { return std::copysign (magnitude, sign); }
    static V select (Mask m, V yes, V no) noexcept { return m ? yes : no; }

    static Mask both (Mask a, Mask b) noexcept { return a && b; }
    static Mask either (Mask a, Mask b) noexcept { return a || b; }
    static Mask andNot (Mask notThis, Mask b) noexcept { return ! notThis && b; }
    static Mask negate (Mask m) noexcept { return ! m; }
    /** Whether no lane is true. */
    static bool none (Mask m) noexcept { return ! m; }
    /** Whether every lane is true. */
    static bool all (Mask m) noexcept { return m; }

    /** The float whose bits are x's moved up 23 places: x's mantissa's low bits become the
        exponent (the scale 2^k of expm1's range reduction). */
    static float shiftIntoExponent (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        bits <<= 23;
        float shifted;
        std::memcpy (&shifted, &bits, sizeof (shifted));
        return shifted;
    }
};

} // namespace sat
