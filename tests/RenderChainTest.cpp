/*
 * Renders test signals through whole processors and compares the output, by sample or by level,
 * with what the settings call for. A test builds a processor, moves parameters with setParam and
 * feeds it through render; where a ramp would blur the comparison it calls prepareToPlay again, so
 * that playback starts at the settings. The processor carries its state from one render call to
 * the next, so successive calls on one instance continue a single stream, and a clean start takes
 * a new instance. Output lags input by the reported latency, so dry references go through
 * delayed() before maxDifference() looks for the worst sample.
 */
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace
{
constexpr double rate = 48000.0;

// Keeps the length of x: the first latency samples are zero and the last ones of x drop off the
// end. With latency 2, {1, 2, 3, 4} becomes {0, 0, 1, 2}.
std::vector<float> delayed (const std::vector<float>& x, int latency)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = (size_t) latency; i < x.size(); ++i)
        y[i] = x[i - (size_t) latency];
    return y;
}

// Looks only at the length both vectors share, from index from onwards. An empty range gives 0, so
// a caller must pass a start inside both.
float maxDifference (const std::vector<float>& a, const std::vector<float>& b, int from = 0)
{
    float m = 0.0f;
    for (size_t i = (size_t) from; i < std::min (a.size(), b.size()); ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}

// Counts only the processor changes flagged as a latency change; a change of any other kind adds
// nothing.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        latencyChanges += d.latencyChanged ? 1 : 0;
    }
    int latencyChanges = 0;
};
} // namespace

TEST (RenderChain, ReportsTheOversamplersIntegerLatencyOnlyWhenItChanges)
{
    SatProcessor p;
    LatencyListener listener;
    // The listener has to be in place before the first prepareToPlay: that call's move from the
    // initial latency to the real one is the single notification the test expects.
    p.addListener (&listener);

    p.prepareToPlay (44100.0, 512);
    const int latency = p.getLatencySamples();
    EXPECT_GT (latency, 0);
    EXPECT_EQ (listener.latencyChanges, 1);

    // The block size drops from 512 to 64 as the rate changes, so neither of the two may move the
    // latency or cause a second notification.
    for (double r : { 48000.0, 96000.0, 22050.0, 384000.0 })
    {
        p.prepareToPlay (r, 64);
        EXPECT_EQ (p.getLatencySamples(), latency) << "the FIR latency in samples does not depend on the rate";
    }
    EXPECT_EQ (listener.latencyChanges, 1) << "the host hears of the latency only when it changes";
    // The listener is declared after p and so destroyed before it; taking it off the list here
    // keeps p from holding a pointer to a dead object.
    p.removeListener (&listener);
}

TEST (RenderChain, DryPathAndWetPathAreAlignedToTheReportedLatency)
{
    auto p = makeProcessor (rate, 512);
    const int latency = p->getLatencySamples();
    setParam (*p, "mix", 0.0f);
    p->prepareToPlay (rate, 512); // start at mix 0 rather than ramping there
    // Noise changes from one sample to the next, so an alignment wrong by a single sample would
    // far exceed the 1e-6 bound.
    auto in = noise (8192, 0.5f);

    // Mix 0 reproduces the input, delayed by exactly the reported latency.
    auto out = render (*p, { in, in }, 512);
    // The comparison starts at sample 0, so the stretch before the delayed input arrives has to be
    // silent as well.
    EXPECT_LT (maxDifference (out[0], delayed (in, latency)), 1e-6f) << "mix 0 is the aligned dry signal";
    EXPECT_LT (maxDifference (out[1], delayed (in, latency)), 1e-6f);

    // The processed path peaks at the same lag: drive 0 keeps it nearly linear.
    auto wet = makeProcessor (rate, 512);
    setParam (*wet, "drive", 0.0f);
    auto impulse = std::vector<float> (4096, 0.0f);
    // A small impulse, placed away from the start so that a peak arriving too early would be seen
    // too. With a latency of L samples the response should peak at 100 + L.
    impulse[100] = 0.05f;
    auto response = render (*wet, { impulse, impulse }, 512)[0];
    // Compares magnitudes, so a peak of negative sign is found as well.
    const auto peakAt = std::max_element (response.begin(), response.end(),
                                          [] (float a, float b) { return std::abs (a) < std::abs (b); })
        - response.begin();
    EXPECT_NEAR ((double) peakAt, 100.0 + latency, 1.0) << "wet impulse response peak";
}

