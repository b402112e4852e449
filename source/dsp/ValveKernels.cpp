// The valve's kernels (the memoryless passes and the two-channel recursion), written once with Highway's portable vectors and compiled for
// each instruction set the chain dispatches to (SimdPath.h): this file is included again by
// foreach_target.h once per set, each time inside that set's namespace. The scalar build is
// the one-lane case of the same code.

#include "dsp/ValveKernels.h"

#include "dsp/SimdHighway.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/ValveKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace sat::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Internal to each instruction set's build; the dispatch below names them through it.
namespace
{

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
constexpr D d {};
constexpr int w = (int) hn::MaxLanes (d);

HWY_INLINE V set (float x) { return hn::Set (d, x); }
HWY_INLINE V set (double x) { return hn::Set (d, (float) x); }

/** a + b · x on each lane, in that order (never fused: the build forbids contraction). */
HWY_INLINE V plusTimes (V a, V b, V x) { return hn::Add (a, hn::Mul (b, x)); }

/** fast::expm1Positive on each lane. */
HWY_INLINE V expm1Lanes (V y)
{
    const auto& c = fast::expm1Polynomial;
    const V shifted = hn::Add (hn::Mul (y, set (fast::log2e)), set (fast::roundingShift));
    const V k = hn::Sub (shifted, set (fast::roundingShift));
    const V r = hn::Sub (hn::Sub (y, hn::Mul (k, set (fast::ln2High))), hn::Mul (k, set (fast::ln2Low)));
    const hn::RebindToUnsigned<D> integers;
    const V scale = hn::BitCast (d, hn::ShiftLeft<23> (hn::BitCast (integers, shifted)));

    const V r2 = hn::Mul (r, r);
    const V r4 = hn::Mul (r2, r2);
    const V q = plusTimes (plusTimes (plusTimes (set (c[0]), set (c[1]), r), plusTimes (set (c[2]), set (c[3]), r), r2),
                           plusTimes (set (c[4]), set (c[5]), r), r4);
    return hn::Add (hn::Mul (scale, plusTimes (r, r2, q)), hn::Sub (scale, set (1.0f)));
}

/** fast::tanh on each lane. */
HWY_INLINE V tanhLanes (V x)
{
    // std::min (2|x|, 20) returns its first operand when it is NaN; so does Min (20, y).
    const V m = expm1Lanes (hn::Min (set (20.0f), hn::Mul (set (2.0f), hn::Abs (x))));

    // The quotient is never negative, so or-ing in x's sign bit is copysign.
    return hn::Or (hn::Div (m, hn::Add (m, set (2.0f))), hn::And (set (-0.0f), x));
}

/** The memoryless pass for one mode, per lane exactly shape (x) (Valve.h). Without a gate (bias
    5 and up) the dead zone gives x back to the bit, so it is left out. */
template <Mode mode, bool gated>
struct ShapeLanes
{
    explicit ShapeLanes (const Curve& c, const TransferConstants& k)
        : inGain (set (c.inGain)), gate (set (c.gate)), gatePlusOne (set ((float) c.gate + 1.0f)), bias (set (c.bias)),
          asym (set (c.asym)), oneMinusAsym (set (1.0 - c.asym)), outGain (set (c.outGain)), t2 (set (k.t2)),
          pb (set (k.pb)), tb (set (k.tb)), slope (set (k.slope))
    {
    }

    HWY_INLINE V operator() (V input) const
    {
        const V x = hn::Mul (input, inGain);

        // deadZone: std::max (|x| - gate, 0) keeps a NaN, as Max (0, d) does.
        V xg = x;
        if constexpr (gated)
        {
            const V open = hn::Max (set (0.0f), hn::Sub (hn::Abs (x), gate));
            xg = hn::CopySign (hn::Mul (gatePlusOne, open), x);
        }
        const V h = hn::Add (xg, bias);

        V shaped;
        if constexpr (mode == Mode::wild)
        {
            const V side = hn::IfThenElse (hn::Ge (xg, set (0.0f)), set (1.0f), set (0.6f));
            const V rectified = hn::Mul (hn::Mul (tanhLanes (hn::Mul (set (1.6f), hn::Abs (xg))), asym), side);
            const V balanced = hn::Mul (hn::Sub (tanhLanes (hn::Mul (set (2.0f), h)), t2), oneMinusAsym);
            shaped = hn::Mul (set (0.8f), hn::Add (rectified, balanced));
        }
        else if constexpr (mode == Mode::pentode)
        {
            const V hc = hn::Min (hn::Max (h, set (-pentodeLimit)), set (pentodeLimit));
            const V h4 = hn::Mul (hn::Mul (hn::Mul (hc, hc), hc), hc);
            const V root = hn::Sqrt (hn::Sqrt (hn::Add (set (1.0f), h4)));
            shaped = hn::Mul (set (1.25f), hn::Sub (hn::Div (hc, root), pb));
        }
        else
        {
            shaped = hn::Div (hn::Sub (tanhLanes (h), tb), slope);
        }

        return hn::Mul (shaped, outGain);
    }

