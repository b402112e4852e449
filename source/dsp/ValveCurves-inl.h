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

    NORVA_LANES_INLINE V operator() (V xg) const noexcept { return finish (beforeScale (xg)); }

    /** The curve before its last constant factor (Triode's 1 / slope, Pentode's 1.25, Wild's
        0.8), which finish applies and scaleOf gives. */
    NORVA_LANES_INLINE V beforeScale (V xg) const noexcept
    {
        const V h = xg + bias;

        if constexpr (mode == Mode::wild)
        {
            const V side = L::select (xg >= L::set (0.0f), L::set (1.0f), L::set (0.6f));
            const V rectified = fast::tanh<L> (L::set (1.6f) * L::abs (xg)) * asym * side;
            return rectified + (fast::tanh<L> (L::set (2.0f) * h) - t2) * oneMinusAsym;
        }
        else if constexpr (mode == Mode::pentode)
        {
            // Beyond ±10^4 the curve is ±1 to a float's precision; clamped there, h^4 cannot
            // overflow (as it would from 2^32, turning a huge input into 0 or NaN).
            const V hc = L::min (L::max (h, L::set (-pentodeLimit)), L::set (pentodeLimit));
            return hc / fast::fourthRoot<L> (L::set (1.0f) + hc * hc * hc * hc) - pb;
        }
        else
        {
            return fast::tanh<L> (h) - tb;
        }
    }

    NORVA_LANES_INLINE V finish (V y) const noexcept
    {
        if constexpr (mode == Mode::wild)
            return L::set (0.8f) * y;
        else if constexpr (mode == Mode::pentode)
            return L::set (1.25f) * y;
        else
            return y / slope;
    }

    /** beforeScale with its first five derivatives (the first three only, the rest 0, for
        order 3), for High's shape. */
    struct Taylor
    {
        V value, d[5];
    };

    template <int order = 5>
    NORVA_LANES_INLINE Taylor beforeScaleTaylor (V xg) const noexcept
    {
        if constexpr (mode == Mode::wild)
        {
            const auto rectifier = rectifierTaylor<order> (xg);
            const V biased = fast::tanh<L> (L::set (2.0f) * (xg + bias));
            const V side = L::select (xg >= L::set (0.0f), L::set (1.0f), L::set (0.6f)) * asym;
            V b[5] = { zero(), zero(), zero(), zero(), zero() };
            tanhSlopes<order> (biased, L::set (2.0f), b);
            Taylor y { rectifier.value * side + (biased - t2) * oneMinusAsym,
                       { zero(), zero(), zero(), zero(), zero() } };
            for (int k = 0; k < order; ++k)
                y.d[k] = side * rectifier.d[k] + oneMinusAsym * b[k];
            return y;
        }
        else if constexpr (mode == Mode::pentode)
        {
            // h r with r = (1 + h^4)^(-1/4): with a = h r and p = r^4 (both at most 1, so
            // nothing overflows however far out h is), the derivatives are r^5, -5 a^3 r^6,
            // (30 a^6 - 15 a^2 p) r^7, (-210 a^9 + 345 a^5 p - 30 a p^2) r^8 and
            // (1680 a^12 - 6030 a^8 p + 2205 a^4 p^2 - 30 p^3) r^9.
            const V h = L::min (L::max (xg + bias, L::set (-pentodeLimit)), L::set (pentodeLimit));
            const V r = L::set (1.0f) / fast::fourthRoot<L> (L::set (1.0f) + (h * h) * (h * h));
            const V a = h * r, a2 = a * a, a4 = a2 * a2, p = (r * r) * (r * r);
            const V r5 = p * r, r6 = r5 * r, r7 = r6 * r, r8 = r7 * r, r9 = r8 * r;
            Taylor y { a - pb,
                       { r5, L::set (-5.0f) * a2 * a * r6, (L::set (30.0f) * a4 * a2 - L::set (15.0f) * a2 * p) * r7,
                         zero(), zero() } };
            if constexpr (order == 5)
            {
                y.d[3] =
                    (L::set (-210.0f) * a4 * a4 * a + L::set (345.0f) * a4 * a * p - L::set (30.0f) * a * p * p) * r8;
                y.d[4] = (L::set (1680.0f) * a4 * a4 * a4 - L::set (6030.0f) * a4 * a4 * p
                          + L::set (2205.0f) * a4 * p * p - L::set (30.0f) * p * p * p)
                    * r9;
            }
            return y;
        }
        else
        {
            const V t = fast::tanh<L> (xg + bias);
            Taylor y { t - tb, { zero(), zero(), zero(), zero(), zero() } };
            tanhSlopes<order> (t, L::set (1.0f), y.d);
            return y;
        }
    }

    /** Wild's rectifier alone, tanh (1.6 |xg|), with its derivatives (its argument's scale is
        1.6 sign (xg)). */
    template <int order = 5>
    static NORVA_LANES_INLINE Taylor rectifierTaylor (V xg) noexcept
    {
        Taylor y { fast::tanh<L> (L::set (1.6f) * L::abs (xg)), { zero(), zero(), zero(), zero(), zero() } };
        tanhSlopes<order> (y.value, L::select (xg >= L::set (0.0f), L::set (1.6f), L::set (-1.6f)), y.d);
        return y;
    }

    static float scaleOf (const TransferConstants& k) noexcept
    {
        if constexpr (mode == Mode::wild)
            return 0.8f;
        else if constexpr (mode == Mode::pentode)
            return 1.25f;
        else
            return 1.0f / k.slope;
    }

    V bias, asym, oneMinusAsym, t2, pb, tb, slope;

