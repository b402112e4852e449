/*
 * Holds two oversamplers to JUCE's own by feeding both sides the same signals and comparing the
 * bit patterns of the floats, once after going up and once after coming back down. A case fixes
 * the signal, the block sizes, the channels and the stages; both sides get the same nonlinearity
 * in between and carry their filter state from block to block. Further tests measure the delay
 * against the reported latency, check that reset leaves nothing behind and, in builds that count
 * allocations, that processing makes none. The SIMD path is a setting of the class, made before
 * the instance under test is constructed.
 */
#if NORVA_COUNT_ALLOCATIONS
 #include "support/RealtimeCounters.h"
#endif
#include "dsp/HalfBandDesign.h"
#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/Oversampler.h"
#include "dsp/SimdPath.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Framework = juce::dsp::Oversampling<float>;

// The block patterns reach exactly this size, and both sides are prepared for it before the first
// block.
constexpr int maxBlock = 2048;

std::unique_ptr<Framework> makeFramework (int channels, int stages)
{
    auto f = std::make_unique<Framework> ((size_t) channels, (size_t) stages, Framework::filterHalfBandFIREquiripple,
                                          true, true);
    f->initProcessing ((size_t) maxBlock);
    return f;
}

std::unique_ptr<sat::Oversampler> makeOurs (int channels, int stages)
{
    auto o = std::make_unique<sat::Oversampler> (channels, stages);
    o->initProcessing (maxBlock);
    return o;
}

/** Runs the baseline path, or the processor's best, for the instances made in its lifetime. */
struct PathScope
{
    explicit PathScope (bool baseline) { sat::Oversampler::forceBaseline (baseline); }
    // Goes back to the default, not to the setting found on entry, so a scope nested in another
    // would end the outer one's baseline too.
    ~PathScope() { sat::Oversampler::forceBaseline (false); }
};

// With NORVA_SIMD set, whatever its value, this is false and the caller leaves the path unchecked,
// since the variable may have picked another one.
bool avx2Expected()
{
    return sat::simd::processorTarget() == sat::simd::Target::avx2 && std::getenv ("NORVA_SIMD") == nullptr;
}