TEST (RenderChain, CompareCrossfadesToTheDelayedInputTimesTrimOver20ms)
{
    // 4800 is ten blocks of 480, so the switch falls exactly on a block boundary, and the same
    // length again remains for the fade and what follows it.
    const int switchAt = 4800, length = 9600;
    auto in = sine (220.0, rate, length, 0.5f);

    // Renders the same sine block by block, with or without the switch. Both runs have identical
    // settings up to switchAt, which is why the samples before it can be compared for exact
    // equality.
    const auto renderWith = [&] (bool switchCompare)
    {
        auto p = makeProcessor (rate, 480);
        setParam (*p, "drive", 8.0f);
        // With gain match on, the test also shows that the match gain does not reach the compared
        // dry signal: once the fade is over, only the trim may be left on it.
        setParam (*p, "gain_match", 1.0f);
        setParam (*p, "output", -6.0f);
        std::vector<float> out;
        for (int start = 0; start < length; start += 480)
        {
            if (switchCompare && start == switchAt)
                setParam (*p, "compare", 1.0f);
            std::vector<float> part (in.begin() + start, in.begin() + start + 480);
            auto o = render (*p, { part, part }, 480)[0];
            out.insert (out.end(), o.begin(), o.end());
        }
        return out;
    };

    const auto reference = renderWith (false), switched = renderWith (true);
    const float trim = juce::Decibels::decibelsToGain (-6.0f);
    // This processor is built only to read its latency; nothing is rendered through it.
    const auto aligned = delayed (in, makeProcessor (rate, 480)->getLatencySamples());

    // Before the switch nothing differs; 960 samples (20 ms) after it, only the trimmed dry signal is left.
    for (int i = 0; i < switchAt; ++i)
        ASSERT_EQ (reference[(size_t) i], switched[(size_t) i]) << "sample " << i;
    // 960 is 0.02 · 48000. The match gain, the drive and the rest of the processed path must have
    // no share in the output from here on.
    for (int i = switchAt + 960; i < length; ++i)
        ASSERT_NEAR (switched[(size_t) i], trim * aligned[(size_t) i], 1e-6f) << "sample " << i;

    // Halfway through, the fade is half done: out = ref + k (trim·dry − ref) with k = 0.5.
    int checked = 0;
    // Covers 200 samples around the midpoint, where the expected position runs from 381/960 (about
    // 0.40) to 580/960 (about 0.60).
    for (int i = switchAt + 380; i < switchAt + 580; ++i)
    {
        const float span = trim * aligned[(size_t) i] - reference[(size_t) i];
        // Where the dry and processed signals nearly meet, dividing by their difference would
        // magnify rounding errors, so k says nothing there.
        if (std::abs (span) < 0.02f)
            continue;
        const float k = (switched[(size_t) i] - reference[(size_t) i]) / span;
        // The + 1 is there because the first sample after the switch already takes one step:
        // sample switchAt + 479 is the 480th step, which gives 480/960 = 0.5.
        EXPECT_NEAR (k, (float) (i - switchAt + 1) / 960.0f, 0.002f) << "crossfade position at sample " << i;
        ++checked;
    }
    // Without this the loop could skip every sample and the test would pass without having checked
    // the fade.
    EXPECT_GT (checked, 5);
}

