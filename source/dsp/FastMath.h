#pragma once

#include "dsp/Lanes.h"

#include <functional>

/** Transcendentals for the valve's inner loop, in single precision: within two units in the
    last place of a float of the C library's, so the output is the same sound (the valve's
    memoryless passes run in floats since they are the larger part of the plug-in's cost;
    the recursions after them stay in doubles). A fraction of the library's cost, inline, with
    no call, and branch-free: written once over the lane operations (Lanes.h), for one float
    and for every instruction set's vectors alike. */
namespace sat::fast
{

/** e^r - 1 - r = r^2 q(r) for |r| <= ln 2 / 2, q the Taylor series to r^5: its first missing
    term is below 5e-9 there, under a float's rounding. */
constexpr float expm1Polynomial[] = { 1.0f / 2.0f,   1.0f / 6.0f,   1.0f / 24.0f,
                                      1.0f / 120.0f, 1.0f / 720.0f, 1.0f / 5040.0f };

/** The range reduction of e^y (see expm1Positive). Added to
    y · log2 e, roundingShift rounds it to a whole number k: 1.5 · 2^23 makes the mantissa's
    last place the units, and the 127 in it leaves k + 127, the biased exponent of 2^k, in the
    mantissa's low bits, ready to be shifted into place. ln 2 is taken in two parts (Cody and
    Waite): k · ln2High is exact for the k that occur, so y - k · ln 2 keeps its accuracy. */
constexpr float log2e = 1.44269504f;
constexpr float ln2High = 0.693145751953125f;
constexpr float ln2Low = 1.428606765330187e-06f;
constexpr float roundingShift = 12582912.0f + 127.0f;

/** Exact equality, for memos that must notice any change of a value (the comparison sits in
    the standard library, so -Wfloat-equal keeps guarding the arithmetic elsewhere). */
template <typename T>
constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T> {}(a, b);
}

} // namespace sat::fast

namespace sat
{
#include "dsp/FastMath-inl.h"
} // namespace sat

namespace sat::fast
{
/** tanh and fourthRoot for one float. */
inline float tanh (float x) noexcept { return tanh<ScalarLanes<float>> (x); }
inline float fourthRoot (float y) noexcept { return fourthRoot<ScalarLanes<float>> (y); }
} // namespace sat::fast
