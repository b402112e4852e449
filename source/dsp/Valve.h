#pragma once

#include "dsp/Choices.h"
#include "dsp/FastMath.h"

#include <type_traits>

/** The valve engine: knob settings, the coefficients derived from them and one channel's
    valve stage. Plain C++ with no framework dependency, so it can be tested and measured alone.
*/
namespace sat
{

template <typename V>
struct ValveFilters;
template <class L>
struct ValveMemory;

/** Snapshot of the six knobs that shape the valve, in the parameters' own units. */
struct Params
{
    float drive = 3.0f;
    float bias = 5.0f;
    Mode mode = Mode::triode;
    bool overdrive = false;
    bool filter = false;
    float outLevel = 8.0f;
};

/** Valve coefficients for one set of knob values (see curveFor). */
struct Curve
{
    double inGain = 1.0;   // linear gain into the valve
    double outGain = 1.0;  // make-up attenuation after the transfer curve
    double gate = 0.0;     // dead-zone threshold of a cold bias; 0 = none
    double bias = 0.0;     // DC offset before the transfer curve
    double asym = 0.0;     // share of the rectified component in Wild mode
    double outScale = 1.0; // small-signal gain of the output valve
    double outDrive = 0.4; // drive of the output valve's tanh
    Mode mode = Mode::triode;
};

/** Derives the valve coefficients: drive 2.6 dB per unit, overdrive +20 dB, 60 % of the
    drive's and half of the overdrive's decibels given back after the curve; bias below 5
    opens a dead zone, above 5 shifts the operating point; the output valve is unity at 8.
*/
Curve curveFor (float drive, float bias, Mode mode, bool overdrive, float outLevel) noexcept;

/*  The memoryless part of the stage (input gain, dead zone, transfer curve, make-up, output
    valve) runs in single precision: each value is the curve's (a double) rounded to a float,
    and every operation is a float's. It is written once (ValveCurves-inl.h), over the lane
    operations L (Lanes.h): the kernels (ValveKernels.cpp) run it on every instruction set's
    vectors, and the functions below, which the harmonics display draws with, on one float. */

/** Curve-dependent constants of the transfer functions, worked out once per bias, each with the
    transfer curve's own float operations at zero input, so silence in gives exactly 0 out. */
struct TransferConstants
{
    TransferConstants() noexcept : TransferConstants (Curve {}) {}

    explicit TransferConstants (const Curve& c) noexcept
        : t2 (fast::tanh (2.0f * (float) c.bias)),
          pb ((float) c.bias
              / fast::fourthRoot (1.0f + (float) c.bias * (float) c.bias * (float) c.bias * (float) c.bias)),
          tb (fast::tanh ((float) c.bias)), slope (1.0f - tb * tb)
    {
    }

    float t2, pb, tb, slope;
};

constexpr float pentodeLimit = 1.0e4f;

/** What High's shape (SegmentIntegrals) carries from one block to the next: the last input, the
    rising integral of the segment that ended at it, and the outputs held back (seven, so that
    with the integrals' own delay of one the shape comes a whole sample late at the base rate
    of 8x and the latency stays whole without the fractional allpass). */
struct SegmentMemory
{
    static constexpr int held = 7;

    float input = 0.0f;
    float rising = 0.0f;
    float heldBack[held] = {};
};

#include "dsp/ValveCurves-inl.h"

/** Calls f with the curve's mode as a compile-time constant (std::integral_constant). */
template <typename F>
decltype (auto) withMode (Mode mode, F&& f)
{
    switch (mode)
    {
        case Mode::wild: return f (std::integral_constant<Mode, Mode::wild> {});
        case Mode::pentode: return f (std::integral_constant<Mode, Mode::pentode> {});
        case Mode::triode: break;
    }
    return f (std::integral_constant<Mode, Mode::triode> {});
}

/** The transfer curve of the curve's mode for one gated input. */
inline float transfer (float xg, const Curve& c, const TransferConstants& k) noexcept
{
    return withMode (c.mode,
                     [&] (auto mode) { return Transfer<ScalarLanes<float>, decltype (mode)::value> (c, k) (xg); });
}

/** Input gain, dead zone, transfer curve and make-up gain for one input. */
inline float shape (float input, const Curve& c, const TransferConstants& k) noexcept
{
    return withMode (c.mode,
                     [&] (auto mode)
                     {
                         using S = ScalarLanes<float>;
                         constexpr auto m = decltype (mode)::value;
                         return c.gate > 0.0 ? Shape<S, m, true> (c, k) (input) : Shape<S, m, false> (c, k) (input);
                     });
}

/** The output valve for one value. */
inline float outputValve (float v, const Curve& c) noexcept { return OutputValve<ScalarLanes<float>> (c) (v); }

/** The memoryless part of the stage without envelope, gate and filters: what the harmonics
    display analyses. */
inline float staticChain (float input, const Curve& c, const TransferConstants& k) noexcept
{
    return outputValve (shape (input, c, k), c);
}

/** One channel's valve stage, run at the oversampled rate.

    Per sample: input gain, dead zone, transfer curve, make-up gain, the Wild mode's
    starvation gate, an 8 Hz DC blocker, a 14 kHz smoother (Triode and Pentode), an optional
    4.5 kHz low-pass and the output valve. The curves in single precision, the recursions
    (envelope, gate, filters) in double; float samples in place.
    State carries from call to call, so consecutive chunks join without steps. Real-time safe.
*/
class Valve
{
public:
    static constexpr double dcBlockerHz = 8.0;
    static constexpr double smootherHz = 14000.0; // Triode and Pentode only
    static constexpr double envelopeReleaseSeconds = 0.08;
    static constexpr double lowPassHz = 4500.0;      // the Filter switch
    static constexpr double lowPassDamping = 1.4142; // 1/Q: √2, Butterworth
    static constexpr double gateReferenceRate = 192000.0;
    static constexpr double gateStepAtReference = 0.002; // ≈ 2.6 ms time constant

