// No include guard, on purpose: see below.

/*  The valve's memoryless passes, written once for any number of double lanes.

    Valve.cpp includes this file once per instruction set, each time inside a namespace of its
    own (within an unnamed one) that first defines `Lanes` (the vector type and its operations,
    as explicit intrinsics) and NORVA_LANES (that set's target attribute, empty for the
    baseline). Every function here therefore carries the attribute of exactly one instruction
    set and has internal linkage: there is no shared inline copy the linker could pick from the
    AVX2 object code for the baseline path, and AVX2 code runs only behind the dispatch.

    Each function performs the scalar code's operations (Valve.h, FastMath.h) in the same order
    on every lane, with no fused multiply-add (no target here enables one), so each lane's result
    is the scalar result to the bit.
*/

using V = Lanes::V;

// The helpers below are always inlined: GCC otherwise keeps the exponential's series out of
// line on AVX2, and every call then spills the caller's live vectors (10 % of a frame's time).
#define NORVA_LANES_INLINE [[gnu::always_inline]] NORVA_LANES inline

/** a + b · x on each lane, in that order. */
NORVA_LANES_INLINE V plusTimes (V a, V b, V x) noexcept { return Lanes::add (a, Lanes::mul (b, x)); }

/** fast::expReduced on each lane. */
NORVA_LANES_INLINE V expReducedLanes (V r) noexcept
{
    V c[fast::expPolynomialLength];
    for (int i = 0; i < fast::expPolynomialLength; ++i)
        c[i] = Lanes::set (fast::expPolynomial[i]);

    const V r2 = Lanes::mul (r, r);
    const V r4 = Lanes::mul (r2, r2);
    const V r8 = Lanes::mul (r4, r4);
    const V low = plusTimes (Lanes::add (c[0], r), plusTimes (c[2], c[3], r), r2);
    const V mid = plusTimes (plusTimes (c[4], c[5], r), plusTimes (c[6], c[7], r), r2);
    const V high = plusTimes (plusTimes (c[8], c[9], r), plusTimes (c[10], c[11], r), r2);
    return plusTimes (plusTimes (low, mid, r4), high, r8);
}

/** fast::tanh on each lane. */
NORVA_LANES_INLINE V tanhLanes (V x) noexcept
{
    // std::min (2|x|, 40) returns the first operand when it is NaN, as Lanes::min (40, y) does.
    const V y = Lanes::min (Lanes::set (40.0), Lanes::mul (Lanes::set (2.0), Lanes::abs (x)));

    const V shifted = Lanes::add (Lanes::mul (y, Lanes::set (fast::log2e)), Lanes::set (fast::roundingShift));
    const V k = Lanes::sub (shifted, Lanes::set (fast::roundingShift));
    const V r = Lanes::sub (y, Lanes::mul (k, Lanes::set (fast::ln2)));
    const V e = Lanes::mul (expReducedLanes (r), Lanes::powerOfTwo (shifted));

    // The quotient is never negative, so or-ing in x's sign bit is copysign.
    return Lanes::orSign (Lanes::div (Lanes::sub (e, Lanes::set (1.0)), Lanes::add (e, Lanes::set (1.0))), x);
}

/** The memoryless pass for one mode, per lane exactly transfer (deadZone (x · inGain)) · outGain.
    Without a gate (bias 5 and up) the dead zone gives x back to the bit, so it is left out. */
template <Mode mode, bool gated>
struct ShapeLanes
{
    NORVA_LANES explicit ShapeLanes (const Curve& c, const TransferConstants& k) noexcept
        : inGain (Lanes::set (c.inGain)), gate (Lanes::set (c.gate)), gatePlusOne (Lanes::set (c.gate + 1.0)),
          bias (Lanes::set (c.bias)), asym (Lanes::set (c.asym)), oneMinusAsym (Lanes::set (1.0 - c.asym)),
          outGain (Lanes::set (c.outGain)), t2 (Lanes::set (k.t2)), pb (Lanes::set (k.pb)), tb (Lanes::set (k.tb)),
          slope (Lanes::set (k.slope))
    {
    }

