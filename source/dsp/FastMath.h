#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

/** Transcendentals for the valve's inner loop. They agree with the C library's to within a
    few units in the last place of a double, far below what a float sample can hold, so the
    output is the same sound; but they are a fraction of the cost and inline, with no call. */
namespace sat::fast
{

/** e^r ≈ 1 + r + r^2 q(r) for |r| <= ln 2 / 2, q of degree 9: the least-error polynomial
    (Chebyshev fit at 60 digits, rounded to double) of (e^r - 1 - r) / r^2, 1.6e-17 from e^r
    relative. Its first two coefficients are exactly 1, so they add no rounding. The Taylor
    series must go on to r^13 / 13! to come as close; this has two terms fewer, which is five
    vector operations fewer per tanh. */
constexpr double expPolynomial[] = { 1.0,
                                     1.0,
                                     0.5000000000000001,
                                     0.16666666666666669,
                                     0.041666666666624164,
                                     0.008333333333330065,
                                     0.0013888888917196719,
                                     0.00019841269863040545,
                                     2.4801521322368692e-05,
                                     2.7557268480310024e-06,
                                     2.7620075879983367e-07,
                                     2.5100375832561234e-08 };
constexpr int expPolynomialLength = (int) (sizeof (expPolynomial) / sizeof (expPolynomial[0]));

/** The range reduction of e^y (see expPositive), shared with the vectorised valve. Added to
    y · log2 e, roundingShift rounds it to a whole number k: 1.5 · 2^52 makes the mantissa's
    last place the units, and the 1023 in it leaves k + 1023, the biased exponent of 2^k, in
    the mantissa's low bits, ready to be shifted into place. One constant for ln 2 is enough:
    the product k · ln 2 rounds by at most 2e-16 relative to e^y, below 4e-17 in tanh. */
constexpr double log2e = 1.4426950408889634;
constexpr double ln2 = 0.6931471805599453;
constexpr double roundingShift = 6755399441055744.0 + 1023.0;

/** e^r for |r| <= ln 2 / 2: the polynomial above by Estrin's scheme, in pairs of terms joined
    by r^2, r^4 and r^8. Horner's scheme needs three multiplications fewer but is a chain of
    eleven multiply-adds, and the vectorised valve waits on that chain: Estrin's four levels
    made the valve stage a fifth faster (Valves benchmark, interleaved runs). The vector
    kernels perform these very operations, so both give the same bits. */
inline double expReduced (double r) noexcept
{
    const auto& c = expPolynomial;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double low = (1.0 + r) + (c[2] + c[3] * r) * r2;
    const double mid = (c[4] + c[5] * r) + (c[6] + c[7] * r) * r2;
    const double high = (c[8] + c[9] * r) + (c[10] + c[11] * r) * r2;
    return (low + mid * r4) + high * r8;
}

/** e^y for 0 <= y <= 40, to within about 2e-16 relative. Branch-free, so loops that call it
    can be vectorised. */
inline double expPositive (double y) noexcept
{
    // e^y = 2^k e^r with |r| <= ln 2 / 2.
    const double shifted = y * log2e + roundingShift;
    const double k = shifted - roundingShift;
    const double r = y - k * ln2;

    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const std::uint64_t scaleBits = bits << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return expReduced (r) * scale;
}

/** Hyperbolic tangent, within 3.4e-16 of the C library's (3.3e-16 at worst over
    [-20, 20], 2.2e-16 with the Taylor series by Horner's scheme); tanh (19) and beyond round to 1.
    (e - 1) / (e + 1) rather than expm1 / (expm1 + 2): the two sums do not wait on each other. */
inline double tanh (double x) noexcept
{
    const double e = expPositive (std::min (2.0 * std::abs (x), 40.0));
    return std::copysign ((e - 1.0) / (e + 1.0), x);
}

/** y^(1/4) for y >= 1, as two square roots (exact IEEE operations, unlike a general pow). */
inline double fourthRoot (double y) noexcept { return std::sqrt (std::sqrt (y)); }

/** Exact equality, for memos that must notice any change of a value (the comparison sits in
    the standard library, so -Wfloat-equal keeps guarding the arithmetic elsewhere). */
template <typename T>
constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T> {}(a, b);
}

} // namespace sat::fast
