// LatencyAllpass's filter on every lane of a set of lane operations L (Lanes.h), written once.
// Included inside a namespace: sat for its own loops (LatencyAllpass.h), and
// sat::allpass::HWY_NAMESPACE in each instruction set's build of Live's fused pass
// (MinimumPhaseKernels.cpp). Includes nothing itself.

/** One sample x through the latency allpass with coefficient a: y = x[i-1] + a · (x - y[i-1]). */
template <class L>
NORVA_LANES_INLINE typename L::V latencyAllpassStep (typename L::V a, typename L::V x, typename L::V& lastIn,
                                                     typename L::V& lastOut) noexcept
{
    lastOut = lastIn + a * (x - lastOut);
    lastIn = x;
    return lastOut;
}
