// The recursions of a valve's stateful part on every lane of a set of lane operations L
// (Lanes.h), written once. Included inside a namespace: sat for one channel in doubles
// (ValveRecursion.h), and sat::HWY_NAMESPACE in each instruction set's build of the kernels,
// where two channels run side by side (ValveKernels.cpp). Includes nothing itself.

/** Envelope, starvation gate, DC blocker, 14 kHz smoother and low-pass for one sample, in
    the stage's order; returns what feeds the output valve. */
template <class L>
NORVA_LANES_INLINE typename L::V recursionStep (ValveMemory<L>& m, const ValveFilters<typename L::V>& f,
                                                typename L::V input, typename L::V shaped) noexcept
{
    using V = typename L::V;
    const V ax = L::abs (input * f.inGain);
    m.env = L::select (ax > m.env, ax, m.env * f.envRelease);

    V y = shaped;
    if (f.gating)
    {
        const auto closing = L::both (m.gateOpen, f.closeBelow > m.env);
        const auto opening = L::andNot (m.gateOpen, m.env > f.openAbove);
        m.gateOpen = L::either (L::andNot (closing, m.gateOpen), opening);

        m.gateGain = m.gateGain + (L::select (m.gateOpen, L::set (1.0), L::set (0.0)) - m.gateGain) * f.gateStep;
        y = y * m.gateGain;
    }

    V d = (y - m.dcX) + f.dcCoef * m.dcY;
    m.dcX = y;
    m.dcY = d;

    if (! f.isWild)
    {
        m.lpState = f.lpKeep * m.lpState + f.lpCoef * d;
        d = m.lpState;
    }

    // The low-pass runs only while it is heard (a large part of the recursion's work);
    // switched off, it rests at zero (see Valve::processChannels) and starts from there.
    if (! f.filter)
        return d;

    const V e = f.b0 * d + m.s1;
    const V s1Next = (f.c1 * d + m.s2) - f.a1 * m.s1;
    m.s2 = f.c2 * d - f.a2 * m.s1;
    m.s1 = s1Next;

    return e;
}
