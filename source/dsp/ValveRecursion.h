#pragma once

#include <cmath>

namespace sat
{

/** The per-sample coefficients of a valve's stateful part, fixed for a call.

    The recursions run sample after sample, so what bounds them is the chain of dependent
    operations from one sample's state to the next. Each is written so that chain is one
    multiplication and one addition: the smoother as keep · state + coef · d instead of
    state + (d - state) · coef, the DC blocker adding its feedback last, and the low-pass's
    first state updated from the old one directly (its output e = b0 · d + s1 substituted
    into s1' = b1 · d - a1 · e + s2 and s2' = b2 · d - a2 · e), rather than through e. The
    same filters, rounded differently by a few units in the last place of a double; about
    4.5 ns less per stereo frame (Valves benchmark, Triode, AVX2). */
struct ValveFilters
{
    double inGain, dcCoef, lpCoef, lpKeep, envRelease, b0, a1, a2, c1, c2, closeBelow, openAbove, gateStep;
    bool isWild, gating, filter;
};

/** A valve's memory, held in locals through a block so it can live in registers. */
struct ValveMemory
{
    double dcY, dcX, lpState, env, gateGain, s1, s2;
    bool gateOpen;

    /** Envelope, starvation gate, DC blocker, 14 kHz smoother and low-pass for one sample, in
        the stage's order; returns what feeds the output valve, rounded to a float. */
    float step (const ValveFilters& f, float input, float shaped) noexcept
    {
        const double ax = std::abs ((double) input * f.inGain);
        env = ax > env ? ax : env * f.envRelease;

        double y = (double) shaped;
        if (f.gating)
        {
            if (gateOpen && f.closeBelow > env)
                gateOpen = false;
            else if (! gateOpen && env > f.openAbove)
                gateOpen = true;

            gateGain += ((gateOpen ? 1.0 : 0.0) - gateGain) * f.gateStep;
            y *= gateGain;
        }

        double d = (y - dcX) + f.dcCoef * dcY;
        dcX = y;
        dcY = d;

        if (! f.isWild)
        {
            lpState = f.lpKeep * lpState + f.lpCoef * d;
            d = lpState;
        }

        // The low-pass runs only while it is heard (it was a third of the recursion's work);
        // switched off, it rests at zero (see Valve::processChannels) and starts from there.
        if (! f.filter)
            return (float) d;

        const double e = f.b0 * d + s1;
        const double s1Next = (f.c1 * d + s2) - f.a1 * s1;
        s2 = f.c2 * d - f.a2 * s1;
        s1 = s1Next;

        return (float) e;
    }
};

} // namespace sat
