/*
 * Checks the valve from its knobs to its samples: the coefficients curveFor derives, the curves
 * built on them, the dead zone and Wild's gate, the filters, and High's segment integrals. A
 * typical test makes a Curve and a prepared Valve, then runs tones through it in place, so a later
 * block starts from the state the earlier ones left and their order matters. Expected results come
 * from worked tables, from slow or scalar reference code, or from a second valve fed differently.
 * Where both sides must do the same arithmetic they are compared exactly, elsewhere within a
 * tolerance.
 */
#include "dsp/Valve.h"
#include "support/Printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
// tone() and preparedValve() share this rate; a valve prepared at another one would see different
// frequencies from those the tests name.
constexpr double rate = 192000.0; // a 48 kHz host, oversampled 4x

// The tests read back just the filter switch from the result; the mode reaches the valve through
// the Curve, so the two must be given the same mode.
sat::Params paramsFor (sat::Mode mode, bool filter = false)
{
    sat::Params p;
    p.mode = mode;
    p.filter = filter;
    return p;
}

std::vector<float> tone (double amplitude, int length, double frequency = 1000.0)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / rate));
    return x;
}

sat::Valve preparedValve()
{
    sat::Valve v;
    v.prepare (rate);
    return v;
}
} // namespace

// The knobs come first, then what curveFor must make of them. Bias 0, 2.5 and 5 give a gate of
// 0.12, 0.03 and 0, and an asym of 0.45, 0.5375 and 0.625.
struct CurveCase
{
    float drive, bias;
    sat::Mode mode;
    bool overdrive;
    float outLevel;
    double inGain, outGain, gate, biasOffset, asym, outScale, outDrive;
};

TEST (CurveFor, DerivesCoefficientsFromTheKnobs)
{
    // Expected values worked out independently from the documented formulas.
    const CurveCase cases[] = {
        { 3.0f, 5.0f, sat::Mode::triode, false, 8.0f, 2.4547089, 0.5834451, 0.0, 0.18, 0.625, 1.0, 0.35 },
        { 3.0f, 5.0f, sat::Mode::pentode, false, 8.0f, 2.4547089, 0.5834451, 0.0, 0.02, 0.625, 1.0, 0.35 },
        { 3.0f, 5.0f, sat::Mode::wild, false, 8.0f, 2.4547089, 0.5834451, 0.0, 0.10, 0.625, 1.0, 0.35 },
        { 3.0f, 0.0f, sat::Mode::triode, false, 8.0f, 2.4547089, 0.5834451, 0.12, 0.18, 0.45, 1.0, 0.35 },
        { 0.0f, 0.0f, sat::Mode::wild, false, 8.0f, 1.0, 1.0, 0.12, 0.10, 0.45, 1.0, 0.35 },
        { 3.0f, 10.0f, sat::Mode::triode, false, 8.0f, 2.4547089, 0.5834451, 0.0, 0.58, 0.8, 1.0, 0.35 },
        { 3.0f, 10.0f, sat::Mode::pentode, false, 8.0f, 2.4547089, 0.5834451, 0.0, 0.24, 0.8, 1.0, 0.35 },
        { 3.0f, 10.0f, sat::Mode::wild, true, 10.0f, 24.547089, 0.1845015, 0.0, 0.40, 0.8, 2.5118864, 2.95 },
        // Drive 0 at bias 2.5: the gate shrinks with min(inGain, 1), here 1.
        { 0.0f, 2.5f, sat::Mode::pentode, false, 0.0f, 1.0, 1.0, 0.03, 0.02, 0.5375, 0.0251189, 0.35 },
    };

    for (const auto& c : cases)
    {
        const auto curve = sat::curveFor (c.drive, c.bias, c.mode, c.overdrive, c.outLevel);
        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " bias " << c.bias << " mode " << c.mode
                                         << " overdrive " << c.overdrive << " out level " << c.outLevel);
        // inGain runs from 1 to about 24.5 here, so its tolerance is relative. The table rounds
        // outGain and outScale to seven decimals, hence 1e-6; gate, bias, asym and outDrive are
        // short decimals and can be held to 1e-12.
        EXPECT_NEAR (curve.inGain, c.inGain, 1e-6 * c.inGain) << "inGain";
        EXPECT_NEAR (curve.outGain, c.outGain, 1e-6) << "outGain";
        EXPECT_NEAR (curve.gate, c.gate, 1e-12) << "gate";
        EXPECT_NEAR (curve.bias, c.biasOffset, 1e-12) << "bias offset";
        EXPECT_NEAR (curve.asym, c.asym, 1e-12) << "asym";
        EXPECT_NEAR (curve.outScale, c.outScale, 1e-6) << "outScale";
        EXPECT_NEAR (curve.outDrive, c.outDrive, 1e-12) << "outDrive";
        EXPECT_EQ (curve.mode, c.mode);
    }
}