    NORVA_LANES V operator() (V input) const noexcept
    {
        const V x = Lanes::mul (input, inGain);

        // deadZone: std::max (|x| - gate, 0) keeps a NaN, as Lanes::max (0, d) does.
        V xg = x;
        if constexpr (gated)
        {
            const V open = Lanes::max (Lanes::set (0.0), Lanes::sub (Lanes::abs (x), gate));
            xg = Lanes::copySign (Lanes::mul (gatePlusOne, open), x);
        }
        const V h = Lanes::add (xg, bias);

        V shaped;
        if constexpr (mode == Mode::wild)
        {
            const V side = Lanes::select (Lanes::atLeastZero (xg), Lanes::set (1.0), Lanes::set (0.6));
            const V rectified =
                Lanes::mul (Lanes::mul (tanhLanes (Lanes::mul (Lanes::set (1.6), Lanes::abs (xg))), asym), side);
            const V balanced = Lanes::mul (Lanes::sub (tanhLanes (Lanes::mul (Lanes::set (2.0), h)), t2), oneMinusAsym);
            shaped = Lanes::mul (Lanes::set (0.8), Lanes::add (rectified, balanced));
        }
        else if constexpr (mode == Mode::pentode)
        {
            const V h4 = Lanes::mul (Lanes::mul (Lanes::mul (h, h), h), h);
            const V root = Lanes::sqrt (Lanes::sqrt (Lanes::add (Lanes::set (1.0), h4)));
            shaped = Lanes::mul (Lanes::set (1.25), Lanes::sub (Lanes::div (h, root), pb));
        }
        else
        {
            shaped = Lanes::div (Lanes::sub (tanhLanes (h), tb), slope);
        }

        return Lanes::mul (shaped, outGain);
    }

    V inGain, gate, gatePlusOne, bias, asym, oneMinusAsym, outGain, t2, pb, tb, slope;
};

/** The output valve on each lane, exactly outputValve (v) rounded to float. */
struct OutputLanes
{
    NORVA_LANES explicit OutputLanes (const Curve& c) noexcept
        : outScale (Lanes::set (c.outScale)), outDrive (Lanes::set (c.outDrive))
    {
    }

    NORVA_LANES V operator() (V v) const noexcept
    {
        return Lanes::div (Lanes::mul (tanhLanes (Lanes::mul (v, outDrive)), outScale), outDrive);
    }

    V outScale, outDrive;
};

/*  The block loops run four vectors per step, so that four of tanh's chains of dependent
    operations are in flight at once. A last partial vector goes through a zero-padded copy, so
    every sample takes the same arithmetic whatever the block's length. */

template <Mode mode, bool gated>
NORVA_LANES void shapeLoop (const float* in, double* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    constexpr int w = Lanes::width;
    const ShapeLanes<mode, gated> shape (c, k);
    int i = 0;

    for (; i + 4 * w <= n; i += 4 * w)
    {
        const V a = shape (Lanes::loadFloats (in + i));
        const V b = shape (Lanes::loadFloats (in + i + w));
        const V e = shape (Lanes::loadFloats (in + i + 2 * w));
        const V d = shape (Lanes::loadFloats (in + i + 3 * w));
        Lanes::store (out + i, a);
        Lanes::store (out + i + w, b);
        Lanes::store (out + i + 2 * w, e);
        Lanes::store (out + i + 3 * w, d);
    }

    for (; i + w <= n; i += w)
        Lanes::store (out + i, shape (Lanes::loadFloats (in + i)));

    if (i < n)
    {
        float part[w] = {};
        double result[w];
        for (int j = 0; j < n - i; ++j)
            part[j] = in[i + j];
        Lanes::store (result, shape (Lanes::loadFloats (part)));
        for (int j = 0; j < n - i; ++j)
            out[i + j] = result[j];
    }
}

template <Mode mode>
NORVA_LANES void shapeBlock (const float* in, double* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    if (c.gate > 0.0)
        shapeLoop<mode, true> (in, out, n, c, k);
    else
        shapeLoop<mode, false> (in, out, n, c, k);
}

NORVA_LANES void outputBlock (const double* in, float* out, int n, const Curve& c) noexcept
{
    constexpr int w = Lanes::width;
    const OutputLanes valve (c);
    int i = 0;

    for (; i + 4 * w <= n; i += 4 * w)
    {
        const V a = valve (Lanes::load (in + i));
        const V b = valve (Lanes::load (in + i + w));
        const V e = valve (Lanes::load (in + i + 2 * w));
        const V d = valve (Lanes::load (in + i + 3 * w));
        Lanes::storeFloats (out + i, a);
        Lanes::storeFloats (out + i + w, b);
        Lanes::storeFloats (out + i + 2 * w, e);
        Lanes::storeFloats (out + i + 3 * w, d);
    }

    for (; i + w <= n; i += w)
        Lanes::storeFloats (out + i, valve (Lanes::load (in + i)));

    if (i < n)
    {
        double part[w] = {};
        float result[w];
        for (int j = 0; j < n - i; ++j)
            part[j] = in[i + j];
        Lanes::storeFloats (result, valve (Lanes::load (part)));
        for (int j = 0; j < n - i; ++j)
            out[i + j] = result[j];
    }
}

const ValveKernels kernels { { shapeBlock<Mode::triode>, shapeBlock<Mode::pentode>, shapeBlock<Mode::wild> },
                             outputBlock,
                             Lanes::name };

#undef NORVA_LANES_INLINE