TEST (RenderChain, TrimRampsLinearlyOver30ms)
{
    auto p = makeProcessor (rate, 256);
    setParam (*p, "compare", 1.0f); // output = aligned dry × trim, so the ratio shows the trim gain
    // A constant input turns each output sample divided by 0.25 directly into the gain at that
    // sample.
    auto in = std::vector<float> (6000, 0.25f);
    // This render lets the compare fade finish and fills the dry delay with the constant, so the
    // next one shows nothing but the trim, whose ramp starts at its sample 0.
    render (*p, { in, in }, 256);
    setParam (*p, "output", -12.0f);
    auto out = render (*p, { in, in }, 256)[0];

    const float target = juce::Decibels::decibelsToGain (-12.0f);
    const int steps = 1440; // floor (0.03 · 48000)
    // Sample i has taken i + 1 of the 1440 steps. The target is about 0.2512, so sample 359 is a
    // quarter of the way at about 0.813, sample 719 half way at about 0.626, and sample 1438 one
    // step short of the target.
    for (int i : { 0, 359, 719, 1079, 1438 })
        EXPECT_NEAR (out[(size_t) i] / 0.25f, 1.0f + (target - 1.0f) * (float) (i + 1) / (float) steps, 1e-4f)
            << "trim at sample " << i;
    for (int i = steps - 1; i < (int) out.size(); ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i] / 0.25f, target) << "ramp over at sample " << i;
}

TEST (RenderChain, GainMatchLevelsLoudnessFreezesOnSilenceAndStaysWithin24dB)
{
    auto p = makeProcessor (rate, 512);
    setParam (*p, "drive", 7.0f);
    setParam (*p, "out_level", 6.0f); // 8 dB quieter output valve: the match has work to do
    setParam (*p, "gain_match", 1.0f);

    // The match needs time to settle, so the tone lasts 14 seconds and only the last one is
    // measured. A level over a whole second is also indifferent to the latency between output and
    // input.
    auto tone = sine (440.0, rate, (int) (14 * rate), 0.25f);
    auto out = render (*p, { tone, tone }, 512)[0];
    const int lastSecond = (int) (13 * rate);
    const double loudnessError = juce::Decibels::gainToDecibels (rms (out, lastSecond) / rms (tone, lastSecond));
    EXPECT_NEAR (loudnessError, 0.0, 0.3) << "output loudness against input, dB";
    const float held = p->meters().matchGainDb.load();
    // The loudness check alone would also pass if the signal needed no correction; this shows that
    // a gain above 1 dB was at work.
    EXPECT_GT (held, 1.0f) << "the match gain is doing something";

    auto silence = std::vector<float> ((size_t) (3 * rate), 0.0f);
    render (*p, { silence, silence }, 512);
    // Followers that kept running through the three silent seconds would drift and take the gain
    // with them.
    EXPECT_NEAR (p->meters().matchGainDb.load(), held, 0.05f) << "silence freezes the followers and the gain holds";

    // Far too quiet a wet signal: the gain stops at +24 dB.
    auto quiet = makeProcessor (rate, 512);
    setParam (*quiet, "out_level", 0.0f);
    setParam (*quiet, "gain_match", 1.0f);
    render (*quiet, { tone, tone }, 512);
    EXPECT_NEAR (quiet->meters().matchGainDb.load(), 24.0f, 0.01f);

    // Far too loud a wet signal: the gain stops at −24 dB.
    auto loud = makeProcessor (rate, 512);
    // Only the first entry names std::pair: the list's element type is deduced from it, and the
    // other braces convert to that type.
    for (auto [id, v] :
         { std::pair { "drive", 10.0f }, { "overdrive", 1.0f }, { "out_level", 10.0f }, { "gain_match", 1.0f } })
        setParam (*loud, id, v);
    // An amplitude of 0.001 is -60 dBFS, so the driven output ends up more than 24 dB above the
    // input and the gain runs into its lower limit.
    auto whisper = sine (440.0, rate, (int) (14 * rate), 0.001f);
    render (*loud, { whisper, whisper }, 512);
    EXPECT_NEAR (loud->meters().matchGainDb.load(), -24.0f, 0.01f);

    // Switched off: the meter reads 0 at once while the gain glides back to unity over 300 ms.
    setParam (*loud, "gain_match", 0.0f);
    // One block is enough for the meter, which must drop to 0 in the first block after the switch
    // although the gain itself is still moving.
    auto first = render (*loud,
                         { std::vector<float> (whisper.begin(), whisper.begin() + 512),
                           std::vector<float> (whisper.begin(), whisper.begin() + 512) },
                         512);
    EXPECT_EQ (loud->meters().matchGainDb.load(), 0.0f);
    auto later = render (*loud,
                         { std::vector<float> (whisper.begin(), whisper.begin() + 14400),
                           std::vector<float> (whisper.begin(), whisper.begin() + 14400) },
                         512)[0];
    // Sets the first 256 samples, over two cycles of the 440 Hz tone, against the last 4800
    // samples. Had the gain jumped to unity at the switch, both peaks would be about equal and the
    // factor of 0.5 would fail.
    EXPECT_LT (peak (std::vector<float> (later.begin(), later.begin() + 256)), 0.5f * peak (later, 14400 - 4800))
        << "the processed level climbs back as the match gain returns to unity";
}