std::uint32_t bitsOf (float x)
{
    // Copying the bytes avoids the aliasing trouble of a pointer cast. Comparing patterns also
    // tells 0.0f from -0.0f, which == would call equal.
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** Compares two runs sample for sample: how many differ in any bit, and by how much at most. */
struct Comparison
{
    long differing = 0;
    // Can stay 0 while samples differ: 0.0f against -0.0f counts as differing, yet the difference
    // is 0. describe therefore tests this value before taking its logarithm.
    double largest = 0.0;

    // Totals build up over calls, so one object can cover all channels and blocks of a case.
    void add (const float* ours, const float* theirs, int n)
    {
        for (int i = 0; i < n; ++i)
            if (bitsOf (ours[i]) != bitsOf (theirs[i]))
            {
                ++differing;
                largest = std::max (largest, std::abs ((double) ours[i] - (double) theirs[i]));
            }
    }

    std::string describe() const
    {
        // Full scale is 1.0, so a largest difference of 0.001 reads as -60 dBFS.
        return std::to_string (differing) + " samples differ, largest difference "
            + (largest > 0.0 ? std::to_string (20.0 * std::log10 (largest)) + " dBFS" : std::string ("none"));
    }
};

enum class Signal
{
    noise,
    sines,
    impulses
};

const char* nameOf (Signal s) { return s == Signal::noise ? "noise" : s == Signal::sines ? "sines" : "impulses"; }

/** Channel c of a test signal: full-scale noise, a loud high and a low sine, or impulses of
    both signs among silence (the filters' responses, tap by tap). */
std::vector<float> signalFor (Signal s, int channel, int length)
{
    switch (s)
    {
        case Signal::noise: return fixtures::noise (length, 1.0f, 11 + channel);
        case Signal::sines:
        {
            // Channel 0 gets 18 kHz and channel 1 gets 13 kHz. The two amplitudes add up to at
            // most 0.7 + 0.29 = 0.99, just under full scale.
            auto x = fixtures::sine (18000.0 - 5000.0 * channel, 48000.0, length, 0.7f);
            const auto low = fixtures::sine (97.0, 48000.0, length, 0.29f);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += low[i];
            return x;
        }
        case Signal::impulses:
        {
            std::vector<float> x ((size_t) length, 0.0f);
            // On channel 0 the impulses fall at 3, 392 and 781, where i / 389 is 0, 1 and 2,
            // giving 1, -0.5 and 1. Channel 1 has them one sample later. As 389 is prime, they
            // land at shifting places within the blocks.
            for (int i = 3 + channel; i < length; i += 389)
                x[(size_t) i] = (i / 389) % 2 == 0 ? 1.0f : -0.5f;
            return x;
        }
    }
    // Each enumerator returns above; this gives the function a value for the path that the
    // language still allows after the switch.
    return {};
}

/** What the valve stage does in between, in both runs alike: bends the oversampled signal,
    so coming down the filters see harmonics up to the oversampled rate's Nyquist. */
void bend (float* x, int n)
{
    // The squared term makes the curve lopsided, so even harmonics and an offset join the odd
    // harmonics from tanh. Equal inputs give equal outputs, so bending adds no difference of its
    // own.
    for (int i = 0; i < n; ++i)
        x[i] = std::tanh (3.0f * x[i]) + 0.1f * x[i] * x[i];
}

struct IdentityCase
{
    Signal signal;
    std::vector<int> blockSizes; // used in turn until the signal is used up
    int channels, stages;
};

// Four blocks of the largest size, so even that pattern carries filter state across block
// boundaries.
constexpr int framesPerCase = 8192;

std::vector<IdentityCase> identityCases()
{
    const std::vector<std::vector<int>> blockPatterns {
        { 1 }, { 31 }, { 512 }, { 2048 }, { 1, 31, 512, 2048, 7, 300, 64 }
    };
    std::vector<IdentityCase> cases;

    // 4 stage counts * 2 channel counts * 3 signals * 5 patterns = 120 cases.
    for (int stages : { 1, 2, 3, 4 })
        for (int channels : { 1, 2 })
            for (auto s : { Signal::noise, Signal::sines, Signal::impulses })
                for (const auto& pattern : blockPatterns)
                    cases.push_back ({ s, pattern, channels, stages });

    return cases;
}

std::string describe (const IdentityCase& c)
{
    std::string blocks;
    for (auto b : c.blockSizes)
        blocks += (blocks.empty() ? "" : ",") + std::to_string (b);
    return std::string (nameOf (c.signal)) + ", blocks " + blocks + ", " + std::to_string (c.channels) + " channel(s), "
        + std::to_string (c.stages) + " stage(s)";
}

/** The framework's FIR oversampler built stage by stage with High's audio-band designs. */
std::unique_ptr<Framework> frameworkWithAudioBandStages (int channels, int stages)
{
    // Starts without stages, and each one added doubles the rate. The design depends on the
    // position n, so the stages must be added in ascending order.
    auto theirs = std::make_unique<Framework> ((size_t) channels);
    for (int n = 0; n < stages; ++n)
    {
        const auto d = sat::audioBandStage (n);
        theirs->addOversamplingStage (Framework::filterHalfBandFIREquiripple, d.widthUp, d.stopUp, d.widthDown,
                                      d.stopDown);
    }
    // Matches the whole-latency flag that the other framework instances get in their constructor.
    // The caller still has to run initProcessing.
    theirs->setUsingIntegerLatency (true);
    return theirs;
}

/** Runs one case through ours and through the framework's oversampler of the given filter
    type (maximum quality, whole latency; or, with audioBand, the FIR stages High uses), with
    the same bend in between, and expects the same latency, upsampled blocks and output to the
    bit. */
template <typename Ours>
void expectSameAsFramework (const IdentityCase& c, Framework::FilterType type, bool audioBand = false)
{
    SCOPED_TRACE (describe (c) + (audioBand ? ", audio-band stages" : ""));
    auto theirs = audioBand ? frameworkWithAudioBandStages (c.channels, c.stages)
                            : std::make_unique<Framework> ((size_t) c.channels, (size_t) c.stages, type, true, true);
    theirs->initProcessing ((size_t) maxBlock);
    std::unique_ptr<Ours> ours;
    // Decided at compile time, because the design argument belongs to sat::Oversampler. With
    // another type, audioBand would change the framework's side alone, so it has to stay false
    // there.
    if constexpr (std::is_same_v<Ours, sat::Oversampler>)
        ours = std::make_unique<Ours> (c.channels, c.stages,
                                       audioBand ? sat::Oversampler::Design::audioBand
                                                 : sat::Oversampler::Design::framework);
    else
        ours = std::make_unique<Ours> (c.channels, c.stages);
    ours->initProcessing (maxBlock);
    EXPECT_EQ (bitsOf (ours->getLatencyInSamples()), bitsOf (theirs->getLatencyInSamples()))
        << "latency: ours " << ours->getLatencyInSamples() << ", the framework's " << theirs->getLatencyInSamples();
    const auto factor = ours->factor();
    // Fatal, because the comparisons below read n * factor samples from both sides. It leaves this
    // function only; the calling loop goes on with its next case.
    ASSERT_EQ ((size_t) factor, theirs->getOversamplingFactor()) << "oversampling factor";

    std::vector<std::vector<float>> input, oursOut, theirsOut;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        input.push_back (signalFor (c.signal, ch, framesPerCase));
        oursOut.push_back (input.back()); // ours runs in place, as the render chain uses it
        theirsOut.emplace_back ((size_t) framesPerCase, 0.0f);
    }

    Comparison up, down;
    size_t nextSize = 0;

    for (int start = 0; start < framesPerCase;)
    {
        // Cuts the last block to what is left. The mixed pattern adds up to 2963 frames, so two
        // rounds take 5926; in the third, 1, 31 and 512 leave 1722 frames, and the 2048 block
        // shrinks to that.
        const auto n = std::min (c.blockSizes[nextSize++ % c.blockSizes.size()], framesPerCase - start);
        std::vector<const float*> in;
        std::vector<float*> outOurs, outTheirs;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            in.push_back (input[(size_t) ch].data() + start);
            outOurs.push_back (oursOut[(size_t) ch].data() + start);
            outTheirs.push_back (theirsOut[(size_t) ch].data() + start);
        }

        auto theirsUp =
            theirs->processSamplesUp (juce::dsp::AudioBlock<const float> (in.data(), (size_t) c.channels, (size_t) n));
        // processSamplesDown is given a destination but no oversampled input: it works on the
        // block returned here. That is why bending through these pointers reaches the output, and
        // why up and down must alternate.
        auto* oursUp = ours->processSamplesUp (outOurs.data(), c.channels, n);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Compared before the bend, so a difference in the upsampling filters is counted as it
            // is, not after tanh has squeezed it.
            up.add (oursUp[ch], theirsUp.getChannelPointer ((size_t) ch), n * factor);
            bend (oursUp[ch], n * factor);
            bend (theirsUp.getChannelPointer ((size_t) ch), n * factor);
        }

        juce::dsp::AudioBlock<float> theirsBlock (outTheirs.data(), (size_t) c.channels, (size_t) n);
        theirs->processSamplesDown (theirsBlock);
        ours->processSamplesDown (outOurs.data(), c.channels, n);
        start += n;
    }

    // Both outputs were kept at full length, so one pass per channel covers all blocks.
    for (int ch = 0; ch < c.channels; ++ch)
        down.add (oursOut[(size_t) ch].data(), theirsOut[(size_t) ch].data(), framesPerCase);

    EXPECT_EQ (up.differing, 0) << "upsampled block: " << up.describe();
    EXPECT_EQ (down.differing, 0) << "downsampled output: " << down.describe();
}
} // namespace

