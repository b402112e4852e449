/*
 * Raises channels to a higher rate and back with symmetric half-band FIR filters, then adds a
 * fractional delay that makes the latency whole. The constructor picks the kernels and takes the
 * taps out of the designs; initProcessing cuts one allocation into the buffers the channels point
 * into, and must come before processing. Going up, each stage fills its block for the next to
 * read; coming down, the stages run in reverse from the last block. The newest samples of each
 * filter's input stay at the front of its history, so blocks join seamlessly.
 */
#include "dsp/Oversampler.h"
#include "dsp/HalfBandDesign.h"
#include "dsp/OversamplerKernels.h"
#include "dsp/SimdPath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace sat
{

namespace
{

// Read when an instance is constructed or simdPath is called, so a change leaves existing
// instances on their kernels. Relaxed order is enough because no other data is published through
// the flag.
std::atomic<bool> baselineForced { false };

const Oversampler::Kernels& chosenKernels() noexcept
{
    return oversamplerKernelsFor (baselineForced.load (std::memory_order_relaxed) ? simd::Target::baseline
                                                                                  : simd::chosenTarget());
}

/** The framework's half-band design, as its maximum-quality oversampler asks for it. */
juce::dsp::FIR::Coefficients<float>::Ptr halfBand (float transitionWidth, float stopbandDecibels)
{
    return juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDecibels);
}

/** The distinct non-zero taps left of the centre, outermost first; the centre tap; the order. */
void takeTaps (const juce::dsp::FIR::Coefficients<float>& design, std::vector<float>& taps, float& centre, int& order)
{
    // Length 4p - 1: nonzero taps at 0, 2, ... 2p - 2, the centre at 2p - 1, the mirror image after.
    const auto* c = design.getRawCoefficients();
    // With p = 2 the length is 7 and the middle 3: taps come from 0 and 2, the centre from 3, and
    // the order is 6. The tap at 1 is zero and is skipped.
    const auto length = (int) design.getFilterOrder() + 1;
    const auto middle = length / 2;
    jassert (length % 4 == 3);

    taps.clear();
    for (int k = 0; k < middle; k += 2)
        taps.push_back (c[k]);

    centre = c[middle];
    order = length - 1;
}

constexpr int floatsPerVector = 8; // the widest vector: each buffer starts on a 32-byte boundary

int roundedToVectors (int n) noexcept { return (n + floatsPerVector - 1) / floatsPerVector * floatsPerVector; }
} // namespace

//==============================================================================
Oversampler::Oversampler (int channels, int numStages, Design design, float processingDelay)
    : kernels (&chosenKernels()), numChannels (std::max (1, channels))
{
    jassert (channels >= 1 && numStages >= 1 && numStages <= 4);
    numStages = juce::jlimit (1, 4, numStages);
    stages.resize ((size_t) numStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto wanted = design == Design::audioBand ? audioBandStage (n) : maximumQualityStage (n);
        auto& stage = stages[(size_t) n];
        // takeTaps copies what it needs while the temporary design is still alive; the design is
        // released at the end of the statement.
        takeTaps (*halfBand (wanted.widthUp, wanted.stopUp), stage.upTaps, stage.upCentre, stage.upOrder);
        takeTaps (*halfBand (wanted.widthDown, wanted.stopDown), stage.downTaps, stage.downCentre, stage.downOrder);
        stage.channels.resize ((size_t) numChannels);
    }

    // Latency as the framework adds it up, stage by stage at each stage's rate, and the fraction
    // its delay line adds to make it whole.
    int rateFactor = 1;

    for (const auto& stage : stages)
    {
        rateFactor *= 2;
        // A symmetric filter delays by half its order at its own rate. Orders of 6 up and 6 down
        // in the first stage give 12 * 0.5 / 2 = 3 samples at the base rate.
        latency += (float) (stage.upOrder + stage.downOrder) * 0.5f / (float) rateFactor;
    }
    latency += processingDelay / (float) rateFactor;

    wholeLatency.design (latency, numChannels);
    upOutput.assign ((size_t) numChannels, nullptr);
    downOutput.assign ((size_t) numChannels, nullptr);
}

Oversampler::~Oversampler() = default;