private:
    static NORVA_LANES_INLINE V zero() noexcept { return L::set (0.0f); }

    /** The first five derivatives of tanh (a x) from its value t: a^k times s, -2ts,
        s (6t² - 2), ts (16 - 24t²) and s (16 - 120t² + 120t⁴), with s = 1 - t². */
    template <int order = 5>
    static NORVA_LANES_INLINE void tanhSlopes (V t, V a, V* d) noexcept
    {
        const V t2 = t * t, s = L::set (1.0f) - t2;
        V p[5] = { s, L::set (-2.0f) * t * s, s * (L::set (6.0f) * t2 - L::set (2.0f)), zero(), zero() };
        if constexpr (order == 5)
        {
            p[3] = t * s * (L::set (16.0f) - L::set (24.0f) * t2);
            p[4] = s * (L::set (16.0f) - L::set (120.0f) * t2 + L::set (120.0f) * t2 * t2);
        }
        V scale = a;
        for (int k = 0; k < order; ++k)
        {
            d[k] = scale * p[k];
            scale = scale * a;
        }
    }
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

    NORVA_LANES_INLINE V operator() (V input) const noexcept { return transfer.finish (beforeScale (input)) * outGain; }

    /** The shape before the transfer curve's last factor and the make-up gain. */
    NORVA_LANES_INLINE V beforeScale (V input) const noexcept
    {
        return transfer.beforeScale (deadZone (input * inGain));
    }

    /** The dead zone of the gained input x. */
    NORVA_LANES_INLINE V deadZone (V x) const noexcept
    {
        // A NaN stays NaN: it is max's second operand.
        if constexpr (gated)
            return L::copySign (gatePlusOne * L::max (L::set (0.0f), L::abs (x) - gate), x);
        else
            return x;
    }

    V inGain, gate, gatePlusOne, outGain;
    Transfer<L, mode> transfer;
};

/** The dead zone and the transfer curve before its last factor, for an input already gained:
    what High's shape integrates. */
template <class L, Mode mode, bool gated>
struct GatedTransfer
{
    using V = typename L::V;

    GatedTransfer (const Curve& c, const TransferConstants& k) noexcept : shape (c, k) {}

    /** beforeScale of the dead zone's output with its derivatives in u: the dead zone's slope is gate + 1 outside it and 0
        inside, where the value is 0 too. */
    template <int order = 5>
    NORVA_LANES_INLINE typename Transfer<L, mode>::Taylor taylor (V u) const noexcept
    {
        auto y = shape.transfer.template beforeScaleTaylor<order> (shape.deadZone (u));
        if constexpr (gated)
        {
            const V slope = L::select (L::abs (u) > shape.gate, shape.gatePlusOne, L::set (0.0f));
            V scale = slope;
            for (auto& dk : y.d)
            {
                dk = dk * scale;
                scale = scale * slope;
            }
        }
        return y;
    }