    V inGain, gate, gatePlusOne, bias, asym, oneMinusAsym, outGain, t2, pb, tb, slope;
};

/** The output valve on each lane, exactly outputValve (v). */
struct OutputLanes
{
    explicit OutputLanes (const Curve& c) : outScale (set (c.outScale)), outDrive (set (c.outDrive)) {}

    HWY_INLINE V operator() (V v) const
    {
        return hn::Div (hn::Mul (tanhLanes (hn::Mul (v, outDrive)), outScale), outDrive);
    }

    V outScale, outDrive;
};

/*  A block through one pass: four vectors per step, so that four of tanh's chains of dependent
    operations are in flight at once. A last partial vector goes through a zero-padded copy, so
    every sample takes the same arithmetic whatever the block's length. In and out may be the
    same. */
template <typename Pass>
HWY_INLINE void runBlock (const Pass& pass, const float* in, float* out, int n)
{
    int i = 0;

    for (; i + 4 * w <= n; i += 4 * w)
    {
        const V a = pass (hn::LoadU (d, in + i));
        const V b = pass (hn::LoadU (d, in + i + w));
        const V e = pass (hn::LoadU (d, in + i + 2 * w));
        const V f = pass (hn::LoadU (d, in + i + 3 * w));
        hn::StoreU (a, d, out + i);
        hn::StoreU (b, d, out + i + w);
        hn::StoreU (e, d, out + i + 2 * w);
        hn::StoreU (f, d, out + i + 3 * w);
    }

    for (; i + w <= n; i += w)
        hn::StoreU (pass (hn::LoadU (d, in + i)), d, out + i);

    if (i < n)
    {
        HWY_ALIGN float part[w] = {};
        for (int j = 0; j < n - i; ++j)
            part[j] = in[i + j];
        hn::Store (pass (hn::Load (d, part)), d, part);
        for (int j = 0; j < n - i; ++j)
            out[i + j] = part[j];
    }
}

template <Mode mode>
void shapeBlock (const float* in, float* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    if (c.gate > 0.0)
        runBlock (ShapeLanes<mode, true> (c, k), in, out, n);
    else
        runBlock (ShapeLanes<mode, false> (c, k), in, out, n);
}

void outputBlock (const float* in, float* out, int n, const Curve& c) noexcept
{
    runBlock (OutputLanes (c), in, out, n);
}

#if HWY_TARGET == HWY_SCALAR

/** One lane: the channels' recursions one after the other, sample by sample. */
void recursePair (const ValveFilters* filters, ValveMemory* memory, const float* left, const float* right,
                  float* workLeft, float* workRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        workLeft[i] = memory[0].step (filters[0], left[i], workLeft[i]);
        workRight[i] = memory[1].step (filters[1], right[i], workRight[i]);
    }
}

#else

/** Both channels' recursions in one 128-bit vector, the left channel in the low lane:
    ValveMemory::step's operations in the same order on each lane. The switches are shared (one
    set of parameters), the coefficients and the memory are each valve's own. */
struct PairMemory
{
    using D2 = hn::Full128<double>;
    using V2 = hn::Vec<D2>;
    using M2 = hn::Mask<D2>;
    static constexpr D2 d2 {};

    static V2 pair (double l, double r) { return hn::InterleaveLower (d2, hn::Set (d2, l), hn::Set (d2, r)); }

    PairMemory (const ValveFilters& l, const ValveFilters& r, const ValveMemory& ml, const ValveMemory& mr)
        : inGain (pair (l.inGain, r.inGain)), dcCoef (pair (l.dcCoef, r.dcCoef)), lpCoef (pair (l.lpCoef, r.lpCoef)),
          lpKeep (pair (l.lpKeep, r.lpKeep)), envRelease (pair (l.envRelease, r.envRelease)), b0 (pair (l.b0, r.b0)),
          a1 (pair (l.a1, r.a1)), a2 (pair (l.a2, r.a2)), c1 (pair (l.c1, r.c1)), c2 (pair (l.c2, r.c2)),
          closeBelow (pair (l.closeBelow, r.closeBelow)), openAbove (pair (l.openAbove, r.openAbove)),
          gateStep (pair (l.gateStep, r.gateStep)), dcY (pair (ml.dcY, mr.dcY)), dcX (pair (ml.dcX, mr.dcX)),
          lpState (pair (ml.lpState, mr.lpState)), env (pair (ml.env, mr.env)),
          gateGain (pair (ml.gateGain, mr.gateGain)), s1 (pair (ml.s1, mr.s1)), s2 (pair (ml.s2, mr.s2)),
          gateOpen (hn::Ne (pair (ml.gateOpen ? 1.0 : 0.0, mr.gateOpen ? 1.0 : 0.0), hn::Zero (d2))), isWild (l.isWild),
          gating (l.gating), filter (l.filter)
    {
    }