TEST (RenderChain, BlockSizeDoesNotChangeTheOutputWithSteadyKnobs)
{
    // Settings move only between renders, so every chunk sees the same curve. Gain match's
    // followers step on chunks of their own, so with it on the output is the same too (it
    // followed the host's blocks once: 512 against 64 differed by -72 dBFS).
    auto in = noise (6000, 0.6f, 7);
    // Renders all of the noise in chunks whose sizes repeat in the order of blocks; announced is
    // the largest block the processor is told to expect.
    const auto renderIn = [&] (bool gainMatch, int announced, const std::vector<int>& blocks)
    {
        auto p = makeProcessor (rate, announced);
        setParam (*p, "mode", 2.0f);
        setParam (*p, "bias", 2.0f);
        setParam (*p, "filter", 1.0f);
        setParam (*p, "mix", 70.0f);
        setParam (*p, "gain_match", gainMatch ? 1.0f : 0.0f);
        p->prepareToPlay (rate, announced); // start from the settings, no ramps
        std::vector<float> out;
        size_t start = 0;
        for (size_t b = 0; start < in.size(); ++b)
        {
            // The last chunk is cut to what is left. With { 7, 300, 1, 64 }, sixteen rounds make
            // 5952 samples, then come 7 and, in place of 300, the remaining 41.
            const int n = std::min (blocks[b % blocks.size()], (int) (in.size() - start));
            std::vector<float> part (in.begin() + (long) start, in.begin() + (long) start + n);
            auto o = render (*p, { part, part }, n)[0];
            out.insert (out.end(), o.begin(), o.end());
            start += (size_t) n;
        }
        return out;
    };

    for (const bool gainMatch : { false, true })
    {
        const auto reference = renderIn (gainMatch, 6000, { 6000 });
        // The announced size is at least 512 and grows with the first entry (4096 for { 4096 }),
        // so none of these patterns exceeds it. The render further down covers blocks that do.
        for (const auto& blocks : std::vector<std::vector<int>> {
                 { 1 }, { 31 }, { 32 }, { 33 }, { 64 }, { 100 }, { 512 }, { 4096 }, { 7, 300, 1, 64 } })
            EXPECT_LT (maxDifference (reference, renderIn (gainMatch, std::max (512, blocks[0]), blocks)), 1e-6f)
                << "block size " << blocks[0] << (gainMatch ? ", gain match on" : "");

        // A first block longer than announced grows the buffers and carries on identically.
        EXPECT_LT (maxDifference (reference, renderIn (gainMatch, 256, { 2048, 256 })), 1e-6f)
            << "block beyond the announced size";
    }
}