    Shape<L, mode, gated> shape;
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

/** The output valve as High runs it: the two factors after tanh as one, so one division a
    sample fewer, a unit in the last place from OutputValve's (which Live and Standard keep to
    the bit). */
template <class L>
struct HighOutputValve
{
    using V = typename L::V;

    explicit HighOutputValve (const Curve& c) noexcept
        : outDrive (L::set ((float) c.outDrive)), factor (L::set ((float) (c.outScale / c.outDrive)))
    {
    }

    NORVA_LANES_INLINE V operator() (V v) const noexcept { return fast::tanh<L> (v * outDrive) * factor; }

    V outDrive, factor;
};

/** High's shape, a segment at a time: the shape's integrals along the straight line u(t) from
    one gained input u0 = inGain · x0 to the next, u1, plain (whole = the mean of shape (u(t)) over
    t in 0..1) and weighted by t (rising). Consecutive segments make High's output, rising of
    the segment before plus whole - rising of this one: the shape's output convolved with a
    triangle two inputs wide before it is sampled, so what the curve adds above the oversampled
    band folds back down by the triangle's sinc² (nulls at the oversampled rate and its
    multiples), one oversampled sample late. That is second-order antiderivative anti-aliasing,
    computed from the curve's derivatives rather than from antiderivatives: in floats nothing
    cancels, and every curve, Pentode's too, is integrated the same way.

    The curve's kinks (a cold bias's dead-zone edges at ±gate; Wild's rectifier at zero, inside
    the dead zone when there is one) split the segments that cross them, so every piece is
    smooth; inside the dead zone the shape is 0. Each piece is integrated from the curve's
    Taylor series about its middle, one evaluation a piece, long ones in parts.

    Every lane's result depends on its own segment alone, not on which segments share its
    vector (the host's block sizes and the instruction set's width decide that): a vector whose
    lanes need different ways works out each of them and each lane takes its own. */
template <class L, Mode mode, bool gated>
struct SegmentIntegrals
{
    using V = typename L::V;
    using Mask = typename L::Mask;

    /** Each segment, or each of the pieces its kinks cut it into, is integrated from the
        curve's value and first five derivatives at its middle, one evaluation a piece, where
        the piece's step in the curve's own argument (twice that for Wild's tanh (2 h) and
        Pentode's sharper knee) is at most partStep: nearly every one at 8x. Longer ones are
        cut into two, four or eight equal parts first. */
    static constexpr float partStep = 0.5f;
    static constexpr float lowOrderStep = 0.1f;

    SegmentIntegrals (const Curve& c, const TransferConstants& k) noexcept
        : curve (c, k), kink (L::set (gated ? (float) c.gate : 0.0f)),
          scale (L::set (Transfer<L, mode>::scaleOf (k) * (float) c.outGain)),
          stepScale (L::set ((float) ((1.0 + (gated ? c.gate : 0.0)) * (mode == Mode::triode ? 1.0 : 2.0))))
    {
    }

    /** The short segments' way for every lane: whether it stands for all of them (every step
        at most partStep). If not, operator() gives each lane its own way. The common case. */
    NORVA_LANES_INLINE bool shortWay (V u0, V u1, V& whole, V& rising) const noexcept
    {
        const V du = u1 - u0;
        const V step = L::abs (du) * stepScale;

        // Up to lowOrderStep the fourth and fifth derivatives' terms are below 1e-8 and left
        // out, as 0 (so each lane's sum is the same whichever its vector works out).
        const Mask fifth = step > L::set (lowOrderStep);
        // (Every Taylor is made whole, never default-made and assigned: on some instruction sets
        // the implicit constructor would be compiled outside the vectors' target.)
        const auto masked = [&] (typename Transfer<L, mode>::Taylor y)
        {
            y.d[3] = L::select (fifth, y.d[3], L::set (0.0f));
            y.d[4] = L::select (fifth, y.d[4], L::set (0.0f));
            return y;
        };
        const auto y = L::none (fifth) ? curve.template taylor<3> (u0 + L::set (0.5f) * du)
                                       : masked (curve.template taylor<5> (u0 + L::set (0.5f) * du));
        integrate (y, du, L::set (0.5f), L::set (1.0f), whole, rising);
        kinks<1> (u0, du, whole, rising);

        whole = whole * scale;
        rising = rising * scale;
        return L::all (step <= L::set (partStep));
    }

