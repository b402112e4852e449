// The transcendentals of FastMath.h on every lane of a set of lane operations L (Lanes.h),
// written once. Included inside a namespace: sat for one value (FastMath.h), and
// sat::HWY_NAMESPACE in each instruction set's build of the kernels, where the code must be
// compiled for that set. Includes nothing itself.

namespace fast
{

/** e^y - 1 for 0 <= y <= 20 on every lane of L (Lanes.h), accurate relative to the result also
    for small y (where e^y - 1 written as such would lose it): 2^k (r + r^2 q(r)) + (2^k - 1),
    with e^y = 2^k e^r. */
template <class L>
NORVA_LANES_INLINE typename L::V expm1Positive (typename L::V y) noexcept
{
    using V = typename L::V;
    const auto& c = sat::fast::expm1Polynomial;
    const V shifted = y * L::set (sat::fast::log2e) + L::set (sat::fast::roundingShift);
    const V k = shifted - L::set (sat::fast::roundingShift);
    const V r = (y - k * L::set (sat::fast::ln2High)) - k * L::set (sat::fast::ln2Low);
    const V scale = L::shiftIntoExponent (shifted);

    // q by Estrin's scheme: pairs of terms joined by r^2 and r^4, so the vectors do not wait on
    // one long chain of multiply-adds.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V q = ((L::set (c[0]) + L::set (c[1]) * r) + (L::set (c[2]) + L::set (c[3]) * r) * r2)
        + (L::set (c[4]) + L::set (c[5]) * r) * r4;
    return scale * (r + r2 * q) + (scale - L::set (1.0f));
}

/** Hyperbolic tangent on every lane of L, within 9e-8 of the C library's (1.9e-7 relative);
    tanh (10) and beyond round to 1. e^2|x| - 1 over itself plus 2, with the sign of x. */
template <class L>
NORVA_LANES_INLINE typename L::V tanh (typename L::V x) noexcept
{
    using V = typename L::V;
    // A NaN x stays NaN: it is min's second operand.
    const V m = expm1Positive<L> (L::min (L::set (20.0f), L::set (2.0f) * L::abs (x)));
    return L::copySignToAbs (m / (m + L::set (2.0f)), x);
}

/** y^(1/4) for y >= 1 on every lane of L, as two square roots (exact IEEE operations, unlike a
    general pow). */
template <class L>
NORVA_LANES_INLINE typename L::V fourthRoot (typename L::V y) noexcept
{
    return L::sqrt (L::sqrt (y));
}

} // namespace fast