TEST (RenderChain, EmptyBlocksLeaveBufferAndMetersUntouched)
{
    auto p = makeProcessor (rate, 256);
    auto tone = sine (1000.0, rate, 2048, 0.5f);
    render (*p, { tone, tone }, 256);
    // Copies the meters' values as plain floats before the empty block; the tone has moved them,
    // so a meter rewritten for a block without samples would differ.
    const float in = p->meters().inputLevelDb, out = p->meters().outputLevelDb, current = p->meters().valveCurrent,
                activity = p->meters().valveActivity;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_EQ (p->meters().inputLevelDb.load(), in);
    EXPECT_EQ (p->meters().outputLevelDb.load(), out);
    EXPECT_EQ (p->meters().valveCurrent.load(), current);
    EXPECT_EQ (p->meters().valveActivity.load(), activity);
}

TEST (RenderChain, MonoLayoutsCarryTheProcessedSignal)
{
    auto in = noise (4096, 0.5f, 3);
    // The same signal on both stereo channels is the reference, since a mono input should act like
    // two equal channels.
    auto stereo = makeProcessor (rate, 256, 2, 2);
    setParam (*stereo, "drive", 6.0f);
    const auto reference = render (*stereo, { in, in }, 256);

    auto monoToStereo = makeProcessor (rate, 256, 1, 2);
    setParam (*monoToStereo, "drive", 6.0f);
    const auto wide = render (*monoToStereo, { in }, 256);
    EXPECT_EQ (wide[0], wide[1]) << "mono in, stereo out: both sides equal";
    EXPECT_LT (maxDifference (wide[0], reference[0]), 1e-7f);

    auto mono = makeProcessor (rate, 256, 1, 1);
    setParam (*mono, "drive", 6.0f);
    const auto single = render (*mono, { in }, 256);
    // Has to hold before single[0] is read, hence an ASSERT and not an EXPECT.
    ASSERT_EQ (single.size(), 1u);
    EXPECT_LT (maxDifference (single[0], reference[0]), 1e-6f) << "mono out is the mean of two equal channels";
}

TEST (MeterFeed, PublishesLevelsCurrentAndActivity)
{
    auto p = makeProcessor (rate, 480);
    // 480 samples hold ten whole cycles of 1 kHz, so no cut-off cycle disturbs the block's level.
    auto fullScale = sine (1000.0, rate, 480, 1.0f);
    render (*p, { fullScale, fullScale }, 480);
    EXPECT_NEAR (p->meters().inputLevelDb.load(), 0.0f, 0.01f) << "a full-scale sine reads 0 dBFS";
    EXPECT_GT (p->meters().outputLevelDb.load(), -20.0f);
    EXPECT_EQ (p->meters().matchGainDb.load(), 0.0f) << "gain match off";

    // Silence: levels at -100 and the activity dies away with the envelopes' 80 ms release.
    std::vector<float> silence (480, 0.0f);
    render (*p, { silence, silence }, 480);
    EXPECT_EQ (p->meters().inputLevelDb.load(), -100.0f);
    // After 10 ms of release the envelope has fallen from 2.4547 to 2.4547 · exp(-0.01 / 0.08),
    // about 2.17. The meter stops at 1, so it still shows full activity after a silent block.
    const float activity = p->meters().valveActivity;
    EXPECT_EQ (activity, 1.0f) << "drive 3 lifts the envelope past 1";
    // 24000 samples add 500 ms to the 10 ms of silence already played, which gives the 0.51 s in
    // the expected value, about 0.004.
    render (*p, { std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f) }, 480);
    EXPECT_NEAR (p->meters().valveActivity.load(), 2.4547f * std::exp (-0.51f / 0.08f), 0.01f)
        << "80 ms release, 510 ms after the tone";
    EXPECT_EQ (p->meters().outputLevelDb.load(), -100.0f);

    // Idle current follows the bias: 0.22 + 0.065 B.
    for (float bias : { 0.0f, 5.0f, 10.0f })
    {
        auto idle = makeProcessor (rate, 480);
        setParam (*idle, "bias", bias);
        // Prepares again so that the bias is in force from the first sample and the current is not
        // read in the middle of a ramp.
        idle->prepareToPlay (rate, 480);
        render (*idle, { silence, silence }, 480);
        EXPECT_NEAR (idle->meters().valveCurrent.load(), 0.22f + 0.065f * bias, 1e-6f)
            << "idle current at bias " << bias;
        EXPECT_EQ (idle->meters().valveActivity.load(), 0.0f);
    }

    // A hot signal at bias 10 sags the current by 45 %.
    auto hot = makeProcessor (rate, 480);
    setParam (*hot, "bias", 10.0f);
    setParam (*hot, "drive", 10.0f);
    hot->prepareToPlay (rate, 480);
    render (*hot, { fullScale, fullScale }, 480);
    // The idle current at bias 10 is 0.22 + 0.65 = 0.87; 45 % less leaves about 0.4785.
    EXPECT_NEAR (hot->meters().valveCurrent.load(), 0.87f * 0.55f, 1e-5f);
    EXPECT_EQ (hot->meters().valveActivity.load(), 1.0f);
}

