#include "dsp/Valve.h"

#include <algorithm>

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

    dcCoef = std::exp (-50.26548245743669 / rate);
    lpCoef = 1.0 - std::exp (-87964.5943005142 / rate);
    envRelease = std::exp (-1.0 / (0.08 * rate));

    const double fc = std::min (0.45 * rate, 4500.0);
    const double w = twoPi * fc / rate;
    const double cosw = std::cos (w);
    const double alpha = std::sin (w) / 1.4142;
    const double a0 = 1.0 + alpha;
    b0 = 0.5 * (1.0 - cosw) / a0;
    b1 = (1.0 - cosw) / a0;
    b2 = 0.5 * (1.0 - cosw) / a0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;
}

void Valve::process (float* samples, int count, const Params& params, const Curve& curve) noexcept
{
    if (count <= 0)
        return;

    const TransferConstants k (curve);
    const bool isWild = params.mode == wild;
    const bool gating = isWild && curve.gate > 0.0;
    const double closeBelow = 0.6 * curve.gate, openAbove = 1.2 * curve.gate;

    for (int i = 0; i < count; ++i)
    {
        const double x = (double) samples[i] * curve.inGain;
        double y = transfer (deadZone (x, curve.gate), curve, k) * curve.outGain;

        const double ax = std::abs (x);
        env = ax > env ? ax : env * envRelease;

        if (gating)
        {
            if (gateOpen && closeBelow > env)
                gateOpen = false;
            else if (! gateOpen && env > openAbove)
                gateOpen = true;

            gateGain += ((gateOpen ? 1.0 : 0.0) - gateGain) * 0.002;
            y *= gateGain;
        }

        double d = dcCoef * dcY + y - dcX;
        dcX = y;
        dcY = d;

        if (! isWild)
        {
            lpState += (d - lpState) * lpCoef;
            d = lpState;
        }

        const double e = b0 * d + s1;
        s1 = b1 * d - a1 * e + s2;
        s2 = b2 * d - a2 * e;

        samples[i] = (float) outputValve (params.filter ? e : d, curve);
    }
}

} // namespace sat
