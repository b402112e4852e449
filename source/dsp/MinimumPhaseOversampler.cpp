/*
 * Raises one or two channels to a higher rate and back with recursive half-band filters, then
 * delays the result so the latency is a whole number of samples. The constructor designs the
 * filters and initProcessing sizes the blocks; after that a block goes up, is changed in place by
 * the caller and comes down. Both directions share the stages' blocks, so processSamplesDown reads
 * what processSamplesUp left in the last one. A stereo pair of stages may take one combined
 * kernel; otherwise the stages run one at a time, on the same filter memories.
 */
#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/HalfBandDesign.h"
#include "dsp/MinimumPhaseKernels.h"
#include "dsp/SimdPath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

namespace sat
{
namespace
{
using allpass::lanes;

/** The allpasses of one half-band design, as the framework's stage takes them: the direct
    path's coefficients, then the delayed path's after its pure delay; the first half (rounded
    up) of that list is the direct cascade. */
void design (float transitionWidth, float stopbandDecibels, std::vector<float>& coefficients, int& direct, int& delayed)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                     stopbandDecibels);
    std::vector<float> list;

    for (int i = 0; i < structure.directPath.size(); ++i)
        list.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        list.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto total = (int) list.size();
    // An odd total gives the direct path the extra allpass: 5 coefficients make delayed 2 and
    // direct 3, so list[0] to list[2] are direct and list[3] and list[4] are delayed.
    delayed = total / 2;
    direct = total - delayed;
    jassert (direct >= 1 && direct <= (int) allpass::mostAllpasses); // the kernels' tables end there
    coefficients.assign ((size_t) (lanes * direct), 0.0f);

    for (int k = 0; k < direct; ++k)
    {
        // Each coefficient is written twice, once per channel. With direct 3 and delayed 2, the
        // last allpass (k = 2) leaves its two delayed lanes at the zero assigned above.
        coefficients[(size_t) (lanes * k)] = coefficients[(size_t) (lanes * k + 1)] = list[(size_t) k];
        if (k < delayed)
            coefficients[(size_t) (lanes * k + 2)] = coefficients[(size_t) (lanes * k + 3)] =
                list[(size_t) (direct + k)];
    }
}

// The allpasses feed back on themselves, so after the sound stops their memories decay towards
// denormal numbers, which many processors handle slowly. Values close to zero are set to zero once
// per block, after the kernel has run.
void snapToZero (std::vector<float>& memory) noexcept
{
#if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    for (auto& m : memory)
        juce::dsp::util::snapToZero (m);
#else
    juce::ignoreUnused (memory);
#endif
}
} // namespace

//==============================================================================
MinimumPhaseOversampler::MinimumPhaseOversampler (int channels, int numStages)
    : stereo (&allpass::stereoKernelsFor (simd::chosenTarget())), numChannels (juce::jlimit (1, 2, channels))
{
    jassert (channels >= 1 && channels <= 2 && numStages >= 1 && numStages <= 4);
    numStages = juce::jlimit (1, 4, numStages);
    stages.resize ((size_t) numStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto wanted = maximumQualityStage (n);
        auto& stage = stages[(size_t) n];
        design (wanted.widthUp, wanted.stopUp, stage.up.coefficients, stage.up.direct, stage.up.delayed);
        design (wanted.widthDown, wanted.stopDown, stage.down.coefficients, stage.down.direct, stage.down.delayed);
        stage.up.memory.assign (stage.up.coefficients.size(), 0.0f);
        stage.down.memory.assign (stage.down.coefficients.size(), 0.0f);
    }

    // The latency of minimum-phase filters is their group delay at low frequencies, which the
    // framework works out from the combined filters' phase; taken from it rather than redone.
    using Framework = juce::dsp::Oversampling<float>;
    // Built only to be asked for its latency. The last argument turns off the framework's own
    // rounding to whole samples, so the figure keeps its fraction and wholeLatency can be designed
    // to fill it up.
    const Framework designs ((size_t) numChannels, (size_t) numStages, Framework::filterHalfBandPolyphaseIIR, true,
                             false);
    latency = designs.getLatencyInSamples();
    wholeLatency.design (latency, numChannels);

    // Two stages for two channels (Live) run as one pass where the instruction set has that pass.
    if (numChannels == 2 && numStages == 2)
    {
        const auto& first = stages[0];
        const auto& second = stages[1];
        // The combined kernels expect fixed allpass counts in the two stages. Each direction is
        // checked by itself, and where the counts differ its pointer stays null and that direction
        // runs stage by stage.
        const std::array<size_t, 2> up { (size_t) first.up.direct, (size_t) second.up.direct };
        const std::array<size_t, 2> down { (size_t) first.down.direct, (size_t) second.down.direct };
        if (up == allpass::StereoKernels::fusedUp)
            fusedUp = stereo->upTwo;
        if (down == allpass::StereoKernels::fusedDown)
            fusedDown = stereo->downTwo;
    }
}

void MinimumPhaseOversampler::initProcessing (int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);

    // Stage s holds 2^(s + 1) samples per base-rate sample: for blocks of 512, stage 0 gets 1024
    // floats per channel and stage 1 gets 2048.
    for (size_t s = 0; s < stages.size(); ++s)
        for (auto& block : stages[s].block)
            block.assign ((size_t) (maxBlock << (s + 1)), 0.0f);

    // Taken after the assign calls, which may move the vectors' storage.
    for (size_t c = 0; c < 2; ++c)
        upOutput[c] = stages.back().block[c].data();

    reset();
}

void MinimumPhaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.memory.begin(), stage.up.memory.end(), 0.0f);
        std::fill (stage.down.memory.begin(), stage.down.memory.end(), 0.0f);
        stage.downDelay = {};
    }

    wholeLatency.reset();
}

float* const* MinimumPhaseOversampler::processSamplesUp (const float* const* input, int channels,
                                                         int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return upOutput.data();

    channels = std::min (channels, numChannels);
    auto n = juce::jlimit (0, maxBlock, numSamples);

    // Both channels must be present in this call: a stereo instance given one channel goes through
    // the loop below. The combined kernel writes straight into the second stage's block; the first
    // stage's block plays no part.
    if (channels == 2 && fusedUp != nullptr)
    {
        auto& first = stages[0];
        auto& second = stages[1];
        fusedUp (input[0], input[1], second.block[0].data(), second.block[1].data(), n, cascadesOf (first.up),
                 cascadesOf (second.up));
        snapToZero (first.up.memory);
        snapToZero (second.up.memory);
        return upOutput.data();
    }

    std::array<const float*, 2> in {};
    for (int c = 0; c < channels; ++c)
        in[(size_t) c] = input[c];

    // Each stage reads the block before it and doubles the count: 64 samples through two stages
    // become 128 in stages[0], then 256 in stages[1].
    for (auto& stage : stages)
    {
        up (stage, in.data(), channels, n);

        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = stage.block[(size_t) c].data();

        n *= 2;
    }

    return upOutput.data();
}

void MinimumPhaseOversampler::processSamplesDown (float* const* output, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return;

    channels = std::min (channels, numChannels);
    const auto n = juce::jlimit (0, maxBlock, numSamples);

    if (channels == 2 && fusedDown != nullptr)
    {
        auto& first = stages[0];
        auto& second = stages[1];
        // A latency that is already whole needs no allpass, and the pass is then given null.
        // Otherwise it works on a local pair, which keep hands back so that the next block carries
        // on from it.
        const bool whole = wholeLatency.delay() > 0.0f;
        auto latencyPair = wholeLatency.pair();
        fusedDown (second.block[0].data(), second.block[1].data(), output[0], output[1], n, cascadesOf (first.down),
                   cascadesOf (second.down), first.downDelay, second.downDelay, whole ? &latencyPair : nullptr);
        if (whole)
            wholeLatency.keep (latencyPair);
        snapToZero (first.down.memory);
        snapToZero (second.down.memory);
        return;
    }

    downStageByStage (output, channels, n);

    if (wholeLatency.delay() > 0.0f)
        wholeLatency.process (output, channels, n);
}

// Runs from the last stage to the first, because each stage reads the block that the stage after
// it has just written. The count n << s is of samples written: with n = 64 and two stages, s = 1
// turns 256 samples into 128 in stages[0], and s = 0 turns those into 64 in the output.
void MinimumPhaseOversampler::downStageByStage (float* const* output, int channels, int n) noexcept
{
    // Each stage down writes into the block of the stage before it, the first into the output.
    for (auto s = (int) stages.size() - 1; s >= 0; --s)
    {
        std::array<float*, 2> out {};
        for (int c = 0; c < channels; ++c)
            out[(size_t) c] = s > 0 ? stages[(size_t) s - 1].block[(size_t) c].data() : output[c];

        down (stages[(size_t) s], out.data(), channels, n << s);
    }
}

allpass::StereoKernels::StageCascades MinimumPhaseOversampler::cascadesOf (Cascades& c) noexcept
{
    return { c.coefficients.data(), c.memory.data(), c.delayed < c.direct };
}

void MinimumPhaseOversampler::up (Stage& stage, const float* const* input, int channels, int n) noexcept
{
    auto& k = stage.up;
    // The kernel tables start at one allpass, so a direct cascade of three is entry 2. A direct
    // count of zero would wrap round to a huge index.
    const auto cascades = (size_t) k.direct - 1;
    const bool delayedShort = k.delayed < k.direct;

    if (channels == 2)
        stereo->up[cascades](input[0], input[1], stage.block[0].data(), stage.block[1].data(), n, k.coefficients.data(),
                             k.memory.data(), delayedShort);
    else
        allpass::upOnes[cascades](input[0], stage.block[0].data(), n, k.coefficients.data(), k.memory.data(),
                                  delayedShort, 0);

    snapToZero (k.memory);
}

// Here n counts the samples written, half of those read from the stage's block. The downDelay
// values carry the delayed path's last output into the next call, so consecutive blocks join
// without a break.
void MinimumPhaseOversampler::down (Stage& stage, float* const* output, int channels, int n) noexcept
{
    auto& k = stage.down;
    const auto cascades = (size_t) k.direct - 1;
    const bool delayedShort = k.delayed < k.direct;

    if (channels == 2)
        stereo->down[cascades](stage.block[0].data(), stage.block[1].data(), output[0], output[1], n,
                               k.coefficients.data(), k.memory.data(), delayedShort, stage.downDelay);
    else
        allpass::downOnes[cascades](stage.block[0].data(), output[0], n, k.coefficients.data(), k.memory.data(),
                                    delayedShort, 0, stage.downDelay[0]);

    snapToZero (k.memory);
}

} // namespace sat