TEST (RenderChain, ResetForgetsEverythingHeardAndKeepsTheSettings)
{
    // A host calls reset() when the transport stops: nothing heard before may play again.
    struct Layout
    {
        int inputs, outputs;
    };
    for (const Layout layout : { Layout { 2, 2 }, Layout { 1, 1 }, Layout { 1, 2 } })
        for (int mode = 0; mode < 3; ++mode)
        {
            auto p = makeProcessor (rate, 512, layout.inputs, layout.outputs);
            setParam (*p, "mode", (float) mode);
            setParam (*p, "drive", 7.0f);
            // A mix between the extremes lets both the dry delay and the processed path reach the
            // output, so a leftover in either would be heard.
            setParam (*p, "mix", 60.0f);
            setParam (*p, "gain_match", 1.0f);
            const auto loud = noise (512 * 50, 0.8f, 11);
            render (*p, std::vector<std::vector<float>> ((size_t) layout.inputs, loud), 512);

            p->reset();
            // The meters are read before another block is played, so reset() itself has to clear
            // them.
            EXPECT_EQ (p->meters().inputLevelDb.load(), -100.0f);
            EXPECT_EQ (p->meters().valveActivity.load(), 0.0f);

            const auto after = render (
                *p, std::vector<std::vector<float>> ((size_t) layout.inputs, std::vector<float> (512, 0.0f)), 512);
            // The peak must be exactly zero, not merely low: the input is silent, so any other
            // value would be something left from the noise.
            for (const auto& channel : after)
                EXPECT_EQ (peak (channel), 0.0f)
                    << "layout " << layout.inputs << "->" << layout.outputs << ", mode " << mode;
            EXPECT_FLOAT_EQ (p->sessionState().parameterTree().getRawParameterValue ("drive")->load(), 7.0f)
                << "parameters stay";
        }
}

