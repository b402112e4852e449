#include "dsp/Valve.h"

#include <algorithm>
#include <array>
#include <complex>

namespace sat
{

namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }
} // namespace

Curve curveFor (float drive, float bias, int mode, bool overdrive, float outLevel) noexcept
{
    const double d = drive, level = outLevel;
    const double od = overdrive ? 20.0 : 0.0;

    Curve c;
    c.inGain = dbToGain (2.6 * d + od);
    c.outGain = std::pow (10.0, (0.6 * (2.6 * d) + 0.5 * od) / -20.0);

    const double biasNorm = ((double) bias - 5.0) / 5.0;
    c.gate = biasNorm < 0.0 ? 0.12 * biasNorm * biasNorm * std::min (c.inGain, 1.0) : 0.0;

    const double bp = std::max (biasNorm, 0.0);
    switch (mode)
    {
        case pentode: c.bias = 0.22 * bp + 0.02; break;
        case wild:    c.bias = 0.3 * bp + 0.1; break;
        default:      c.bias = 0.4 * bp + 0.18; break;
    }

    c.asym = (biasNorm + 1.0) * 0.35 * 0.5 + 0.45;
    c.outScale = dbToGain ((level - 8.0) * 4.0);
    c.outDrive = std::max (level - 8.0, 0.0) * 1.3 + 0.35;
    c.mode = mode;
    return c;
}

void Valve::prepare (double rate) noexcept
{
    dcY = dcX = lpState = env = s1 = s2 = 0.0;
    gateOpen = true;

    dcCoef = std::exp (-(twoPi * dcBlockerHz) / rate);
    lpCoef = 1.0 - std::exp (-(twoPi * smootherHz) / rate);
    envRelease = std::exp (-1.0 / (envelopeReleaseSeconds * rate));

    // The gate moves a fixed share of the way per sample; scaled with the rate so it opens and
    // closes in the same time at every rate (the step is small enough that scaling it linearly
    // stays within 0.2 % of the exact exponential time constant).
    gateStep = gateStepAtReference * (gateReferenceRate / rate);

    const double fc = std::min (0.45 * rate, lowPassHz);
    const double w = twoPi * fc / rate;
    const double cosw = std::cos (w);
    const double alpha = std::sin (w) / lowPassDamping;
    const double a0 = 1.0 + alpha;
    b0 = 0.5 * (1.0 - cosw) / a0;
    b1 = (1.0 - cosw) / a0;
    b2 = 0.5 * (1.0 - cosw) / a0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;
}

void Valve::reset() noexcept
{
    dcY = dcX = lpState = env = s1 = s2 = 0.0;
    gate = 1.0;
    gateOpen = true;
}

double Valve::lowPassMagnitude (double hz, double rate) const noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -twoPi * hz / rate);
    return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1));
}

namespace
{
/** Gain, dead zone, transfer curve and make-up gain: memoryless, so the samples are
    independent and the loop vectorises; one loop per mode keeps the mode out of it. */
template <int mode>
void shapeBlock (const float* in, double* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    Curve fixed = c;
    fixed.mode = mode;
    for (int i = 0; i < n; ++i)
        out[i] = transfer (deadZone ((double) in[i] * c.inGain, c.gate), fixed, k) * c.outGain;
}

} // namespace

/** The per-sample coefficients of the stateful part, fixed for a call. */
struct Valve::Filters
{
    Filters (const Valve& v, const Params& params, const Curve& curve) noexcept
        : inGain (curve.inGain), dcCoef (v.dcCoef), lpCoef (v.lpCoef), envRelease (v.envRelease),
          b0 (v.b0), b1 (v.b1), b2 (v.b2), a1 (v.a1), a2 (v.a2),
          closeBelow (0.6 * curve.gate), openAbove (1.2 * curve.gate), gateStep (v.gateStep),
          isWild (params.mode == wild), gating (params.mode == wild && curve.gate > 0.0), filter (params.filter)
    {
    }

    double inGain, dcCoef, lpCoef, envRelease, b0, b1, b2, a1, a2, closeBelow, openAbove, gateStep;
    bool isWild, gating, filter;
};

/** A valve's memory, held in locals through a block so it can live in registers. */
struct Valve::Memory
{
    explicit Memory (const Valve& v) noexcept
        : dcY (v.dcY), dcX (v.dcX), lpState (v.lpState), env (v.env), gateGain (v.gate), s1 (v.s1), s2 (v.s2),
          gateOpen (v.gateOpen)
    {
    }

