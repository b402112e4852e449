/*
 * Turns knob settings into valve coefficients and runs the valve stage in place on one or two
 * channels. The rate-dependent coefficients come from prepare, which has to run before audio; the
 * rest come from curveFor. Both process and processPair go through processChannels, which shapes
 * each block into a scratch array, runs the filter recursions there and writes the output valve's
 * result back over the samples. Filter state is copied out of each Valve at the start and put back
 * at the end, so one Valve serves one stream and one caller at a time. The forced-baseline flag is
 * shared by all valves.
 */
#include "dsp/Valve.h"
#include "dsp/SimdPath.h"
#include "dsp/ValveKernels.h"
#include "dsp/ValveRecursion.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>

namespace sat
{

namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }
} // namespace

Curve curveFor (float drive, float bias, Mode mode, bool overdrive, float outLevel) noexcept
{
    const double d = drive, level = outLevel;
    const double od = overdrive ? 20.0 : 0.0;

    Curve c;
    // Drive 3 without overdrive gives 7.8 dB in (gain 2.45) and 4.68 dB back after the curve
    // (0.58), a net 3.12 dB for small signals.
    c.inGain = dbToGain (2.6 * d + od);
    c.outGain = std::pow (10.0, (0.6 * (2.6 * d) + 0.5 * od) / -20.0);

    // Maps the knob's 0..10 to -1..1, with 5 at zero. The dead zone grows with the square below
    // that: at unity input gain, bias 2.5 gives 0.03 and bias 0 gives 0.12. Input gains under 1
    // shrink it in proportion.
    const double biasNorm = ((double) bias - 5.0) / 5.0;
    c.gate = biasNorm < 0.0 ? 0.12 * biasNorm * biasNorm * std::min (c.inGain, 1.0) : 0.0;

    // Clamped, so a cold bias leaves each mode at its own floor: in Triode the offset is 0.18 up
    // to bias 5 and 0.58 at 10.
    const double bp = std::max (biasNorm, 0.0);
    switch (mode)
    {
        case Mode::pentode: c.bias = 0.22 * bp + 0.02; break;
        case Mode::wild: c.bias = 0.3 * bp + 0.1; break;
        case Mode::triode: c.bias = 0.4 * bp + 0.18; break;
    }

    c.asym = (biasNorm + 1.0) * 0.35 * 0.5 + 0.45;
    c.outScale = dbToGain ((level - 8.0) * 4.0);
    // The tanh drive stays at 0.35 up to level 8, then climbs to 2.95 at 10.
    c.outDrive = std::max (level - 8.0, 0.0) * 1.3 + 0.35;
    c.mode = mode;
    return c;
}

void Valve::prepare (double rate) noexcept
{
    dcY = dcX = lpState = env = s1 = s2 = 0.0;
    segment = {};
    gateOpen = true;

    dcCoef = std::exp (-(twoPi * dcBlockerHz) / rate);
    lpCoef = 1.0 - std::exp (-(twoPi * smootherHz) / rate);
    envRelease = std::exp (-1.0 / (envelopeReleaseSeconds * rate));

    // The gate moves a fixed share of the way per sample; scaled with the rate so it opens and
    // closes in the same time at every rate (the step is small enough that scaling it linearly
    // stays within 0.2 % of the exact exponential time constant).
    gateStep = gateStepAtReference * (gateReferenceRate / rate);

    // The cap keeps the corner below half the rate; it acts only at rates under 10 kHz. Dividing
    // by a0 leaves unity gain at zero frequency.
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
    segment = {};
    // Unlike prepare, this also restores the gate's gain. Coefficients and the averaging choice
    // stay, so no new prepare is needed.
    gate = 1.0;
    gateOpen = true;
}

double Valve::lowPassMagnitude (double hz, double rate) const noexcept
{
    // Evaluates the low-pass's transfer function on the unit circle. The rate must be the one
    // given to prepare, since the coefficients were derived from it.
    const std::complex<double> z1 = std::polar (1.0, -twoPi * hz / rate);
    return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1));
}

namespace
{
std::atomic<bool> baselineForced { false };

const ValveKernels& chosenKernels() noexcept
{
    return valveKernelsFor (baselineForced.load (std::memory_order_relaxed) ? simd::Target::baseline
                                                                            : simd::chosenTarget());
}

// The kernels' tables are indexed by the enum's value, so their order has to follow Mode's.
size_t modeIndex (Mode mode) noexcept { return (size_t) mode; }

} // namespace

const char* Valve::simdPath() noexcept { return chosenKernels().name; }

void Valve::forceBaseline (bool shouldForce) noexcept { baselineForced.store (shouldForce, std::memory_order_relaxed); }

void Valve::memorylessPasses (const float* in, float* shaped, float* out, int count, const Curve& curve) noexcept
{
    const auto& kernels = chosenKernels();
    const TransferConstants k (curve);
    kernels.shape[modeIndex (curve.mode)](in, shaped, count, curve, k);
    kernels.output (shaped, out, count, curve);
}

const TransferConstants& Valve::constantsFor (const Curve& curve) noexcept
{
    // Bias is the only curve field the constants depend on. Both members start out for bias 0, so
    // the cache is valid before the first call.
    if (! fast::exactlyEqual (curve.bias, constantsBias))
    {
        constants = TransferConstants (curve);
        constantsBias = curve.bias;
    }
    return constants;
}