    void storeTo (ValveMemory& ml, ValveMemory& mr) const
    {
        const auto store = [] (V2 v, double& l, double& r)
        {
            l = hn::GetLane (v);
            r = hn::GetLane (hn::Shuffle01 (v));
        };

        store (dcY, ml.dcY, mr.dcY);
        store (dcX, ml.dcX, mr.dcX);
        store (lpState, ml.lpState, mr.lpState);
        store (env, ml.env, mr.env);
        store (gateGain, ml.gateGain, mr.gateGain);
        store (s1, ml.s1, mr.s1);
        store (s2, ml.s2, mr.s2);
        double open[2];
        store (hn::IfThenElseZero (gateOpen, hn::Set (d2, 1.0)), open[0], open[1]);
        ml.gateOpen = open[0] > 0.5;
        mr.gateOpen = open[1] > 0.5;
    }

    /** ValveMemory::step for both channels. */
    HWY_INLINE V2 step (V2 input, V2 shaped)
    {
        const V2 ax = hn::Abs (hn::Mul (input, inGain));
        env = hn::IfThenElse (hn::Gt (ax, env), ax, hn::Mul (env, envRelease));

        V2 y = shaped;
        if (gating)
        {
            const M2 closing = hn::And (gateOpen, hn::Gt (closeBelow, env));
            const M2 opening = hn::AndNot (gateOpen, hn::Gt (env, openAbove));
            gateOpen = hn::Or (hn::AndNot (closing, gateOpen), opening);

            const V2 target = hn::IfThenElseZero (gateOpen, hn::Set (d2, 1.0));
            gateGain = hn::Add (gateGain, hn::Mul (hn::Sub (target, gateGain), gateStep));
            y = hn::Mul (y, gateGain);
        }

        V2 dc = hn::Add (hn::Sub (y, dcX), hn::Mul (dcCoef, dcY));
        dcX = y;
        dcY = dc;

        if (! isWild)
        {
            lpState = hn::Add (hn::Mul (lpKeep, lpState), hn::Mul (lpCoef, dc));
            dc = lpState;
        }

        if (! filter)
            return dc;

        const V2 e = hn::Add (hn::Mul (b0, dc), s1);
        const V2 s1Next = hn::Sub (hn::Add (hn::Mul (c1, dc), s2), hn::Mul (a1, s1));
        s2 = hn::Sub (hn::Mul (c2, dc), hn::Mul (a2, s1));
        s1 = s1Next;

        return e;
    }

    V2 inGain, dcCoef, lpCoef, lpKeep, envRelease, b0, a1, a2, c1, c2, closeBelow, openAbove, gateStep;
    V2 dcY, dcX, lpState, env, gateGain, s1, s2;
    M2 gateOpen;
    bool isWild, gating, filter;
};

void recursePair (const ValveFilters* filters, ValveMemory* memory, const float* left, const float* right,
                  float* workLeft, float* workRight, int n) noexcept
{
    PairMemory pairMemory (filters[0], filters[1], memory[0], memory[1]);

    for (int i = 0; i < n; ++i)
    {
        const auto input = PairMemory::pair ((double) left[i], (double) right[i]);
        const auto out = pairMemory.step (input, PairMemory::pair ((double) workLeft[i], (double) workRight[i]));
        workLeft[i] = (float) hn::GetLane (out);
        workRight[i] = (float) hn::GetLane (hn::Shuffle01 (out));
    }

    pairMemory.storeTo (memory[0], memory[1]);
}

#endif

const ValveKernels& valveKernels() noexcept
{
    static const ValveKernels kernels { { shapeBlock<Mode::triode>, shapeBlock<Mode::pentode>, shapeBlock<Mode::wild> },
                                        outputBlock,
                                        recursePair,
                                        simd::targetName (HWY_TARGET) };
    return kernels;
}

} // namespace
} // namespace sat::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sat
{
const ValveKernels& valveKernelsFor (simd::Target target) noexcept
{
    return NORVA_SIMD_DISPATCH (valveKernels, target)();
}
} // namespace sat
#endif