    void storeTo (Valve& v) const noexcept
    {
        v.dcY = dcY;
        v.dcX = dcX;
        v.lpState = lpState;
        v.env = env;
        v.gate = gateGain;
        v.s1 = s1;
        v.s2 = s2;
        v.gateOpen = gateOpen;
    }

    /** Envelope, starvation gate, DC blocker, 14 kHz smoother and low-pass for one sample, in
        the stage's order; returns what feeds the output valve. */
    double step (const Filters& f, float input, double shaped) noexcept
    {
        const double ax = std::abs ((double) input * f.inGain);
        env = ax > env ? ax : env * f.envRelease;

        double y = shaped;
        if (f.gating)
        {
            if (gateOpen && f.closeBelow > env)
                gateOpen = false;
            else if (! gateOpen && env > f.openAbove)
                gateOpen = true;

            gateGain += ((gateOpen ? 1.0 : 0.0) - gateGain) * f.gateStep;
            y *= gateGain;
        }

        double d = f.dcCoef * dcY + y - dcX;
        dcX = y;
        dcY = d;

        if (! f.isWild)
        {
            lpState += (d - lpState) * f.lpCoef;
            d = lpState;
        }

        const double e = f.b0 * d + s1;
        s1 = f.b1 * d - f.a1 * e + s2;
        s2 = f.b2 * d - f.a2 * e;

        return f.filter ? e : d;
    }

    double dcY, dcX, lpState, env, gateGain, s1, s2;
    bool gateOpen;
};

namespace
{
constexpr int blockLength = 128;

void shape (const float* in, double* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    switch (c.mode)
    {
        case wild:    shapeBlock<wild> (in, out, n, c, k); break;
        case pentode: shapeBlock<pentode> (in, out, n, c, k); break;
        default:      shapeBlock<triode> (in, out, n, c, k); break;
    }
}

/** One value per channel, made by make (channel). */
template <int channels, typename Make>
auto perChannel (Make&& make)
{
    using T = decltype (make (0));
    if constexpr (channels == 1)
        return std::array<T, 1> { make (0) };
    else
        return std::array<T, 2> { make (0), make (1) };
}

/** The output valve over a block, back to float samples. */
void outputStage (const double* in, float* out, int n, const Curve& c) noexcept
{
    const double outScale = c.outScale, outDrive = c.outDrive;
    for (int i = 0; i < n; ++i)
        out[i] = (float) (fast::tanh (in[i] * outDrive) * outScale / outDrive);
}
} // namespace

/** The stage for one or two channels: the memoryless passes per channel, then the channels'
    filter recursions interleaved sample by sample, then the output valves. */
template <int channels>
void Valve::processChannels (Valve* const* valves, float* const* samples, int count, const Params& params, const Curve& curve) noexcept
{
    if (count <= 0)
        return;

    const TransferConstants k (curve);
    const auto filters = perChannel<channels> ([&] (int c) { return Filters (*valves[c], params, curve); });
    auto memory = perChannel<channels> ([&] (int c) { return Memory (*valves[c]); });
    double work[channels][blockLength];

    for (int start = 0; start < count; start += blockLength)
    {
        const int n = std::min (blockLength, count - start);

        for (int c = 0; c < channels; ++c)
            shape (samples[c] + start, work[c], n, curve, k);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                work[c][i] = memory[c].step (filters[c], samples[c][start + i], work[c][i]);
        for (int c = 0; c < channels; ++c)
            outputStage (work[c], samples[c] + start, n, curve);
    }

    for (int c = 0; c < channels; ++c)
        memory[c].storeTo (*valves[c]);
}

void Valve::process (float* samples, int count, const Params& params, const Curve& curve) noexcept
{
    Valve* const valves[1] = { this };
    float* const channels[1] = { samples };
    processChannels<1> (valves, channels, count, params, curve);
}

void Valve::processPair (Valve& left, Valve& right, float* leftSamples, float* rightSamples, int count, const Params& params,
                         const Curve& curve) noexcept
{
    Valve* const valves[2] = { &left, &right };
    float* const channels[2] = { leftSamples, rightSamples };
    processChannels<2> (valves, channels, count, params, curve);
}

} // namespace sat