ChannelFilters Valve::filtersFor (const Curve& curve, bool lowPass) const noexcept
{
    const bool isWild = curve.mode == Mode::wild;
    // Filled by position, so the order must match the fields of ChannelFilters. The differences
    // such as b1 - a1 * b0 are the input's weights in the low-pass states once the output is
    // substituted into the feedback. A gate of 0.12 passes 0.072 and 0.144 as its two levels; the
    // starvation gate runs only in Wild with bias below 5.
    return { curve.inGain,
             dcCoef,
             lpCoef,
             1.0 - lpCoef,
             envRelease,
             b0,
             a1,
             a2,
             b1 - a1 * b0,
             b2 - a2 * b0,
             0.6 * curve.gate,
             1.2 * curve.gate,
             gateStep,
             isWild,
             isWild && curve.gate > 0.0,
             lowPass };
}

ChannelMemory Valve::memory() const noexcept { return { dcY, dcX, lpState, env, gate, s1, s2, gateOpen }; }

// Must mirror memory(): a field missed here would fall back to its old value at the next call. The
// segment is absent because averagedShape is handed the valve's own.
void Valve::keep (const ChannelMemory& m) noexcept
{
    dcY = m.dcY;
    dcX = m.dcX;
    lpState = m.lpState;
    env = m.env;
    gate = m.gateGain;
    s1 = m.s1;
    s2 = m.s2;
    gateOpen = m.gateOpen;
}

namespace
{
constexpr int blockLength = 128;

/** One value per channel, made by make (channel). */
template <int channels, typename Make>
auto perChannel (Make&& make)
{
    using T = decltype (make (0));
    // Built inside the braces, so T needs no default constructor.
    if constexpr (channels == 1)
        return std::array<T, 1> { make (0) };
    else
        return std::array<T, 2> { make (0), make (1) };
}
} // namespace

/** The stage for one or two channels: the memoryless passes per channel, then the channels'
    filter recursions side by side, sample by sample, then the output valves. */
template <int channels>
void Valve::processChannels (Valve* const* valves, float* const* samples, int count, const Curve& curve,
                             bool lowPass) noexcept
{
    if (count <= 0)
        return;

    // Fetched once per call, so a change of the forced baseline takes effect at the next call, not
    // between blocks.
    const auto& kernels = chosenKernels();
    const auto shape = kernels.shape[modeIndex (curve.mode)];
    const auto averagedShape = kernels.averagedShape[modeIndex (curve.mode)];
    // The constants depend on the curve alone, so the first valve's cache serves both channels.
    const TransferConstants& k = valves[0]->constantsFor (curve);
    const auto filters = perChannel<channels> ([&] (int c) { return valves[c]->filtersFor (curve, lowPass); });
    auto memory = perChannel<channels> ([&] (int c) { return valves[c]->memory(); });
    float work[static_cast<std::size_t> (channels)][static_cast<std::size_t> (blockLength)];

    // The low-pass is not updated while it is off; it rests at zero, so switching it on (inside
    // the stage's 15 ms crossfade) starts it from rest, whatever it held before.
    if (! lowPass)
        for (auto& m : memory)
            m.s1 = m.s2 = 0.0;

    // A count of 300 runs as 128, 128 and 44; the local memory carries across, so the split leaves
    // no seam.
    for (int start = 0; start < count; start += blockLength)
    {
        const int n = std::min (blockLength, count - start);

        for (int c = 0; c < channels; ++c)
        {
            // Read per valve, and again for the output pass, so each channel's shape and output
            // kernels match.
            if (valves[c]->averaging)
                averagedShape (valves[c]->segment, samples[c] + start, work[c], n, curve, k);
            else
                shape (samples[c] + start, work[c], n, curve, k);
        }

        if constexpr (channels == 2)
        {
            // The recursions take the unshaped input beside the shaped block, so samples must stay
            // untouched until the output pass below overwrites them.
            kernels.recursePair (filters.data(), memory.data(), samples[0] + start, samples[1] + start, work[0],
                                 work[1], n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                work[0][i] = stepChannel (memory[0], filters[0], samples[0][start + i], work[0][i]);
        }

        for (int c = 0; c < channels; ++c)
            (valves[c]->averaging ? kernels.highOutput : kernels.output) (work[c], samples[c] + start, n, curve);
    }

    for (int c = 0; c < channels; ++c)
        valves[c]->keep (memory[(size_t) c]);
}

void Valve::process (float* samples, int count, const Curve& curve, bool lowPass) noexcept
{
    Valve* const valves[1] = { this };
    float* const channels[1] = { samples };
    processChannels<1> (valves, channels, count, curve, lowPass);
}

void Valve::processPair (Valve& left, Valve& right, float* leftSamples, float* rightSamples, int count,
                         const Curve& curve, bool lowPass) noexcept
{
    // The two valves must be distinct: one passed twice would have its state stored twice, the
    // right channel's winning.
    Valve* const valves[2] = { &left, &right };
    float* const channels[2] = { leftSamples, rightSamples };
    processChannels<2> (valves, channels, count, curve, lowPass);
}

} // namespace sat
