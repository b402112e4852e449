#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

/** Transcendentals for the valve's inner loop, in single precision: within two units in the
    last place of a float of the C library's, so the output is the same sound (the valve's
    memoryless passes run in floats since they became the larger part of the plug-in's cost;
    the recursions after them stay in doubles). A fraction of the library's cost, inline, with
    no call, and branch-free, so the vector kernels perform the very same operations. */
namespace sat::fast
{

/** e^r - 1 - r = r^2 q(r) for |r| <= ln 2 / 2, q the Taylor series to r^5: its first missing
    term is below 5e-9 there, under a float's rounding. */
constexpr float expm1Polynomial[] = { 1.0f / 2.0f,   1.0f / 6.0f,   1.0f / 24.0f,
                                      1.0f / 120.0f, 1.0f / 720.0f, 1.0f / 5040.0f };

/** The range reduction of e^y (see expm1Positive), shared with the vector kernels. Added to
    y · log2 e, roundingShift rounds it to a whole number k: 1.5 · 2^23 makes the mantissa's
    last place the units, and the 127 in it leaves k + 127, the biased exponent of 2^k, in the
    mantissa's low bits, ready to be shifted into place. ln 2 is taken in two parts (Cody and
    Waite): k · ln2High is exact for the k that occur, so y - k · ln 2 keeps its accuracy. */
constexpr float log2e = 1.44269504f;
constexpr float ln2High = 0.693145751953125f;
constexpr float ln2Low = 1.428606765330187e-06f;
constexpr float roundingShift = 12582912.0f + 127.0f;

/** e^y - 1 for 0 <= y <= 20, accurate relative to the result also for small y (where e^y - 1
    written as such would lose it): 2^k (r + r^2 q(r)) + (2^k - 1), with e^y = 2^k e^r. */
inline float expm1Positive (float y) noexcept
{
    const auto& c = expm1Polynomial;
    const float shifted = y * log2e + roundingShift;
    const float k = shifted - roundingShift;
    const float r = (y - k * ln2High) - k * ln2Low;

    std::uint32_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const std::uint32_t scaleBits = bits << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));

    // q by Estrin's scheme: pairs of terms joined by r^2 and r^4, so the vector kernels do not
    // wait on one long chain of multiply-adds.
    const float r2 = r * r;
    const float r4 = r2 * r2;
    const float q = ((c[0] + c[1] * r) + (c[2] + c[3] * r) * r2) + (c[4] + c[5] * r) * r4;
    return scale * (r + r2 * q) + (scale - 1.0f);
}

/** Hyperbolic tangent, within 9e-8 of the C library's (1.9e-7 relative); tanh (10) and
    beyond round to 1. e^2|x| - 1 over itself plus 2, with the sign of x. */
inline float tanh (float x) noexcept
{
    const float m = expm1Positive (std::min (2.0f * std::abs (x), 20.0f));
    return std::copysign (m / (m + 2.0f), x);
}

/** y^(1/4) for y >= 1, as two square roots (exact IEEE operations, unlike a general pow). */
inline float fourthRoot (float y) noexcept { return std::sqrt (std::sqrt (y)); }

/** Exact equality, for memos that must notice any change of a value (the comparison sits in
    the standard library, so -Wfloat-equal keeps guarding the arithmetic elsewhere). */
template <typename T>
constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T> {}(a, b);
}

} // namespace sat::fast