    /** Sets the filters and envelope for the oversampled rate and clears their memory;
        keeps the gate's gain (it only moves with the signal). */
    void prepare (double oversampledRate) noexcept;

    /** Forgets everything heard: filters, envelope and gate back to their rest state. */
    void reset() noexcept;

    /** High's shape: each input's shape averaged along the segments to its neighbours
        (SegmentIntegrals, ValveCurves-inl.h), which keeps the curve's harmonics above the
        oversampled band from folding back; the output comes averagedShapeDelay oversampled
        samples later. Off (the default), the shape is taken at each input, as Live and
        Standard do. Takes effect from the next block. */
    void averageShape (bool shouldAverage) noexcept { averaging = shouldAverage; }

    static constexpr float averagedShapeDelay = 1.0f + SegmentMemory::held;

    /** Processes count samples in place through the curve, with the 4.5 kHz low-pass when
        lowPass (the Filter switch). */
    void process (float* samples, int count, const Curve& curve, bool lowPass) noexcept;

    /** The same for two channels at once, each through its own valve; the two channels'
        filter recursions run side by side (in one 128-bit vector), so neither waits on the
        other's latency. The same operations and results as process on each. */
    static void processPair (Valve& left, Valve& right, float* leftSamples, float* rightSamples, int count,
                             const Curve& curve, bool lowPass) noexcept;

    /** The memoryless passes alone, as process runs them on the current path, with no envelope,
        gate or filters: shaped[i] is shape (in[i]) and out[i] outputValve (shaped[i]). For
        tests: what staticChain draws must be what the audio path computes. */
    static void memorylessPasses (const float* in, float* shaped, float* out, int count, const Curve& curve) noexcept;

    /** The instruction set the valve's kernels run on: "avx2", "sse4", "neon", or the x86-64
        baseline ("sse2", or "scalar" where the vector library has no SSE2 build). */
    static const char* simdPath() noexcept;

    /** Makes processing from now on use the baseline path, as NORVA_SIMD=baseline
        does; false returns to the processor's best. For tests and benchmarks. */
    static void forceBaseline (bool shouldForce) noexcept;

    /** The input envelope (peak follower with an 80 ms release), in units of the valve's input. */
    double envelope() const noexcept { return env; }

    /** The Wild mode's starvation gate: its gain (0..1) and whether it is open. */
    double gateGain() const noexcept { return gate; }
    bool isGateOpen() const noexcept { return gateOpen; }

    /** The 4.5 kHz low-pass's response at frequency hz for the rate given to prepare. */
    double lowPassMagnitude (double hz, double oversampledRate) const noexcept;

private:
    /** The stateful part's coefficients for this curve, and its memory taken out and put
        back, for the recursions (ValveRecursion.h) to run on in locals. */
    ValveFilters<double> filtersFor (const Curve& curve, bool lowPass) const noexcept;
    ValveMemory<ScalarLanes<double>> memory() const noexcept;
    void keep (const ValveMemory<ScalarLanes<double>>& memory) noexcept;

    template <int channels>
    static void processChannels (Valve* const*, float* const*, int, const Curve&, bool lowPass) noexcept;

    /** The transfer constants for the curve's bias, worked out again only when it moves (they
        take three library calls, and the chain calls every 32 host samples). */
    const TransferConstants& constantsFor (const Curve& curve) noexcept;

    double constantsBias = 0.0;
    TransferConstants constants;

    bool averaging = false;
    SegmentMemory segment;

    double dcY = 0.0, dcX = 0.0, dcCoef = 0.9999;
    double lpState = 0.0, lpCoef = 0.3;
    double env = 0.0, envRelease = 0.999;
    double gate = 1.0, gateStep = gateStepAtReference;
    bool gateOpen = true;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

} // namespace sat
