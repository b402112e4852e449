#pragma once

#include "dsp/Lanes.h"

namespace sat
{

/** The per-sample coefficients of a valve's stateful part, fixed for a call: a double each
    (ValveFilters<double>), or one lane per channel of a vector (the pair kernel's).

    The recursions run sample after sample, so what bounds them is the chain of dependent
    operations from one sample's state to the next. Each is written so that chain is one
    multiplication and one addition: the smoother as keep · state + coef · d instead of
    state + (d - state) · coef, the DC blocker adding its feedback last, and the low-pass's
    first state updated from the old one directly (its output e = b0 · d + s1 substituted
    into s1' = b1 · d - a1 · e + s2 and s2' = b2 · d - a2 · e), rather than through e. The
    same filters, rounded differently by a few units in the last place of a double, and
    measurably cheaper (the Valves benchmark). */
template <typename V>
struct ValveFilters
{
    V inGain, dcCoef, lpCoef, lpKeep, envRelease, b0, a1, a2, c1, c2, closeBelow, openAbove, gateStep;
    bool isWild, gating, filter; // the same for every lane
};

/** A valve's memory on every lane of L (Lanes.h), held in locals through a block so it can
    live in registers: one channel's in doubles, or the pair kernel's two channels side by side.
    recursionStep (ValveRecursion-inl.h) is the one text of the recursions for both. */
template <class L>
struct ValveMemory
{
    using V = typename L::V;

    V dcY, dcX, lpState, env, gateGain, s1, s2;
    typename L::Mask gateOpen;
};

#include "dsp/ValveRecursion-inl.h"

/** One channel's coefficients and memory, in doubles. */
using ChannelFilters = ValveFilters<double>;
using ChannelMemory = ValveMemory<ScalarLanes<double>>;

/** recursionStep for one channel's float samples; the result rounded to a float. */
inline float stepChannel (ChannelMemory& m, const ChannelFilters& f, float input, float shaped) noexcept
{
    return (float) recursionStep<ScalarLanes<double>> (m, f, (double) input, (double) shaped);
}

} // namespace sat
