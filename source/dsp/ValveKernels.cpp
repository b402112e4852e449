// The valve's kernels (the memoryless passes and the two-channel recursion): the curves and the
// recursion as Valve.h and ValveRecursion.h write them, on Highway's vectors, compiled for each
// instruction set the chain dispatches to (SimdPath.h). This file is included again by
// foreach_target.h once per set, each time inside that set's namespace.

#include "dsp/ValveKernels.h"

#include "dsp/SimdHighway.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/ValveKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "dsp/HighwayLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace sat::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Internal to each instruction set's build; the dispatch below names them through it.
namespace
{

// The one text of the valve's maths, compiled here for this instruction set.
#include "dsp/FastMath-inl.h"
#include "dsp/ValveCurves-inl.h"
#include "dsp/ValveRecursion-inl.h"

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
using Lanes = HighwayLanes<D>;
constexpr D d {};
constexpr int w = (int) hn::MaxLanes (d);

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
        runBlock (Shape<Lanes, mode, true> (c, k), in, out, n);
    else
        runBlock (Shape<Lanes, mode, false> (c, k), in, out, n);
}

/** High's shape (SegmentIntegrals) along a block of any length, a chunk at a time, its output
    held back by SegmentMemory::held samples more (so that with the integrals' own one it comes
    a whole base-rate sample late at 8x); memory holds the last input before the block, the
    rising integral of the segment that ended there and the outputs held back. */
/** One vector of segments the short way (SegmentIntegrals::shortWay), from the gained inputs at
    u on; whether some lane needs a longer way. */
template <class Integrals>
HWY_INLINE void shortWay (const Integrals& integrals, const float* u, float* whole, float* rising, bool& longer)
{
    V all = hn::Zero (d), weighted = hn::Zero (d);
    longer = ! integrals.shortWay (hn::Load (d, u), hn::LoadU (d, u + 1), all, weighted);
    hn::Store (all, d, whole);
    hn::StoreU (weighted, d, rising);
}

template <Mode mode, bool gated>
void averagedBlock (SegmentMemory& memory, const float* in, float* out, int n, const Curve& c,
                    const TransferConstants& k) noexcept
{
    constexpr int chunk = 128, held = SegmentMemory::held;
    const SegmentIntegrals<Lanes, mode, gated> integrals (c, k);
    const V inGain = hn::Set (d, (float) c.inGain);
    // The chunk's gained inputs after the one before it, padded to whole vectors with the last
    // (segments that do not move); rising[j] is the segment ending at input j's; the outputs
    // after the ones held back.
    HWY_ALIGN float us[chunk + 2 * w];
    HWY_ALIGN float whole[chunk + w];
    HWY_ALIGN float rising[chunk + 2 * w];
    float outputs[held + chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        us[0] = memory.input * (float) c.inGain;
        int j = 0;
        for (; j + w <= m; j += w)
            hn::StoreU (hn::Mul (hn::LoadU (d, in + start + j), inGain), d, us + 1 + j);
        for (; j < m; ++j)
            us[1 + j] = in[start + j] * (float) c.inGain;
        std::fill (us + m + 1, us + m + 1 + w, us[m]);
        memory.input = in[start + m - 1];
        rising[0] = memory.rising;

        // The short way for every segment, four vectors a step (four chains of dependent
        // operations in flight); then the vectors where some lane's step is longer, for those.
        bool longer[chunk / HWY_MIN (chunk, w) + 4];
        int i = 0;
        for (; i + 4 * w <= m; i += 4 * w)
        {
            shortWay (integrals, us + i, whole + i, rising + i + 1, longer[i / w]);
            shortWay (integrals, us + i + w, whole + i + w, rising + i + w + 1, longer[i / w + 1]);
            shortWay (integrals, us + i + 2 * w, whole + i + 2 * w, rising + i + 2 * w + 1, longer[i / w + 2]);
            shortWay (integrals, us + i + 3 * w, whole + i + 3 * w, rising + i + 3 * w + 1, longer[i / w + 3]);
        }
        for (; i < m; i += w)
            shortWay (integrals, us + i, whole + i, rising + i + 1, longer[i / w]);

        for (i = 0; i < m; i += w)
            if (longer[i / w])
            {
                V all = hn::Load (d, whole + i), weighted = hn::LoadU (d, rising + i + 1);
                integrals.longerWays (hn::Load (d, us + i), hn::LoadU (d, us + i + 1), all, weighted);
                hn::Store (all, d, whole + i);
                hn::StoreU (weighted, d, rising + i + 1);
            }
        memory.rising = rising[m];

        // The outputs: the ones held back, then this chunk's, of which the last are held back
        // in turn (through a copy when the chunk is shorter than they are).
        float* const results = m >= held ? out + start + held : outputs + held;
        const int direct = m >= held ? m - held : m;
        j = 0;
        for (; j + w <= direct; j += w)
            hn::StoreU (
                hn::Add (hn::LoadU (d, rising + j), hn::Sub (hn::Load (d, whole + j), hn::LoadU (d, rising + j + 1))),
                d, results + j);
        for (; j < direct; ++j)
            results[j] = rising[j] + (whole[j] - rising[j + 1]);

        if (m >= held)
        {
            std::copy (memory.heldBack, memory.heldBack + held, out + start);
            for (int h = 0; h < held; ++h)
                memory.heldBack[h] = rising[direct + h] + (whole[direct + h] - rising[direct + h + 1]);
        }
        else
        {
            std::copy (memory.heldBack, memory.heldBack + held, outputs);
            std::copy (outputs, outputs + m, out + start);
            std::copy (outputs + m, outputs + m + held, memory.heldBack);
        }
    }
}