TEST (RenderChain, SwitchingModeOverdriveOrFilterWhilePlayingDoesNotClick)
{
    // The largest sample-to-sample step around a switch against the largest in steady playback
    // of either setting, on a 220 Hz sine at -6 dBFS (a click is a step far above both).
    struct Case
    {
        const char* what;
        const char* id;
        float from, to;
        // Settings applied before the one under test, the same in the switched and the steady
        // runs.
        std::vector<std::pair<const char*, float>> base;
    };
    const Case cases[] = {
        { "Pentode to Wild", "mode", 1.0f, 2.0f, {} },
        { "Wild to Triode", "mode", 2.0f, 0.0f, {} },
        { "Triode to Pentode, cold bias", "mode", 0.0f, 1.0f, { { "bias", 1.0f } } },
        { "overdrive on", "overdrive", 0.0f, 1.0f, {} },
        { "overdrive off, Wild", "overdrive", 1.0f, 0.0f, { { "mode", 2.0f } } },
        { "filter off", "filter", 1.0f, 0.0f, { { "drive", 6.0f } } },
        { "filter on", "filter", 0.0f, 1.0f, { { "mode", 1.0f } } },
    };

    // The switch comes at sample 60 · 256 = 15360, half way through 30720 samples, which leaves
    // room to settle on both sides.
    constexpr int block = 256, blocks = 120, switchBlock = 60;
    const auto tone = sine (220.0, rate, block * blocks, 0.5f);
    // Each sample is compared with the one before it, so the range can start at 1 at the earliest.
    const auto largestStep = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        float m = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
            m = std::max (m, std::abs (x[i] - x[i - 1]));
        return m;
    };
    const auto play = [&] (const Case& c, bool switchMidway)
    {
        auto p = makeProcessor (rate, block);
        for (auto [id, v] : c.base)
            setParam (*p, id, v);
        setParam (*p, c.id, c.from);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (switchMidway && b == switchBlock)
                setParam (*p, c.id, c.to);
            // processBlock overwrites the buffer in place, so the tone has to be copied in again
            // for each block.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * block, block);
            p->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return out;
    };

    for (const auto& c : cases)
    {
        const auto switched = play (c, true);
        // Playing a copy that starts at the target value, without a switch, gives the new
        // setting's output over the same stretch of tone.
        auto steadyCase = c;
        steadyCase.from = c.to;
        const auto steadyNew = play (steadyCase, false);
        const auto steadyOld = play (c, false);
        // The first 20 blocks are left out of the steady figures, so the start of the tone and any
        // opening ramp cannot raise the limit.
        const auto settled = (size_t) (block * 20);
        const float steady = std::max (largestStep (steadyOld, settled, switched.size()),
                                       largestStep (steadyNew, settled, switched.size()));
        // The window runs from one block before the switch to eight blocks after it, samples 15104
        // to 17407, and so takes in the fade as well as the boundary.
        const float atSwitch =
            largestStep (switched, (size_t) (block * (switchBlock - 1)), (size_t) (block * (switchBlock + 8)));
        EXPECT_LE (atSwitch, 2.0f * steady) << c.what << ": largest step at the switch against the steady largest step";
        EXPECT_LT (maxDifference (switched, steadyNew, (int) switched.size() - block), 1e-4f)
            << c.what << ": after the fade the output is the new setting's";
    }
}

TEST (RenderChain, DeltaPlaysWhatTheValveAddsAndSilenceWhileComparing)
{
    const auto tone = fixtures::sine (220.0, rate, 24000, 0.5f);
    // Each call uses a new processor and differs only in the two switches, so the renders can be
    // subtracted sample by sample. The latency comes back through the reference.
    const auto renderWith = [&tone] (bool delta, bool compare, int& latency)
    {
        auto p = fixtures::makeProcessor (rate, 512);
        fixtures::setParam (*p, "drive", 6.0f);
        fixtures::setParam (*p, "mode", 1.0f);
        fixtures::setParam (*p, "delta", delta ? 1.0f : 0.0f);
        fixtures::setParam (*p, "compare", compare ? 1.0f : 0.0f);
        p->prepareToPlay (rate, 512); // starts at these settings, no ramps
        latency = p->getLatencySamples();
        return fixtures::render (*p, { tone, tone }, 512)[0];
    };

    int latency = 0;
    const auto processed = renderWith (false, false, latency);
    const auto delta = renderWith (true, false, latency);
    ASSERT_GT (latency, 0);
    float worst = 0.0f;
    // Starts at latency, the first output sample for which a delayed input sample exists.
    for (int i = latency; i < (int) tone.size(); ++i)
        worst = std::max (worst, std::abs (delta[(size_t) i] - (processed[(size_t) i] - tone[(size_t) (i - latency)])));
    EXPECT_LE (worst, 1e-6f) << "delta against the output minus the input delayed by the latency";
    // A valve that added nothing would give a silent delta and still pass the comparison above.
    EXPECT_GT (fixtures::rms (delta, latency), 0.01f) << "and the valve adds something";

    const auto comparing = renderWith (true, true, latency);
    EXPECT_EQ (fixtures::peak (comparing), 0.0f) << "compare plays the dry signal, so its delta is silence";
}
