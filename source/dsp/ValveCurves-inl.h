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

    /** beforeScale with its first three derivatives, for High's shape on short segments. */
    struct Taylor
    {
        V value, first, second, third;
    };

    NORVA_LANES_INLINE Taylor beforeScaleTaylor (V xg) const noexcept
    {
        // tanh's derivatives from its value t: 1 - t², -2t (1 - t²), (6t² - 2)(1 - t²), each
        // times the argument's scale to its power.
        const auto slopes = [] (V t, V scale, V& d1, V& d2, V& d3)
        {
            const V flat = L::set (1.0f) - t * t;
            d1 = scale * flat;
            d2 = scale * scale * (L::set (-2.0f) * t * flat);
            d3 = scale * scale * scale * ((L::set (6.0f) * t * t - L::set (2.0f)) * flat);
        };

        if constexpr (mode == Mode::wild)
        {
            const V rectifier = fast::tanh<L> (L::set (1.6f) * L::abs (xg));
            const V biased = fast::tanh<L> (L::set (2.0f) * (xg + bias));
            const auto positive = xg >= L::set (0.0f);
            const V side = L::select (positive, L::set (1.0f), L::set (0.6f)) * asym;
            // tanh (1.6 |xg|) has the argument's scale 1.6 sign (xg).
            V r1, r2, r3, b1, b2, b3;
            slopes (rectifier, L::select (positive, L::set (1.6f), L::set (-1.6f)), r1, r2, r3);
            slopes (biased, L::set (2.0f), b1, b2, b3);
            return { rectifier * side + (biased - t2) * oneMinusAsym, side * r1 + oneMinusAsym * b1,
                     side * r2 + oneMinusAsym * b2, side * r3 + oneMinusAsym * b3 };
        }
        else if constexpr (mode == Mode::pentode)
        {
            // h / q with q = (1 + h^4)^(1/4): derivatives q^-5, -5 h^3 q^-9, (30 h^6 - 15 h^2) q^-13.
            const V h = L::min (L::max (xg + bias, L::set (-pentodeLimit)), L::set (pentodeLimit));
            const V h2 = h * h;
            const V r = L::set (1.0f) / fast::fourthRoot<L> (L::set (1.0f) + h2 * h2);
            const V r4 = (r * r) * (r * r);
            const V r5 = r4 * r, r9 = r5 * r4;
            return { h * r - pb, r5, L::set (-5.0f) * h2 * h * r9,
                     (L::set (30.0f) * h2 * h2 * h2 - L::set (15.0f) * h2) * (r9 * r4) };
        }
        else
        {
            const V t = fast::tanh<L> (xg + bias);
            Taylor y { t - tb, t, t, t };
            slopes (t, L::set (1.0f), y.first, y.second, y.third);
            return y;
        }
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

    NORVA_LANES_INLINE V operator() (V u) const noexcept { return shape.transfer.beforeScale (shape.deadZone (u)); }

    /** The same with its derivatives in u: the dead zone's slope is gate + 1 outside it and 0
        inside, where the value is 0 too. */
    NORVA_LANES_INLINE typename Transfer<L, mode>::Taylor taylor (V u) const noexcept
    {
        auto y = shape.transfer.beforeScaleTaylor (shape.deadZone (u));
        if constexpr (gated)
        {
            const V slope = L::select (L::abs (u) > shape.gate, shape.gatePlusOne, L::set (0.0f));
            y.first = y.first * slope;
            y.second = y.second * slope * slope;
            y.third = y.third * slope * slope * slope;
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
    computed by quadrature rather than from antiderivatives: in floats nothing cancels, and
    every curve, Pentode's too, is integrated the same way.

    The curve's kinks (a cold bias's dead-zone edges at ±gate; Wild's rectifier at zero, inside
    the dead zone when there is one) split the segments that cross them, so every piece is
    smooth and Gauss-Legendre nodes integrate it to a float's precision; inside the dead zone
    the shape is 0. Segments short against the curve's bends take two nodes, longer ones three
    (at the threshold the two differ by less than a float's rounding).

    Every lane's result depends on its own segment alone, not on which segments share its
    vector (the host's block sizes and the instruction set's width decide that): a vector that
    needs three nodes or a split somewhere works out both and each lane takes its own. */
template <class L, Mode mode, bool gated>
struct SegmentIntegrals
{
    using V = typename L::V;
    using Mask = typename L::Mask;

    /** How a segment is integrated, by its step in the curve's own argument (twice that for
        Wild's tanh (2 h) and Pentode's sharper knee): below taylorStep
        from the curve's value and derivatives at its middle (one evaluation); up to
        twoNodeStep by two Gauss-Legendre nodes, up to threeNodeStep by three; longer ones cut
        into two, then four, pieces of three nodes each. Where the ways meet they agree to
        about 1e-9 of the shape's range; beyond a step of 2 (a hot, fast signal at a hard
        drive) the error grows from 1e-7. */
    static constexpr float taylorStep = 0.03f;
    static constexpr float twoNodeStep = 0.125f;
    static constexpr float threeNodeStep = 0.5f;
    static constexpr float halvesStep = 1.0f;

    SegmentIntegrals (const Curve& c, const TransferConstants& k) noexcept
        : curve (c, k), kink (L::set (gated ? (float) c.gate : 0.0f)),
          scale (L::set (Transfer<L, mode>::scaleOf (k) * (float) c.outGain)),
          stepScale (L::set ((float) ((1.0 + (gated ? c.gate : 0.0)) * (mode == Mode::triode ? 1.0 : 2.0))))
    {
    }

    /** The short segments' way for every lane: whether it stands for all of them (every
        segment short and smooth); if not, operator() gives each lane its own way. The common
        case, and cheap: one evaluation a sample. */
    NORVA_LANES_INLINE bool shortWay (V u0, V u1, V& whole, V& rising) const noexcept
    {
        const V du = u1 - u0;
        taylor (u0, du, whole, rising);
        whole = whole * scale;
        rising = rising * scale;
        const Mask tiny = L::abs (du) * stepScale < L::set (taylorStep);
        if constexpr (kinked)
            return L::all (tiny) && L::none (crossesKink (u0, du));
        else
            return L::all (tiny);
    }

    NORVA_LANES_INLINE void operator() (V u0, V u1, V& whole, V& rising) const noexcept
    {
        const V du = u1 - u0;
        const V step = L::abs (du) * stepScale;
        const Mask tiny = step < L::set (taylorStep);
        const Mask upToTwo = step <= L::set (twoNodeStep);
        const Mask upToThree = step <= L::set (threeNodeStep);
        const Mask upToHalves = step <= L::set (halvesStep); // a NaN's step is the longest
        const Mask two = L::andNot (tiny, upToTwo), three = L::andNot (upToTwo, upToThree),
                   halves = L::andNot (upToThree, upToHalves);

        // The first way any lane takes is worked out for all, then the lanes of the others
        // take theirs.
        bool first = true;
        V w, r;
        const auto take = [&] (Mask lanes)
        {
            whole = first ? w : L::select (lanes, w, whole);
            rising = first ? r : L::select (lanes, r, rising);
            first = false;
        };
        if (! L::all (upToHalves))
        {
            smooth<3, 4> (u0, du, w, r);
            take (upToHalves);
        }
        if (! L::none (halves))
        {
            smooth<3, 2> (u0, du, w, r);
            take (halves);
        }
        if (! L::none (three))
        {
            smooth<3, 1> (u0, du, w, r);
            take (three);
        }
        if (! L::none (two))
        {
            smooth<2, 1> (u0, du, w, r);
            take (two);
        }
        if (! L::none (tiny))
        {
            taylor (u0, du, w, r);
            take (tiny);
        }

        if constexpr (kinked)
        {
            const Mask crossing = crossesKink (u0, du);
            if (! L::none (crossing))
            {
                const auto retake = [&] (Mask lanes)
                {
                    whole = L::select (lanes, w, whole);
                    rising = L::select (lanes, r, rising);
                };
                const Mask longest = L::andNot (upToHalves, crossing);
                if (! L::none (longest))
                {
                    split<3, 4> (u0, du, w, r);
                    retake (longest);
                }
                if (! L::none (L::both (halves, crossing)))
                {
                    split<3, 2> (u0, du, w, r);
                    retake (L::both (halves, crossing));
                }
                if (! L::none (L::both (three, crossing)))
                {
                    split<3, 1> (u0, du, w, r);
                    retake (L::both (three, crossing));
                }
                if (! L::none (L::both (upToTwo, crossing)))
                {
                    split<2, 1> (u0, du, w, r);
                    retake (L::both (upToTwo, crossing));
                }
            }
        }

        whole = whole * scale;
        rising = rising * scale;
    }

private:
    static constexpr bool kinked = gated || mode == Mode::wild;

    /** A short smooth segment from the curve's Taylor series about its middle, in s = t - 1/2:
        whole = f + f'' du^2 / 24, rising = whole / 2 + f' du / 12 + f''' du^3 / 480; the first
        terms left out are f'''' du^4 / 1920 and below. */
    NORVA_LANES_INLINE void taylor (V u0, V du, V& whole, V& rising) const noexcept
    {
        const auto y = curve.taylor (u0 + L::set (0.5f) * du);
        const V du2 = du * du;
        whole = y.value + y.second * du2 * L::set (1.0f / 24.0f);
        rising =
            whole * L::set (0.5f) + y.first * du * L::set (1.0f / 12.0f) + y.third * du2 * du * L::set (1.0f / 480.0f);
    }

    /** The segments that pass from one side of a kink to the other. One that only starts or
        ends on it is smooth along its length. */
    NORVA_LANES_INLINE Mask crossesKink (V u0, V du) const noexcept
    {
        const V u1 = u0 + du;
        const auto across = [&] (V at) { return L::either (L::both (u0<at, u1> at), L::both (u1<at, u0> at)); };
        if constexpr (gated)
            return L::either (across (kink), across (L::set (0.0f) - kink));
        else
            return across (kink);
    }

    /** The whole segment as one smooth piece, or as pieces equal parts of it. */
    template <int nodes, int parts>
    NORVA_LANES_INLINE void smooth (V u0, V du, V& whole, V& rising) const noexcept
    {
        if constexpr (parts > 1)
        {
            whole = rising = L::set (0.0f);
            for (int p = 0; p < parts; ++p)
                piece<nodes> (u0, du, L::set ((float) p / (float) parts), L::set (1.0f / (float) parts), whole, rising);
            return;
        }

        const V* at = nodes == 2 ? twoNodesOf : threeNodesOf;
        const V ya = curve (u0 + at[0] * du), yb = curve (u0 + at[1] * du);
        const V outer = L::set (nodes == 2 ? 0.5f : 5.0f / 18.0f);
        whole = (ya + yb) * outer;
        rising = (ya * at[0] + yb * at[1]) * outer;
        if constexpr (nodes == 3)
        {
            const V middle = curve (u0 + L::set (0.5f) * du);
            whole = whole + middle * L::set (8.0f / 18.0f);
            rising = rising + middle * L::set (4.0f / 18.0f);
        }
    }

    /** The segment in the pieces its kinks cut it into: where it meets each kink along it,
        clamped to the segment (a segment that does not move meets none), then the pieces before
        the first and after the last, each in parts equal parts; between the two (the dead zone,
        or nothing at Wild's single kink) the shape is 0. */
    template <int nodes, int parts>
    NORVA_LANES_INLINE void split (V u0, V du, V& whole, V& rising) const noexcept
    {
        const auto moves = L::abs (du) > L::set (0.0f);
        const auto along = [&] (V at)
        { return L::min (L::max (L::set (0.0f), L::select (moves, (at - u0) / du, L::set (0.0f))), L::set (1.0f)); };
        const V a = along (L::set (0.0f) - kink), b = along (kink);
        const V first = L::min (a, b), last = L::max (a, b);

        whole = rising = L::set (0.0f);
        const V before = first * L::set (1.0f / (float) parts),
                after = (L::set (1.0f) - last) * L::set (1.0f / (float) parts);
        for (int p = 0; p < parts; ++p)
        {
            piece<nodes> (u0, du, before * L::set ((float) p), before, whole, rising);
            piece<nodes> (u0, du, last + after * L::set ((float) p), after, whole, rising);
        }
    }

    /** Adds the piece from t = start, length long, by Gauss-Legendre's rule of that many nodes. */
    template <int nodes>
    NORVA_LANES_INLINE void piece (V u0, V du, V start, V length, V& whole, V& rising) const noexcept
    {
        const V* at = nodes == 2 ? twoNodesOf : threeNodesOf;
        const V outer = length * L::set (nodes == 2 ? 0.5f : 5.0f / 18.0f);
        const V ta = start + length * at[0], tb = start + length * at[1];
        add (curve (u0 + ta * du) * outer, ta, whole, rising);
        add (curve (u0 + tb * du) * outer, tb, whole, rising);
        if constexpr (nodes == 3)
        {
            const V tm = start + length * L::set (0.5f);
            add (curve (u0 + tm * du) * (length * L::set (8.0f / 18.0f)), tm, whole, rising);
        }
    }

    static NORVA_LANES_INLINE void add (V share, V t, V& whole, V& rising) noexcept
    {
        whole = whole + share;
        rising = rising + share * t;
    }

    GatedTransfer<L, mode, gated> curve;
    V kink, scale, stepScale;
    // Gauss-Legendre's outer nodes on 0..1 (the three-node rule's middle one is ½): ½ ∓ ½ / √3,
    // and ½ ∓ ½ √(3/5).
    V twoNodesOf[2] = { L::set (0.21132486540518711775f), L::set (0.78867513459481288225f) };
    V threeNodesOf[2] = { L::set (0.11270166537925831148f), L::set (0.88729833462074168852f) };
};