template <Mode mode>
void averagedShapeBlock (SegmentMemory& memory, const float* in, float* out, int n, const Curve& c,
                         const TransferConstants& k) noexcept
{
    if (c.gate > 0.0)
        averagedBlock<mode, true> (memory, in, out, n, c, k);
    else
        averagedBlock<mode, false> (memory, in, out, n, c, k);
}

void outputBlock (const float* in, float* out, int n, const Curve& c) noexcept
{
    runBlock (OutputValve<Lanes> (c), in, out, n);
}

void highOutputBlock (const float* in, float* out, int n, const Curve& c) noexcept
{
    runBlock (HighOutputValve<Lanes> (c), in, out, n);
}

#if HWY_TARGET == HWY_SCALAR

/** One lane: the channels' recursions one after the other, sample by sample. */
void recursePair (const ChannelFilters* filters, ChannelMemory* memory, const float* left, const float* right,
                  float* workLeft, float* workRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        workLeft[i] = stepChannel (memory[0], filters[0], left[i], workLeft[i]);
        workRight[i] = stepChannel (memory[1], filters[1], right[i], workRight[i]);
    }
}

#else

/** Both channels' recursions in one 128-bit vector, the left channel in the low lane: the same
    recursionStep (ValveRecursion-inl.h) on each lane. The switches are shared (one set of parameters), the
    coefficients and the memory are each valve's own. */
using D2 = hn::Full128<double>;
using V2 = hn::Vec<D2>;
using PairMemory = ValveMemory<HighwayLanes<D2>>;
constexpr D2 d2 {};

V2 pair (double l, double r) { return hn::InterleaveLower (d2, hn::Set (d2, l), hn::Set (d2, r)); }

void unpair (V2 v, double& l, double& r)
{
    l = hn::GetLane (v);
    r = hn::GetLane (hn::Shuffle01 (v));
}

ValveFilters<V2> pairOf (const ChannelFilters& l, const ChannelFilters& r)
{
    return { pair (l.inGain, r.inGain),
             pair (l.dcCoef, r.dcCoef),
             pair (l.lpCoef, r.lpCoef),
             pair (l.lpKeep, r.lpKeep),
             pair (l.envRelease, r.envRelease),
             pair (l.b0, r.b0),
             pair (l.a1, r.a1),
             pair (l.a2, r.a2),
             pair (l.c1, r.c1),
             pair (l.c2, r.c2),
             pair (l.closeBelow, r.closeBelow),
             pair (l.openAbove, r.openAbove),
             pair (l.gateStep, r.gateStep),
             l.isWild,
             l.gating,
             l.filter };
}

PairMemory pairOf (const ChannelMemory& l, const ChannelMemory& r)
{
    return { pair (l.dcY, r.dcY),
             pair (l.dcX, r.dcX),
             pair (l.lpState, r.lpState),
             pair (l.env, r.env),
             pair (l.gateGain, r.gateGain),
             pair (l.s1, r.s1),
             pair (l.s2, r.s2),
             hn::Ne (pair (l.gateOpen ? 1.0 : 0.0, r.gateOpen ? 1.0 : 0.0), hn::Zero (d2)) };
}

void unpair (const PairMemory& m, ChannelMemory& l, ChannelMemory& r)
{
    unpair (m.dcY, l.dcY, r.dcY);
    unpair (m.dcX, l.dcX, r.dcX);
    unpair (m.lpState, l.lpState, r.lpState);
    unpair (m.env, l.env, r.env);
    unpair (m.gateGain, l.gateGain, r.gateGain);
    unpair (m.s1, l.s1, r.s1);
    unpair (m.s2, l.s2, r.s2);
    double open[2];
    unpair (hn::IfThenElseZero (m.gateOpen, hn::Set (d2, 1.0)), open[0], open[1]);
    l.gateOpen = open[0] > 0.5;
    r.gateOpen = open[1] > 0.5;
}

void recursePair (const ChannelFilters* filters, ChannelMemory* memory, const float* left, const float* right,
                  float* workLeft, float* workRight, int n) noexcept
{
    const auto pairFilters = pairOf (filters[0], filters[1]);
    auto pairMemory = pairOf (memory[0], memory[1]);

    for (int i = 0; i < n; ++i)
    {
        const auto input = pair ((double) left[i], (double) right[i]);
        // Named with its namespace: the one-channel build in sat is found by the arguments too.
        const auto out = HWY_NAMESPACE::recursionStep<HighwayLanes<D2>> (
            pairMemory, pairFilters, input, pair ((double) workLeft[i], (double) workRight[i]));
        workLeft[i] = (float) hn::GetLane (out);
        workRight[i] = (float) hn::GetLane (hn::Shuffle01 (out));
    }

    unpair (pairMemory, memory[0], memory[1]);
}

#endif

const ValveKernels& valveKernels() noexcept
{
    static const ValveKernels kernels { { shapeBlock<Mode::triode>, shapeBlock<Mode::pentode>, shapeBlock<Mode::wild> },
                                        { averagedShapeBlock<Mode::triode>, averagedShapeBlock<Mode::pentode>,
                                          averagedShapeBlock<Mode::wild> },
                                        outputBlock,
                                        highOutputBlock,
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
