// The valve's memoryless curves on every lane of a set of lane operations L (Lanes.h), written
// once. Included inside a namespace, after FastMath-inl.h: sat for one float (Valve.h), where
// the display draws with them, and sat::HWY_NAMESPACE in each instruction set's build of the
// kernels (ValveKernels.cpp). Includes nothing itself.

/** The transfer curve of one mode on every lane of L, for the gated input xg; every curve maps
    0 to 0. The curve's values are set on the lanes once, when it is made. */
template <class L, Mode mode>
struct Transfer
{
    using V = typename L::V;

    Transfer (const Curve& c, const TransferConstants& k) noexcept
        : bias (L::set ((float) c.bias)), asym (L::set ((float) c.asym)),
          oneMinusAsym (L::set ((float) (1.0 - c.asym))), t2 (L::set (k.t2)), pb (L::set (k.pb)), tb (L::set (k.tb)),
          slope (L::set (k.slope))
    {
    }

    NORVA_LANES_INLINE V operator() (V xg) const noexcept
    {
        const V h = xg + bias;

        if constexpr (mode == Mode::wild)
        {
            const V side = L::select (xg >= L::set (0.0f), L::set (1.0f), L::set (0.6f));
            const V rectified = fast::tanh<L> (L::set (1.6f) * L::abs (xg)) * asym * side;
            return L::set (0.8f) * (rectified + (fast::tanh<L> (L::set (2.0f) * h) - t2) * oneMinusAsym);
        }
        else if constexpr (mode == Mode::pentode)
        {
            // Beyond ±10^4 the curve is ±1 to a float's precision; clamped there, h^4 cannot
            // overflow (as it would from 2^32, turning a huge input into 0 or NaN).
            const V hc = L::min (L::max (h, L::set (-pentodeLimit)), L::set (pentodeLimit));
            return L::set (1.25f) * (hc / fast::fourthRoot<L> (L::set (1.0f) + hc * hc * hc * hc) - pb);
        }
        else
        {
            return (fast::tanh<L> (h) - tb) / slope;
        }
    }

    V bias, asym, oneMinusAsym, t2, pb, tb, slope;
};

/** Input gain, dead zone, transfer curve and make-up gain on every lane of L: what the
    recursions take. The dead zone (a cold bias's) is exactly 0 inside the gate, the rest pushed
    back to meet at the edge; without a gate it would give x back to the bit, so ungated shapes
    leave it out. */
template <class L, Mode mode, bool gated>
struct Shape
{
    using V = typename L::V;

    Shape (const Curve& c, const TransferConstants& k) noexcept
        : inGain (L::set ((float) c.inGain)), gate (L::set ((float) c.gate)),
          gatePlusOne (L::set ((float) c.gate + 1.0f)), outGain (L::set ((float) c.outGain)), transfer (c, k)
    {
    }

    NORVA_LANES_INLINE V operator() (V input) const noexcept
    {
        V x = input * inGain;

        // A NaN stays NaN: it is max's second operand.
        if constexpr (gated)
            x = L::copySign (gatePlusOne * L::max (L::set (0.0f), L::abs (x) - gate), x);

        return transfer (x) * outGain;
    }

    V inGain, gate, gatePlusOne, outGain;
    Transfer<L, mode> transfer;
};

/** The output valve on every lane of L: slope outScale at zero, compressing large signals. */
template <class L>
struct OutputValve
{
    using V = typename L::V;

    explicit OutputValve (const Curve& c) noexcept
        : outScale (L::set ((float) c.outScale)), outDrive (L::set ((float) c.outDrive))
    {
    }

    NORVA_LANES_INLINE V operator() (V v) const noexcept { return fast::tanh<L> (v * outDrive) * outScale / outDrive; }

    V outScale, outDrive;
};