TEST (TransferCurves, MapZeroToZeroAndTriodeHasUnitSlope)
{
    for (sat::Mode mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
        for (float bias : { 0.0f, 5.0f, 10.0f })
        {
            // Three biases cover the dead zone (0), the point where it vanishes (5) and the
            // largest offset (10). Zero must come out exactly, or silence would carry a constant
            // offset into the stages after the curve.
            const auto c = sat::curveFor (3.0f, bias, mode, false, 8.0f);
            const sat::TransferConstants k (c);
            EXPECT_EQ (sat::transfer (0.0f, c, k), 0.0f) << "mode " << mode << " bias " << bias;
        }

    const auto c = sat::curveFor (3.0f, 7.0f, sat::Mode::triode, false, 8.0f);
    const sat::TransferConstants k (c);
    // The input must be small enough for the curve's bend not to show, yet large enough for float
    // rounding not to swamp the quotient; 1e-4 with a tolerance of 1e-3 leaves room for both.
    EXPECT_NEAR (sat::transfer (1e-4f, c, k) / 1e-4f, 1.0f, 1e-3f) << "triode slope at zero";
}

TEST (Valve, DeadZoneGivesExactZeroInsideTheGate)
{
    // Bias 0, drive 0: a dead zone of 0.12 around zero.
    const auto curve = sat::curveFor (0.0f, 0.0f, sat::Mode::triode, false, 8.0f);
    // At drive 0 the input gain is 1, so the tones' amplitudes below can be read directly against
    // the gate.
    ASSERT_DOUBLE_EQ (curve.gate, 0.12);

    for (bool filter : { false, true })
    {
        // The peaks sit on the dead zone's edge itself, which still belongs to it: 0.12 as a float
        // is just under the double 0.12.
        auto quiet = tone (0.12, 4000);
        auto valve = preparedValve();
        valve.process (quiet.data(), (int) quiet.size(), curve, filter);
        for (float s : quiet)
            ASSERT_EQ (s, 0.0f) << "a signal inside the dead zone must give exact silence";

        // The same valve goes on, its filters still empty after pure zeros. A peak of 0.2 is 0.08
        // past the edge, enough to clear the 0.01 asked for below.
        auto louder = tone (0.2, 4000);
        valve.process (louder.data(), (int) louder.size(), curve, filter);
        float largest = 0.0f;
        for (float s : louder)
            largest = std::max (largest, std::abs (s));
        EXPECT_GT (largest, 0.01f) << "peaks beyond the dead zone pass";
    }
}

TEST (Valve, WildGateClosesAndReopensWithHysteresis)
{
    // Wild, bias 0, drive 0: gate 0.12, closes below 0.072, reopens above 0.144.
    const auto curve = sat::curveFor (0.0f, 0.0f, sat::Mode::wild, false, 8.0f);
    const auto params = paramsFor (sat::Mode::wild);
    auto valve = preparedValve();

    // 0.05 is under the closing threshold of 0.072. At 0.2 % per sample the gain needs about 6900
    // samples to fall below 1e-6, so 20000 leave plenty for the envelope to settle.
    auto weak = tone (0.05, 20000);
    valve.process (weak.data(), (int) weak.size(), curve, params.filter);
    EXPECT_FALSE (valve.isGateOpen());
    EXPECT_LT (valve.gateGain(), 1e-6) << "gain falls 0.2 % per sample while closed";

    // Needs the gate closed by the block before; the same 0.1 is played again at the end from an
    // open gate, and the opposite answer there is the hysteresis.
    auto middling = tone (0.1, 20000);
    valve.process (middling.data(), (int) middling.size(), curve, params.filter);
    EXPECT_FALSE (valve.isGateOpen()) << "0.1 lies between the thresholds: the gate stays closed";

    // 2000 samples are about ten periods of the tone: time for the envelope to pass 0.144 and for
    // the gain to climb back.
    auto strong = tone (0.2, 2000);
    valve.process (strong.data(), (int) strong.size(), curve, params.filter);
    EXPECT_TRUE (valve.isGateOpen());
    EXPECT_GT (valve.gateGain(), 0.9);

    auto middlingAgain = tone (0.1, 20000);
    valve.process (middlingAgain.data(), (int) middlingAgain.size(), curve, params.filter);
    EXPECT_TRUE (valve.isGateOpen()) << "once open, 0.1 keeps the gate open";
}

TEST (Valve, GateGainFreezesOutsideWildAndWithoutGate)
{
    const auto wildGated = sat::curveFor (0.0f, 0.0f, sat::Mode::wild, false, 8.0f);
    auto valve = preparedValve();
    // Short on purpose, to stop the gain partway: 600 samples at 0.2 % would bring it to about
    // 0.3. From there a wrong step up or down would show, which it might not at 0 or 1.
    auto weak = tone (0.05, 600);
    valve.process (weak.data(), (int) weak.size(), wildGated, false);
    const double closedGain = valve.gateGain();
    ASSERT_LT (closedGain, 0.6);
    ASSERT_GT (closedGain, 0.0);

    struct Case
    {
        const char* what;
        sat::Mode mode;
        float bias;
    };
    // The first two cases have a gate but are not Wild; the last two are Wild with a gate of 0.
    // Either condition alone must be enough to leave the gain untouched.
    for (const Case c :
         { Case { "triode, cold bias", sat::Mode::triode, 0.0f },
           Case { "pentode, cold bias", sat::Mode::pentode, 0.0f }, Case { "wild at bias 5", sat::Mode::wild, 5.0f },
           Case { "wild at bias 9", sat::Mode::wild, 9.0f } })
    {
        // 0.5 is far above the level that would reopen a Wild gate of 0.12, so a gate still being
        // tracked would open here and move the gain.
        auto signal = tone (0.5, 5000);
        valve.process (signal.data(), (int) signal.size(), sat::curveFor (0.0f, c.bias, c.mode, false, 8.0f), false);
        EXPECT_EQ (valve.gateGain(), closedGain) << c.what;
        EXPECT_FALSE (valve.isGateOpen()) << c.what;
    }

    // prepare sets the gate open again but leaves its gain where it was, so the two can disagree
    // until more samples run.
    valve.prepare (rate);
    EXPECT_EQ (valve.gateGain(), closedGain) << "prepare keeps the gate's gain";
    EXPECT_TRUE (valve.isGateOpen());
}

TEST (Valve, SilenceGivesSilenceInEveryModeOnceSettled)
{
    for (sat::Mode mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
        for (bool filter : { false, true })
        {
            // Overdrive and bias 8 give a hard, lopsided curve, which turns a tone into a signal
            // with a DC part for the blocker to remove.
            const auto curve = sat::curveFor (6.0f, 8.0f, mode, true, 9.0f);
            const auto params = paramsFor (mode, filter);
            auto valve = preparedValve();

            std::vector<float> zeros (1000, 0.0f);
            valve.process (zeros.data(), (int) zeros.size(), curve, params.filter);
            for (float s : zeros)
                ASSERT_EQ (s, 0.0f) << "a fresh valve is silent for silence, mode " << mode;

            auto loud = tone (0.8, 20000, 220.0);
            valve.process (loud.data(), (int) loud.size(), curve, params.filter);
            // Three seconds of silence, 576000 samples. The blocker's charge from the loud tone
            // dies away gradually, so the last sample is held to a limit and not to exact zero as
            // for the fresh valve.
            std::vector<float> tail ((size_t) (3.0 * rate), 0.0f);
            valve.process (tail.data(), (int) tail.size(), curve, params.filter);
            EXPECT_LT (std::abs (tail.back()), 1e-6f) << "DC blocker settles, mode " << mode << " filter " << filter;
        }
}

TEST (Valve, LowPassSitsAtFourAndAHalfKilohertz)
{
    struct Case
    {
        double rate, cutoff;
    };
    // The last case shows the cutoff held down at a low rate: 3600 is 0.45 of 8000, while at the
    // two high rates 4500 Hz stands.
    for (const Case c : { Case { 192000.0, 4500.0 }, Case { 176400.0, 4500.0 }, Case { 8000.0, 3600.0 } })
    {
        sat::Valve v;
        v.prepare (c.rate);
        const auto response = [&v, &c] (double hz) { return v.lowPassMagnitude (hz, c.rate); };
        EXPECT_NEAR (response (0.0), 1.0, 1e-9) << "unity at DC, rate " << c.rate;
        // -3.01 dB is a magnitude of 1/√2, the usual definition of a cutoff.
        EXPECT_NEAR (20.0 * std::log10 (response (c.cutoff)), -3.01, 0.02) << "-3 dB at cutoff, rate " << c.rate;
    }
}

TEST (Valve, StateCarriesAcrossCalls)
{
    for (sat::Mode mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
    {
        const auto curve = sat::curveFor (5.0f, 2.0f, mode, false, 9.0f);
        const auto params = paramsFor (mode, true);
        // An odd length, cut into 1500 and 1501, so the second call is not a whole number of
        // vector blocks. The filter is on and bias 2 gives a gate, so their memories have to cross
        // the cut too.
        auto whole = tone (0.3, 3001, 440.0);
        auto halves = whole;

        auto a = preparedValve();
        a.process (whole.data(), (int) whole.size(), curve, params.filter);

        auto b = preparedValve();
        b.process (halves.data(), 1500, curve, params.filter);
        b.process (halves.data() + 1500, 1501, curve, params.filter);

        // Exact equality: any state dropped or advanced twice at the cut would change samples
        // after it.
        EXPECT_EQ (whole, halves) << "two calls equal one, mode " << mode;
    }
}

TEST (Valve, PairRunsEachChannelExactlyAsAloneAndResetForgets)
{
    // Production runs both channels through processPair; the single-channel path must be the
    // same computation, or tests of one would not speak for the other.
    for (sat::Mode mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
        for (bool filter : { false, true })
        {
            const auto curve = sat::curveFor (6.0f, 1.5f, mode, true, 9.0f);
            const auto params = paramsFor (mode, filter);
            // The channels differ in level and pitch, so state or samples swapped between them
            // could not pass unnoticed.
            auto left = tone (0.4, 2000, 330.0), right = tone (0.05, 2000, 1250.0);
            auto leftAlone = left, rightAlone = right;

            auto l = preparedValve(), r = preparedValve(), la = preparedValve(), ra = preparedValve();
            sat::Valve::processPair (l, r, left.data(), right.data(), (int) left.size(), curve, params.filter);
            la.process (leftAlone.data(), (int) leftAlone.size(), curve, params.filter);
            ra.process (rightAlone.data(), (int) rightAlone.size(), curve, params.filter);
            EXPECT_EQ (left, leftAlone) << "mode " << mode << " filter " << filter;
            EXPECT_EQ (right, rightAlone) << "mode " << mode << " filter " << filter;

            // After reset, silence in gives exact silence out, whatever was heard before.
            l.reset();
            std::vector<float> silence (512, 0.0f);
            l.process (silence.data(), (int) silence.size(), curve, params.filter);
            for (float x : silence)
                ASSERT_EQ (x, 0.0f) << "mode " << mode;
            // Silence leaves the envelope at zero, so a value here would be left over from before
            // the reset.
            EXPECT_EQ (l.envelope(), 0.0);
        }
}

TEST (Valve, WildGateTakesTheSameTimeAtEveryRate)
{
    // Closing from open on a weak signal: the gain falls to half in the same time at the
    // reference rate and at half and twice it.
    const auto curve = sat::curveFor (0.0f, 0.5f, sat::Mode::wild, false, 8.0f);
    std::vector<double> halfTimes;
    for (double r : { 96000.0, 192000.0, 384000.0 })
    {
        sat::Valve v;
        v.prepare (r);
        // 50 ms, against a half time of about 1.8 ms. A gate that never closed would run to the
        // end of the buffer and fail the last check.
        std::vector<float> weak ((size_t) (r * 0.05), 0.0f);
        for (size_t i = 0; i < weak.size(); ++i)
            weak[i] = (float) (0.001 * std::sin (2.0 * M_PI * 200.0 * (double) i / r));
        int samples = 0;
        // One sample per call, so that the gain can be read after every step; this leans on state
        // carrying across calls.
        for (size_t i = 0; i < weak.size() && v.gateGain() > 0.5; ++i, ++samples)
            v.process (&weak[i], 1, curve, false);
        halfTimes.push_back (samples / r);
    }
    EXPECT_NEAR (halfTimes[0], halfTimes[1], 0.01 * halfTimes[1]) << "96 kHz against 192 kHz, seconds";
    EXPECT_NEAR (halfTimes[2], halfTimes[1], 0.01 * halfTimes[1]) << "384 kHz against 192 kHz, seconds";
    // At 0.2 % per sample the gain halves after ln 2 / 0.002, about 347 samples or 1.8 ms. The
    // tolerance is two samples, since the count is whole and the exponential is approximated.
    EXPECT_NEAR (halfTimes[1], std::log (2.0) / (0.002 * 192000.0), 2.0 / 192000.0) << "the reference step";
}

TEST (Valve, NonPositiveCountDoesNothing)
{
    auto v = preparedValve();
    float sample = 0.7f;
    // The sample and the envelope must both stay as they were, for zero and for a negative count
    // alike.
    v.process (&sample, 0, sat::curveFor (3.0f, 5.0f, sat::Mode::triode, false, 8.0f), false);
    v.process (&sample, -3, sat::curveFor (3.0f, 5.0f, sat::Mode::triode, false, 8.0f), false);
    EXPECT_EQ (sample, 0.7f);
    EXPECT_EQ (v.envelope(), 0.0);
}

namespace
{
/** Runs the baseline path, or the processor's best, while it lives. */
struct ValvePathScope
{
    // The switch is static and so holds for every valve. The destructor puts the best path back
    // even when a test returns early, but it does not restore an earlier setting, so scopes must
    // not be nested.
    explicit ValvePathScope (bool baseline) { sat::Valve::forceBaseline (baseline); }
    ~ValvePathScope() { sat::Valve::forceBaseline (false); }
};

// Unlike ==, this tells 0.0 from -0.0 and lets a NaN match the same NaN.
template <typename T>
bool sameBits (T a, T b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** Inputs reaching every branch of the curves: both signs and zero of either sign, the dead
    zone's edge, the range where tanh's reduction changes k, and far beyond where it clamps. */
std::vector<float> awkwardInputs (const sat::Curve& c)
{
    // 3e38 is close to the largest float, about 3.4e38, so an input gain of 2.45 carries it beyond
    // what a float can hold.
    std::vector<float> x { 0.0f, -0.0f, 1e-30f, -1e-30f, 1e-7f, 3e-3f, 1e6f, -1e6f, 3e38f, -3e38f };
    // The gate applies after the input gain, so in input units its edge is gate / inGain. The
    // neighbours on either side catch a comparison that is off by one rounding. With no gate the
    // edge is 0 and the neighbour above it is the smallest float there is.
    const auto edge = (float) (c.gate / c.inGain);
    for (float e : { edge, std::nextafter (edge, 0.0f), std::nextafter (edge, 1.0f) })
    {
        x.push_back (e);
        x.push_back (-e);
    }
    // The cube crowds the values near zero and reaches ±2.7 at the ends; 600 cubed is 216 million,
    // which still fits an int. With the 16 values before them they make 1217, one more than a
    // multiple of 4, 8 or 16.
    for (int i = -600; i <= 600; ++i) // 1201 values, so the blocks end in partial vectors
        x.push_back ((float) (i * i * i) * 1.25e-8f);
    return x;
}
} // namespace

TEST (Valve, MemorylessPassesOnEveryPathAreTheDisplayCurveBitForBit)
{
    // The harmonics display draws staticChain; the audio path runs vector kernels. Both must
    // compute the same numbers, on the baseline and on the processor's best instruction set.
    struct Case
    {
        sat::Mode mode;
        float drive, bias;
        bool overdrive;
        float outLevel;
    };
    const Case cases[] = {
        { sat::Mode::triode, 3.0f, 5.0f, false, 8.0f },   { sat::Mode::triode, 0.0f, 0.0f, false, 6.0f },
        { sat::Mode::triode, 10.0f, 10.0f, true, 10.0f }, { sat::Mode::pentode, 3.0f, 5.0f, false, 8.0f },
        { sat::Mode::pentode, 0.0f, 1.0f, false, 9.0f },  { sat::Mode::pentode, 8.0f, 9.0f, true, 10.0f },
        { sat::Mode::wild, 3.0f, 5.0f, false, 8.0f },     { sat::Mode::wild, 0.0f, 0.0f, false, 7.0f },
        { sat::Mode::wild, 10.0f, 10.0f, true, 10.0f },
    };

    for (bool baseline : { true, false })
    {
        // Lives for one turn of the loop, so the baseline is released before the second turn runs
        // the best path.
        const ValvePathScope path (baseline);
        if (baseline)
        {
            EXPECT_STRNE (sat::Valve::simdPath(), "avx2") << "path run with the baseline forced";
        }

        for (const auto& p : cases)
        {
            const auto c = sat::curveFor (p.drive, p.bias, p.mode, p.overdrive, p.outLevel);
            const sat::TransferConstants k (c);
            const auto in = awkwardInputs (c);
            std::vector<float> shaped (in.size()), out (in.size());
            sat::Valve::memorylessPasses (in.data(), shaped.data(), out.data(), (int) in.size(), c);

            // Mismatches are counted, giving one message per pass and case where a broken kernel
            // would otherwise print over a thousand.
            int wrongShaped = 0, wrongOut = 0;
            for (size_t i = 0; i < in.size(); ++i)
            {
                const float expected = sat::shape (in[i], c, k);
                wrongShaped += sameBits (shaped[i], expected) ? 0 : 1;
                // The reference output is made from the expected shape, not from shaped[i], so a
                // fault in the first pass can raise this count as well.
                wrongOut += sameBits (out[i], sat::outputValve (expected, c)) ? 0 : 1;
            }
            EXPECT_EQ (wrongShaped, 0) << "shaped values differing from the display curve, path "
                                       << sat::Valve::simdPath() << ", mode " << p.mode << " drive " << p.drive
                                       << " bias " << p.bias;
            EXPECT_EQ (wrongOut, 0) << "output valve samples differing from the display curve, path "
                                    << sat::Valve::simdPath() << ", mode " << p.mode << " drive " << p.drive << " bias "
                                    << p.bias;
        }
    }
}

TEST (Valve, FastTanhAgreesWithTheLibrary)
{
    // The vector kernels reproduce fast::tanh to the bit (above); this pins fast::tanh itself:
    // within two units in the last place of a float, absolute and relative (small inputs keep
    // their precision, so quiet signals do not turn into rounding noise).
    double worst = 0.0, worstAt = 0.0, worstRelative = 0.0, worstRelativeAt = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const auto x = (float) (i * 5e-5 * (1.0 + std::abs (i) * 1e-6)); // to ±28, denser near 0
        // Taken from x after its rounding to float, so the rounding of the input is not charged to
        // fast::tanh.
        const double exact = std::tanh ((double) x);
        const double error = std::abs ((double) sat::fast::tanh (x) - exact);
        if (error > worst)
            worst = error, worstAt = x;
        // Zero is left out because the relative error there would be 0 / 0.
        if (i != 0 && error / std::abs (exact) > worstRelative)
            worstRelative = error / std::abs (exact), worstRelativeAt = x;
    }
    // Two float steps just below 1 are about 1.19e-7, the absolute limit; the relative limit is
    // twice that, for results just above a power of two, where a step weighs most.
    EXPECT_LE (worst, 1.2e-7) << "largest absolute difference from std::tanh, at x = " << worstAt;
    EXPECT_LE (worstRelative, 2.4e-7) << "largest relative difference from std::tanh, at x = " << worstRelativeAt;
    EXPECT_EQ (sat::fast::tanh (1e30f), 1.0f) << "tanh far beyond the clamp";
    EXPECT_EQ (sat::fast::tanh (-3e38f), -1.0f);
    EXPECT_EQ (sat::fast::tanh (1e-30f), 1e-30f) << "tiny inputs are their own tanh";
}

namespace
{
/** High's segment integrals worked out in doubles the slow way: the curve (the display's,
    sat::shape, which High integrates) at many points along the segment, by Simpson's rule on
    pieces cut at the curve's kinks. */
struct SegmentReference
{
    // For t running from 0 to 1 along the segment, whole is the integral of the curve and rising
    // that of t times the curve. A constant curve of value y gives y and y / 2.
    double whole, rising;
};

SegmentReference segmentReference (const sat::Curve& c, const sat::TransferConstants& k, double x0, double x1)
{
    // The kinks in input units. With no gate both fall on 0, where Wild's rectified part has its
    // corner; the piece of zero length between the equal cuts adds nothing.
    const double g = c.gate / c.inGain;
    std::vector<double> cuts { 0.0, 1.0 };
    // The length is tested first, so a segment standing still never reaches the division. From
    // -0.5 to 0.5, a kink at 0 is cut at t = 0.5.
    for (double kink : { -g, g })
        if (std::abs (x1 - x0) > 0.0 && (kink - x0) / (x1 - x0) > 0.0 && (kink - x0) / (x1 - x0) < 1.0)
            cuts.push_back ((kink - x0) / (x1 - x0));
    std::sort (cuts.begin(), cuts.end());

    // The shape in doubles: float rounding of the curve stays out of the reference.
    const auto f = [&] (double t)
    {
        const double u = c.inGain * (x0 + t * (x1 - x0));
        // Zero inside the gate, then steeper by gate + 1 so that w meets u again at gate + 1. With
        // a gate of 0.12, u = 0.2 gives 1.12 * 0.08 = 0.0896.
        const double w = c.gate > 0.0 ? std::copysign ((c.gate + 1.0) * std::max (0.0, std::abs (u) - c.gate), u) : u;
        double y = 0.0;
        switch (c.mode)
        {
            case sat::Mode::triode: y = (std::tanh (w + c.bias) - std::tanh (c.bias)) / (1.0 - k.tb * k.tb); break;
            case sat::Mode::pentode:
            {
                const double h = w + c.bias;
                // The value at the bias offset is taken away, so that w = 0 gives 0.
                y = 1.25
                    * (h / std::pow (1.0 + h * h * h * h, 0.25)
                       - c.bias / std::pow (1.0 + std::pow (c.bias, 4.0), 0.25));
                break;
            }
            case sat::Mode::wild:
                // A rectified part, weaker for negative w, blended by asym with a biased tanh. At
                // asym 0.45 that is 45 % of the first and 55 % of the second, and both are 0 at w
                // = 0.
                y = 0.8
                    * (std::tanh (1.6 * std::abs (w)) * c.asym * (w >= 0.0 ? 1.0 : 0.6)
                       + (std::tanh (2.0 * (w + c.bias)) - std::tanh (2.0 * c.bias)) * (1.0 - c.asym));
                break;
        }
        return c.outGain * y;
    };

    SegmentReference r { 0.0, 0.0 };
    for (size_t p = 0; p + 1 < cuts.size(); ++p)
    {
        // Simpson's weights run 1, 4, 2, ..., 4, 1 times h / 3 and need an even number of steps.
        // The rule loses its accuracy across a kink, hence a separate run for each piece.
        constexpr int steps = 2000; // Simpson's rule, even
        const double a = cuts[p], h = (cuts[p + 1] - a) / steps;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = a + i * h, weight = (i == 0 || i == steps ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0)) * h / 3.0;
            r.whole += weight * f (t);
            r.rising += weight * t * f (t);
        }
    }
    return r;
}

// The mode and the gate are template arguments, so the caller must pass gated to suit c.gate. The
// integrals take ends already multiplied by the input gain, while segmentReference takes plain
// inputs and multiplies them itself.
template <sat::Mode mode, bool gated>
void integrate (const sat::Curve& c, const sat::TransferConstants& k, float x0, float x1, float& whole, float& rising)
{
    const sat::SegmentIntegrals<sat::ScalarLanes<float>, mode, gated> integrals (c, k);
    integrals ((float) c.inGain * x0, (float) c.inGain * x1, whole, rising);
}
} // namespace

TEST (HighShape, SegmentIntegralsMatchTheCurveIntegratedSlowly)
{
    // Every mode, a cold bias (the dead zone's two kinks) and a warm one (Wild's rectifier), a
    // low and a hard drive; segments short (the Taylor way), middling and long (two and three
    // nodes), crossing kinks, touching them, standing still, inside the dead zone and beyond.
    std::vector<std::pair<float, float>> segments { { 0.3f, 0.3f },    { 0.3f, 0.3001f },  { -0.2f, -0.19f },
                                                    { 0.01f, -0.01f }, { 0.0f, 0.05f },    { -0.5f, 0.5f },
                                                    { 0.9f, -0.7f },   { 0.002f, 0.004f }, { 0.2f, 0.26f } };
    for (int i = 0; i < 40; ++i)
    {
        // Starts spread over ±1 with steps of up to 0.3 in either direction; i = 0 gives a step of
        // exactly 0.
        const float a = (float) std::sin (0.37 * i + 1.0), b = a + (float) (0.3 * std::sin (1.7 * i));
        segments.emplace_back (a, b);
    }

    for (const auto mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
        for (const float bias : { 0.0f, 7.0f })
            for (const float drive : { 2.0f, 10.0f })
            {
                const auto c = sat::curveFor (drive, bias, mode, false, 8.0f);
                const sat::TransferConstants k (c);
                // The gate's edges themselves, where a segment starts or ends on a kink.
                auto cases = segments;
                // At bias 7 there is no gate, so the edge is 0 and these segments start, end or
                // stand at zero instead.
                const auto edge = (float) (c.gate / c.inGain);
                cases.insert (cases.end(), { { edge, edge + 0.01f }, { -edge, 0.2f }, { 0.5f * edge, -0.5f * edge } });

                for (const auto& segment : cases)
                {
                    const float x0 = segment.first, x1 = segment.second; // named, for the lambda below
                    float whole = 0.0f, rising = 0.0f;
                    // withMode hands the lambda a type that carries the mode as a constant, which
                    // is how a mode known at run time can choose the template.
                    sat::withMode (mode,
                                   [&] (auto m)
                                   {
                                       constexpr auto mv = decltype (m)::value;
                                       if (c.gate > 0.0)
                                           integrate<mv, true> (c, k, x0, x1, whole, rising);
                                       else
                                           integrate<mv, false> (c, k, x0, x1, whole, rising);
                                   });
                    const auto ref = segmentReference (c, k, x0, x1);
                    // A float's rounding of values up to about 1, with room for the sums, up to
                    // a step of 2 in the curve's argument; beyond, only roughly.
                    const double step =
                        std::abs (x1 - x0) * c.inGain * (1.0 + c.gate) * (mode == sat::Mode::triode ? 1.0 : 2.0);
                    // The step allows for the steeper slope past the dead zone (1 + gate) and for
                    // Wild's tanh of 2w. The tolerance is scaled by 1 + |reference|, so it is
                    // absolute near zero and relative for large values.
                    const double tolerance = step <= 2.0 ? 2e-6 : 0.05;
                    EXPECT_NEAR (whole, ref.whole, tolerance * (1.0 + std::abs (ref.whole)))
                        << "whole, mode " << (int) mode << " drive " << drive << " bias " << bias << ", " << x0
                        << " to " << x1;
                    EXPECT_NEAR (rising, ref.rising, tolerance * (1.0 + std::abs (ref.rising)))
                        << "rising, mode " << (int) mode << " drive " << drive << " bias " << bias << ", " << x0
                        << " to " << x1;
                }
            }
}

TEST (HighShape, OutputDoesNotDependOnHowTheSignalIsCut)
{
    // The shape's memory (last input, last rising integral, the outputs held back) carries
    // across calls of any length, shorter than what is held back included.
    const auto in = tone (0.7, 3000, 9001.0);
    for (const auto mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
    {
        const auto c = sat::curveFor (6.0f, 2.0f, mode, false, 8.0f);
        const auto run = [&] (const std::vector<int>& lengths)
        {
            auto v = preparedValve();
            // Turns on the averaged shape, the one with the memory under test, before the first
            // sample, so that a run does not mix two shapes.
            v.averageShape (true);
            auto x = in;
            for (size_t at = 0, n = 0; at < x.size();)
            {
                // The lengths are used in rotation and the last call is cut to what remains: 33,
                // 128, 300 repeats six times for 2766 samples, then ends with 33, 128 and 73.
                const auto length = std::min ((size_t) lengths[n++ % lengths.size()], x.size() - at);
                v.process (x.data() + at, (int) length, c, false);
                at += length;
            }
            return x;
        };
        // The reference is one call over all 3000 samples; the runs below must match it to the
        // bit, down to calls of a single sample.
        const auto whole = run ({ 3000 });
        for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 5, 3 }, { 7 }, { 33, 128, 300 }, { 129 } })
            EXPECT_EQ (0, std::memcmp (whole.data(), run (lengths).data(), whole.size() * sizeof (float)))
                << "mode " << (int) mode << ", calls of " << lengths[0] << " samples first";
    }
}