void Oversampler::initProcessing (int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);

    // One allocation, every buffer on a vector boundary: per channel and stage the up history,
    // the oversampled block and the two histories coming down.
    std::vector<int> sizes;

    for (int c = 0; c < numChannels; ++c)
        for (size_t s = 0; s < stages.size(); ++s)
        {
            const auto n = maxBlock << s;
            const auto& stage = stages[s];
            // These four sizes must stay in the order in which the take calls below use them, with
            // channels outside and stages inside, or buffers would get each other's lengths.
            sizes.insert (sizes.end(),
                          { roundedToVectors (stage.upKeep() + n), roundedToVectors (2 * n),
                            roundedToVectors (stage.evenKeep() + n), roundedToVectors (stage.oddKeep() + n) });
        }

    size_t total = 0;
    for (auto size : sizes)
        total += (size_t) size;

    memory.assign (total + floatsPerVector, 0.0f);
    // Counted in floats past the last 32-byte boundary: 3 moves the start on by 5, and 0 moves it
    // by nothing. The extra floatsPerVector in the allocation leaves room for this shift.
    const auto misalignment = (reinterpret_cast<std::uintptr_t> (memory.data()) / sizeof (float)) % floatsPerVector;
    auto* next = memory.data() + (floatsPerVector - misalignment) % floatsPerVector;
    auto size = sizes.begin();

    auto take = [&]
    {
        auto* p = next;
        next += *size++;
        return p;
    };

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        for (auto& stage : stages)
        {
            auto& ch = stage.channels[c];
            ch.upHistory = take();
            ch.block = take();
            ch.evenHistory = take();
            ch.oddHistory = take();
        }

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        upOutput[c] = stages.back().channels[c].block;

    reset();
}

void Oversampler::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    wholeLatency.reset();
}

float* const* Oversampler::processSamplesUp (const float* const* input, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock > 0)
        for (int c = 0; c < std::min (channels, numChannels); ++c)
            upChannel (c, input[c], juce::jlimit (0, maxBlock, numSamples));

    return upOutput.data();
}

void Oversampler::processSamplesDown (float* const* output, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return;

    channels = std::min (channels, numChannels);
    numSamples = juce::jlimit (0, maxBlock, numSamples);

    // In short stretches, so the allpass's chain of dependent operations runs while the next
    // stretch's filters are already being computed.
    constexpr int stretch = 128;

    // A block of 300 runs as 128, 128 and 44. The histories are moved on after each stretch, so
    // the result does not depend on where the cuts fall.
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = std::min (stretch, numSamples - start);

        for (int c = 0; c < channels; ++c)
        {
            downOutput[(size_t) c] = output[c] + start;
            downChannel (c, downOutput[(size_t) c], n, start);
        }

        if (wholeLatency.delay() > 0.0f)
            wholeLatency.process (downOutput.data(), channels, n);
    }
}

void Oversampler::upChannel (int channel, const float* input, int numSamples) noexcept
{
    const auto* source = input;
    auto n = numSamples;

    for (auto& stage : stages)
    {
        auto& ch = stage.channels[(size_t) channel];
        // The new samples go in after the kept ones. With p taps, output pair i reads history from
        // i to i + 2p - 1, which is input i itself, so 2p - 1 older samples are needed.
        const auto keep = stage.upKeep();

        // Doubled, as the framework does: stuffing zeros between the samples halves their level.
        for (int i = 0; i < n; ++i)
            ch.upHistory[keep + i] = 2 * source[i];

        kernels->interpolate (ch.upHistory, ch.block, n, stage.upTaps.data(), (int) stage.upTaps.size(),
                              stage.upCentre);
        // Keeps the newest samples for the next call. The two ranges overlap when n is smaller
        // than keep, hence memmove rather than memcpy.
        std::memmove (ch.upHistory, ch.upHistory + n, (size_t) keep * sizeof (float));

        source = ch.block;
        n *= 2;
    }
}

void Oversampler::downChannel (int channel, float* output, int numSamples, int start) noexcept
{
    for (auto s = (int) stages.size() - 1; s >= 0; --s)
    {
        auto& stage = stages[(size_t) s];
        auto& ch = stage.channels[(size_t) channel];
        // The start is a base-rate position, so it is scaled to each stage's rate: with start =
        // 128 and s = 1, this stage reads its block from 512 and writes into stage 0's block from
        // 256.
        auto* destination = s > 0 ? stages[(size_t) s - 1].channels[(size_t) channel].block + (start << s) : output;
        const auto n = numSamples << s;
        const auto evenKeep = stage.evenKeep();
        const auto oddKeep = stage.oddKeep();

        // The filter's nonzero side taps fall on even samples and its centre on an odd one. With p
        // = 2, output i sums evens i - 3 to i and takes odd i - 2; keeping p odd samples in front
        // gives that delay, so decimate can read odd[i] directly.
        kernels->split (ch.block + (start << (s + 1)), ch.evenHistory + evenKeep, ch.oddHistory + oddKeep, n);
        kernels->decimate (ch.evenHistory, ch.oddHistory, destination, n, stage.downTaps.data(),
                           (int) stage.downTaps.size(), stage.downCentre);
        std::memmove (ch.evenHistory, ch.evenHistory + n, (size_t) evenKeep * sizeof (float));
        std::memmove (ch.oddHistory, ch.oddHistory + n, (size_t) oddKeep * sizeof (float));
    }
}

// Names the kernels the next instance would get, which may differ from those of a running instance
// after forceBaseline.
const char* Oversampler::simdPath() noexcept { return chosenKernels().name; }

void Oversampler::forceBaseline (bool shouldForce) noexcept
{
    baselineForced.store (shouldForce, std::memory_order_relaxed);
}

} // namespace sat
