// The lane operations (Lanes.h) on Highway's vectors, for the instruction set being compiled:
// included by each file of kernels after Highway's headers, and so once per set (Highway's
// per-target include guard).

#if defined(NORVA_HIGHWAY_LANES_INL_H) == defined(HWY_TARGET_TOGGLE)
 #ifdef NORVA_HIGHWAY_LANES_INL_H
  #undef NORVA_HIGHWAY_LANES_INL_H
 #else
  #define NORVA_HIGHWAY_LANES_INL_H
 #endif

 #include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace sat::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** ScalarLanes' operations on the vectors of Highway's tag D, each the one instruction (or the
    few) Highway gives it on this set. */
template <class D>
struct HighwayLanes
{
    using V = hn::Vec<D>;
    using Mask = hn::Mask<D>;
    using T = hn::TFromD<D>;

    static V set (T x) noexcept { return hn::Set (D(), x); }
    static V load (const T* p) noexcept { return hn::LoadU (D(), p); }
    static void store (V v, T* p) noexcept { hn::StoreU (v, D(), p); }

    static V min (V a, V b) noexcept { return hn::Min (a, b); }
    static V max (V a, V b) noexcept { return hn::Max (a, b); }
    static V abs (V x) noexcept { return hn::Abs (x); }
    static V sqrt (V x) noexcept { return hn::Sqrt (x); }
    static V floor (V x) noexcept { return hn::Floor (x); }
    static V copySign (V magnitude, V sign) noexcept { return hn::CopySign (magnitude, sign); }
    static V copySignToAbs (V magnitude, V sign) noexcept { return hn::CopySignToAbs (magnitude, sign); }
    static V select (Mask m, V yes, V no) noexcept { return hn::IfThenElse (m, yes, no); }

    static Mask both (Mask a, Mask b) noexcept { return hn::And (a, b); }
    static Mask either (Mask a, Mask b) noexcept { return hn::Or (a, b); }
    static Mask andNot (Mask notThis, Mask b) noexcept { return hn::AndNot (notThis, b); }
    static Mask negate (Mask m) noexcept { return hn::Not (m); }
    static bool none (Mask m) noexcept { return hn::AllFalse (D(), m); }
    static bool all (Mask m) noexcept { return hn::AllTrue (D(), m); }

    static V shiftIntoExponent (V x) noexcept
    {
        const hn::RebindToUnsigned<D> bits;
        return hn::BitCast (D(), hn::ShiftLeft<23> (hn::BitCast (bits, x)));
    }
};

} // namespace sat::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