//==============================================================================
class MatchesFramework : public testing::TestWithParam<bool>
{
};

// The path is checked before the signals run, so a pass speaks for the path that was meant and not
// for a silent fallback.
TEST_P (MatchesFramework, UpAndDownBitForBit)
{
    const bool baseline = GetParam();
    const PathScope path (baseline);

    if (baseline)
    {
        EXPECT_STRNE (sat::Oversampler::simdPath(), "avx2") << "path run with the baseline forced";
    }
    else if (avx2Expected())
    {
        EXPECT_STREQ (sat::Oversampler::simdPath(), "avx2") << "path run on a processor with AVX2";
    }

    for (const auto& c : identityCases())
    {
        expectSameAsFramework<sat::Oversampler> (c, Framework::filterHalfBandFIREquiripple);
        // Leaves out the 30 one-stage cases, so each path makes 120 + 90 = 210 comparisons.
        if (c.stages > 1)
            expectSameAsFramework<sat::Oversampler> (c, Framework::filterHalfBandFIREquiripple, true);
    }
}

// The lambda puts Baseline or Best in the test's name in place of a bare index, so a failure shows
// its path at once.
INSTANTIATE_TEST_SUITE_P (Oversampler, MatchesFramework, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& param) { return param.param ? "Baseline" : "Best"; });

