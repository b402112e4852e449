#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** Transcendentals for the valve's inner loop. They agree with the C library's to within a
    few units in the last place of a double, far below what a float sample can hold, so the
    output is the same sound; but they are a fraction of the cost and inline, with no call. */
namespace sat::fast
{

/** e^r's Taylor series from 1/13! down to 1/0!, for Horner's scheme: with |r| <= ln 2 / 2 the
    first term left out is below half a unit in the last place. The vectorised valve evaluates
    the same terms in the same order, so both give the same bits. */
constexpr double expSeries[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
                                 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 };
constexpr int expSeriesLength = (int) (sizeof (expSeries) / sizeof (expSeries[0]));

/** The range reduction of e^y (see expm1Positive), shared with the vectorised valve. */
constexpr double log2e = 1.4426950408889634;
constexpr double ln2hi = 6.93147180369123816490e-01;
constexpr double ln2lo = 1.90821492927058770002e-10;
constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52

/** e^y - 1 for 0 <= y <= 40, to within about 1e-16 absolute. Branch-free, so loops that
    call it can be vectorised. */
inline double expm1Positive (double y) noexcept
{
    // e^y = 2^k e^r with |r| <= ln 2 / 2; ln 2 split in two so r keeps its precision. Adding
    // and taking away 1.5 * 2^52 rounds to a whole number and leaves k in the low bits.
    const double shifted = y * log2e + shifter;
    const double k = shifted - shifter;
    const double r = (y - k * ln2hi) - k * ln2lo;

    double p = expSeries[0];
    for (int i = 1; i < expSeriesLength; ++i)
        p = p * r + expSeries[i];

    std::uint64_t bits, shifterBits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    std::memcpy (&shifterBits, &shifter, sizeof (shifterBits));
    const std::uint64_t scaleBits = (bits - shifterBits + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * scale - 1.0;
}

/** Hyperbolic tangent, to within about 2e-16 absolute; tanh (19) and beyond round to 1. */
inline double tanh (double x) noexcept
{
    const double em1 = expm1Positive (std::min (2.0 * std::abs (x), 40.0));
    return std::copysign (em1 / (em1 + 2.0), x);
}

/** y^(1/4) for y >= 1, as two square roots (exact IEEE operations, unlike a general pow). */
inline double fourthRoot (double y) noexcept { return std::sqrt (std::sqrt (y)); }

} // namespace sat::fast