    /** After shortWay: the lanes whose steps are longer, each in as many parts as it needs. */
    NORVA_LANES_INLINE void longerWays (V u0, V u1, V& whole, V& rising) const noexcept
    {
        const V du = u1 - u0;
        const V step = L::abs (du) * stepScale;
        const Mask upToOne = step <= L::set (partStep), upToTwo = step <= L::set (2.0f * partStep),
                   upToFour = step <= L::set (4.0f * partStep); // a NaN's step is the longest
        const Mask two = L::andNot (upToOne, upToTwo), four = L::andNot (upToTwo, upToFour);

        V w = L::set (0.0f), r = L::set (0.0f);
        const auto take = [&] (Mask lanes)
        {
            whole = L::select (lanes, w * scale, whole);
            rising = L::select (lanes, r * scale, rising);
        };
        if (! L::none (two))
        {
            inParts<2> (u0, du, w, r);
            take (two);
        }
        if (! L::none (four))
        {
            inParts<4> (u0, du, w, r);
            take (four);
        }
        if (! L::all (upToFour))
        {
            inParts<8> (u0, du, w, r);
            take (L::negate (upToFour));
        }
    }

    /** Both ways: what High's shape takes for each lane. */
    NORVA_LANES_INLINE void operator() (V u0, V u1, V& whole, V& rising) const noexcept
    {
        if (! shortWay (u0, u1, whole, rising))
            longerWays (u0, u1, whole, rising);
    }

private:
    static constexpr bool kinked = gated || mode == Mode::wild;

    /** The segment in parts equal parts, or where it crosses a kink the two pieces either side
        in parts equal parts each (between them, the dead zone or nothing at Wild's single
        kink, the shape is 0). */
    template <int parts>
    NORVA_LANES_INLINE void inParts (V u0, V du, V& whole, V& rising) const noexcept
    {
        const V part = L::set (1.0f / (float) parts);
        whole = rising = L::set (0.0f);
        for (int p = 0; p < parts; ++p)
            addPiece (u0, du, L::set ((float) p + 0.5f) * part, part, whole, rising);
        kinks<parts> (u0, du, whole, rising);
    }

    /** Puts right the parts of a segment in parts parts that cross a kink. */
    template <int parts>
    NORVA_LANES_INLINE void kinks (V u0, V du, V& whole, V& rising) const noexcept
    {
        const V part = L::set (1.0f / (float) parts);
        if constexpr (mode == Mode::wild && ! gated)
        {
            // Wild's rectifier, side · tanh (1.6 |w|) (times asym), is 0.2 tanh (1.6 w) +
            // 0.8 tanh (1.6 |w|): smooth but for the second term's corner at 0. Each part was
            // integrated from its middle's side, as if that side's curve went on across 0; the
            // part that holds the crossing is put right by what the other side differs by,
            // 1.6 tanh (1.6 |w|), over its stretch beyond the crossing: one evaluation more,
            // not two pieces.
            const Mask crossing = crossesKink (u0, du);
            if (! L::none (crossing))
            {
                V at = L::set (0.0f), same = L::set (0.0f); // the one kink: where it is met and left
                kinksAlong (u0, du, at, same);
                const V start = L::min (L::floor (at * L::set ((float) parts)), L::set ((float) parts - 1.0f)) * part;
                const auto beforeMiddle = at < start + part * L::set (0.5f);
                const V from = L::select (beforeMiddle, start, at), to = L::select (beforeMiddle, at, start + part);
                const V middle = (from + to) * L::set (0.5f);
                V w = L::set (0.0f), r = L::set (0.0f);
                integrate (curve.shape.transfer.rectifierTaylor (u0 + middle * du), du, middle, to - from, w, r);
                const V weight = L::set (1.6f) * curve.shape.transfer.asym;
                whole = L::select (crossing, whole + w * weight, whole);
                rising = L::select (crossing, rising + r * weight, rising);
            }
        }
        else if constexpr (kinked)
        {
            const Mask crossing = crossesKink (u0, du);
            if (! L::none (crossing))
            {
                V first = L::set (0.0f), last = L::set (0.0f), w = L::set (0.0f), r = L::set (0.0f);
                kinksAlong (u0, du, first, last);
                const V before = first * part, after = (L::set (1.0f) - last) * part;
                for (int p = 0; p < parts; ++p)
                {
                    addPiece (u0, du, before * L::set ((float) p + 0.5f), before, w, r);
                    addPiece (u0, du, last + after * L::set ((float) p + 0.5f), after, w, r);
                }
                whole = L::select (crossing, w, whole);
                rising = L::select (crossing, r, rising);
            }
        }
    }