// Live's oversampling: the same cases against the framework's minimum-phase IIR oversampler.
TEST (MinimumPhaseOversampler, MatchesTheFrameworksIirOversamplerBitForBit)
{
    for (const auto& c : identityCases())
        expectSameAsFramework<sat::MinimumPhaseOversampler> (c, Framework::filterHalfBandPolyphaseIIR);
}

//==============================================================================
TEST (OversamplerLatency, ReportsTheFrameworksWholeNumberAndDelaysByIt)
{
    struct Case
    {
        int stages;
        double rate;
    };

    for (const auto& c : { Case { 2, 44100.0 }, Case { 2, 48000.0 }, Case { 2, 96000.0 }, Case { 3, 44100.0 },
                           Case { 3, 48000.0 }, Case { 3, 96000.0 } })
    {
        SCOPED_TRACE (std::to_string (c.stages) + " stages at " + std::to_string (c.rate) + " Hz");
        auto theirs = makeFramework (1, c.stages);
        auto ours = makeOurs (1, c.stages);

        const auto reported = ours->getLatencyInSamples();
        EXPECT_EQ (bitsOf (reported), bitsOf (theirs->getLatencyInSamples()))
            << "ours " << reported << ", the framework's " << theirs->getLatencyInSamples();
        // The cast to int further down relies on this: a fractional latency would be cut off there
        // and the lag would be wrong.
        EXPECT_FLOAT_EQ (reported, std::round (reported)) << "reported latency";

        // Tones well inside the passband come out as they went in, late by the reported latency:
        // at that lag the output matches the input far better than one sample either side.
        constexpr int length = 16384;
        auto x = fixtures::sine (230.0, c.rate, length, 0.3f);
        const auto tone2 = fixtures::sine (1900.0, c.rate, length, 0.3f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += tone2[i];

        // y is processed in place while x stays untouched as the reference for the residual.
        auto y = x;
        // 16384 is 32 * 512, so the loop ends on a full block.
        for (int start = 0; start < length; start += 512)
        {
            float* ch[] = { y.data() + start };
            ours->processSamplesUp (ch, 1, 512);
            ours->processSamplesDown (ch, 1, 512);
        }

        // Energy of the error relative to the input's energy, with output i set against input i -
        // lag. Starting at 4096 skips the filters' start-up and keeps i - lag from going negative
        // for lags up to 4096.
        auto residualDb = [&] (int lag)
        {
            double error = 0.0, energy = 0.0;
            for (int i = 4096; i < length; ++i)
            {
                error += std::pow ((double) y[(size_t) i] - (double) x[(size_t) (i - lag)], 2.0);
                energy += std::pow ((double) x[(size_t) (i - lag)], 2.0);
            }
            return 10.0 * std::log10 (error / energy);
        };

        const auto lag = (int) reported;
        EXPECT_LT (residualDb (lag), -45.0) << "output against the input delayed by the reported latency, dB";
        // The tightest case is 96 kHz, where one sample turns the 1900 Hz tone by 0.124 rad.
        // Averaged with the 230 Hz tone, which hardly moves, the error comes to about -21 dB,
        // still above this limit.
        EXPECT_GT (residualDb (lag - 1), -25.0) << "output against the input one sample less late, dB";
        EXPECT_GT (residualDb (lag + 1), -25.0) << "output against the input one sample later, dB";
    }
}

//==============================================================================
TEST (OversamplerReset, ForgetsEverything)
{
    for (int stages : { 1, 2, 3 })
    {
        SCOPED_TRACE (std::to_string (stages) + " stages");
        constexpr int n = 700;
        auto used = makeOurs (2, stages);
        auto fresh = makeOurs (2, stages);
        const auto oversampled = n * used->factor();

        auto left = fixtures::noise (n, 1.0f, 3);
        auto right = fixtures::noise (n, 1.0f, 4);
        float* loud[] = { left.data(), right.data() };
        // Fills the filters with loud history. The buffers are processed in place, so the second
        // and third rounds take the previous round's output as input.
        for (int block = 0; block < 3; ++block)
        {
            used->processSamplesUp (loud, 2, n);
            used->processSamplesDown (loud, 2, n);
        }

        used->reset();

        // Silence after a reset stays silent, going up and coming down.
        std::vector<float> zeros ((size_t) n, 0.0f), zeros2 ((size_t) n, 0.0f);
        float* silence[] = { zeros.data(), zeros2.data() };
        auto* up = used->processSamplesUp (silence, 2, n);
        int nonzeroUp = 0, nonzeroDown = 0;
        // Counting magnitudes above zero accepts -0.0f as silence, which a comparison of bits
        // would not.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < oversampled; ++i)
                nonzeroUp += std::abs (up[ch][i]) > 0.0f ? 1 : 0;
        used->processSamplesDown (silence, 2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                nonzeroDown += std::abs (silence[ch][i]) > 0.0f ? 1 : 0;
        EXPECT_EQ (nonzeroUp, 0) << "non-zero upsampled samples from silence after reset";
        EXPECT_EQ (nonzeroDown, 0) << "non-zero output samples from silence after reset";

        // And then it behaves as a new one, to the bit.
        used->reset();
        // Each side overwrites its own buffers, so both need a copy of the same noise. fresh has
        // processed nothing up to here.
        auto l1 = fixtures::noise (n, 1.0f, 5), r1 = fixtures::noise (n, 1.0f, 6);
        auto l2 = l1, r2 = r1;
        float* a[] = { l1.data(), r1.data() };
        float* b[] = { l2.data(), r2.data() };
        Comparison upDiff, downDiff;
        auto* upUsed = used->processSamplesUp (a, 2, n);
        auto* upFresh = fresh->processSamplesUp (b, 2, n);
        for (int ch = 0; ch < 2; ++ch)
            upDiff.add (upUsed[ch], upFresh[ch], oversampled);
        used->processSamplesDown (a, 2, n);
        fresh->processSamplesDown (b, 2, n);
        for (int ch = 0; ch < 2; ++ch)
            downDiff.add (a[ch], b[ch], n);
        EXPECT_EQ (upDiff.differing, 0) << "upsampled, reset against new: " << upDiff.describe();
        EXPECT_EQ (downDiff.differing, 0) << "output, reset against new: " << downDiff.describe();
    }
}

#if NORVA_COUNT_ALLOCATIONS
TEST (OversamplerRealtime, ProcessingAllocatesNothing)
{
    for (bool baseline : { true, false })
    {
        const PathScope path (baseline);
        auto o = makeOurs (2, 3);
        auto left = fixtures::noise (maxBlock, 0.5f, 1), right = fixtures::noise (maxBlock, 0.5f, 2);
        float* x[] = { left.data(), right.data() };

        // Begins after the oversampler and the signals exist, so their own allocations stay out of
        // the count.
        CountAllocations counter;
        // One instance takes all the sizes in turn, so a change of block size may not allocate
        // either; neither may the reset that follows.
        for (int n : { 1, 31, 512, 2048 })
        {
            o->processSamplesUp (x, 2, n);
            o->processSamplesDown (x, 2, n);
        }
        o->reset();
        EXPECT_EQ (counter.count(), 0) << "allocations while processing, path " << sat::Oversampler::simdPath();
    }
}
#endif