    NORVA_LANES_INLINE void addPiece (V u0, V du, V middle, V length, V& whole, V& rising) const noexcept
    {
        V w = L::set (0.0f), r = L::set (0.0f);
        taylorPiece (u0, du, middle, length, w, r);
        whole = whole + w;
        rising = rising + r;
    }

    /** The piece of the segment length long around t = middle, from the curve's Taylor series
        there in s = (t - middle) / length, over which u moves by D = length du:
        whole = length (f + f'' D² / 24 + f'''' D⁴ / 1920) and
        rising = middle whole + length² D (f' / 12 + f''' D² / 480 + f''''' D⁴ / 53760);
        the first terms left out are f⁽⁶⁾ D⁶ / 322560 and below. */
    NORVA_LANES_INLINE void taylorPiece (V u0, V du, V middle, V length, V& whole, V& rising) const noexcept
    {
        integrate (curve.taylor (u0 + middle * du), du, middle, length, whole, rising);
    }

    static NORVA_LANES_INLINE void integrate (const typename Transfer<L, mode>::Taylor& y, V du, V middle, V length,
                                              V& whole, V& rising) noexcept
    {
        const V step = length * du, step2 = step * step;
        whole =
            length * (y.value + step2 * (y.d[1] * L::set (1.0f / 24.0f) + step2 * y.d[3] * L::set (1.0f / 1920.0f)));
        rising = middle * whole
            + length * length * step
                * (y.d[0] * L::set (1.0f / 12.0f)
                   + step2 * (y.d[2] * L::set (1.0f / 480.0f) + step2 * y.d[4] * L::set (1.0f / 53760.0f)));
    }

    /** Where along the segment (t from 0 to 1) it meets the first kink and leaves the last,
        clamped to the segment (one that does not move meets none); between the two (the dead
        zone, or nothing at Wild's single kink) the shape is 0. */
    NORVA_LANES_INLINE void kinksAlong (V u0, V du, V& first, V& last) const noexcept
    {
        const auto moves = L::abs (du) > L::set (0.0f);
        const auto along = [&] (V at)
        { return L::min (L::max (L::set (0.0f), L::select (moves, (at - u0) / du, L::set (0.0f))), L::set (1.0f)); };
        const V a = along (L::set (0.0f) - kink), b = along (kink);
        first = L::min (a, b);
        last = L::max (a, b);
    }

    /** The segments that pass from one side of a kink to the other. One that only starts or
        ends on it is smooth along its length. */
    NORVA_LANES_INLINE Mask crossesKink (V u0, V du) const noexcept
    {
        const V u1 = u0 + du;
        const auto across = [&] (V at)
        {
            const Mask below0 = u0 < at;
            const Mask below1 = u1 < at;
            const Mask rises = L::both (below0, at < u1);
            const Mask falls = L::both (below1, at < u0);
            return L::either (rises, falls);
        };
        if constexpr (gated)
            return L::either (across (kink), across (L::set (0.0f) - kink));
        else
            return across (kink);
    }

    GatedTransfer<L, mode, gated> curve;
    V kink, scale, stepScale;
};
