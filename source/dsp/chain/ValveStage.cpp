/*
 * Runs the two valves at four or eight times the host rate and brings the result back at a latency
 * the caller chooses. prepare builds an oversampling path for each quality, use picks one and sets
 * the valves' rate, and until then process leaves the audio untouched. Each block is upsampled,
 * shaped chunk by chunk in place, downsampled and, if needed, delayed. Drive, bias and output
 * level follow ramps, while mode, overdrive and filter can't be ramped and so crossfade between
 * two copies of the valves' state.
 */
#include "dsp/chain/ValveStage.h"

#include <algorithm>
#include <cmath>

namespace sat
{

namespace
{
constexpr double knobRampSeconds = 0.03;
constexpr int maxPadding = 256;

// Drive, bias and output level are left out because their ramps already smooth them; counting them
// would start a crossfade at every knob movement.
bool switchesDiffer (const Params& a, const Params& b) noexcept
{
    return a.mode != b.mode || a.overdrive != b.overdrive || a.filter != b.filter;
}

Params withSwitchesOf (Params knobs, const Params& switches) noexcept
{
    knobs.mode = switches.mode;
    knobs.overdrive = switches.overdrive;
    knobs.filter = switches.filter;
    return knobs;
}
} // namespace

void ValveStage::OversamplingPath::init (int maxBlock)
{
    if (iir != nullptr)
        iir->initProcessing (maxBlock);
    if (fir != nullptr)
        fir->initProcessing (maxBlock);
}

void ValveStage::OversamplingPath::reset() noexcept
{
    if (iir != nullptr)
        iir->reset();
    if (fir != nullptr)
        fir->reset();
}

// Needs one of the two oversamplers to exist: without an iir, fir is dereferenced unchecked.
int ValveStage::OversamplingPath::latency() const noexcept
{
    return (int) std::lround (iir != nullptr ? iir->getLatencyInSamples() : fir->getLatencyInSamples());
}

float* const* ValveStage::OversamplingPath::up (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (fir != nullptr)
        return fir->processSamplesUp (buffer.getArrayOfReadPointers(), numChannels, n);

    return iir->processSamplesUp (buffer.getArrayOfReadPointers(), numChannels, n);
}

void ValveStage::OversamplingPath::down (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (fir != nullptr)
        fir->processSamplesDown (buffer.getArrayOfWritePointers(), numChannels, n);
    else
        iir->processSamplesDown (buffer.getArrayOfWritePointers(), numChannels, n);
}

ValveStage::ValveStage() = default;
ValveStage::~ValveStage() = default;

// Allocates and stores the rate and latencies that use() relies on, but selects no path and leaves
// the valves' rate to use().
void ValveStage::prepare (double rate, int maxBlockSize, const Params& initial)
{
    const auto maxBlock = std::max (1, maxBlockSize);
    sampleRate = rate;

    // Whole-sample latency for all three, so the dry path can be aligned exactly; Live's
    // minimum-phase half-bands keep its latency to a few samples.
    auto& live = paths[(size_t) Quality::live];
    live.iir = std::make_unique<MinimumPhaseOversampler> (2, 2);
    // up and down prefer fir while latency prefers iir, so a path must hold just one of them.
    live.fir.reset();
    paths[(size_t) Quality::standard].fir = std::make_unique<Oversampler> (2, 2);
    // High averages the shape along each segment, one oversampled sample late, and counts it in.
    paths[(size_t) Quality::high].fir =
        std::make_unique<Oversampler> (2, 3, Oversampler::Design::audioBand, Valve::averagedShapeDelay);
    for (size_t q = 0; q < paths.size(); ++q)
    {
        paths[q].init (maxBlock);
        oversamplerLatency[q] = paths[q].latency();
    }

    padding.prepare (maxPadding);
    unpadded.setSize (2, maxBlock);
    // One chunk at the highest oversampling factor is enough, since runValves never hands the fade
    // more than chunkLength host frames at a time.
    fadeBuffer.setSize (2, chunkLength * maxOversamplingFactor);

    active = initial;
    for (auto& v : valves)
        v.reset();

    for (auto* s : { &driveSmooth, &biasSmooth, &outLevelSmooth })
        s->reset (rate, knobRampSeconds);
    driveSmooth.setCurrentAndTargetValue (initial.drive);
    biasSmooth.setCurrentAndTargetValue (initial.bias);
    outLevelSmooth.setCurrentAndTargetValue (initial.outLevel);
    lastBias = initial.bias;
}

// Only grows, and only what depends on the block's length; the fade buffer is sized by the chunk
// and stays as it is.
void ValveStage::growTo (int blockSize)
{
    if (blockSize <= unpadded.getNumSamples())
        return;

    unpadded.setSize (2, blockSize);
    for (auto& path : paths)
        path.init (blockSize);
}

void ValveStage::use (Quality quality, int latency) noexcept
{
    playing = quality;
    oversampler = &paths[(size_t) quality];
    oversampler->reset();
    oversamplingFactor = quality == Quality::high ? 8 : 4;

    for (auto& v : valves)
    {
        // The valves see the oversampled rate: at 48 kHz that is 192 kHz for a factor of 4 and 384
        // kHz for 8.
        v.prepare (sampleRate * oversamplingFactor);
        v.averageShape (quality == Quality::high);
    }
    fadingValves = valves;
    fadeRemaining = 0;
    // Counted in oversampled samples. The floor of one host sample keeps the division by
    // fadeLength in runValves defined.
    fadeLength = std::max (1, (int) std::lround (switchFadeSeconds * sampleRate)) * oversamplingFactor;

    // Makes up the difference to the requested latency: 60 asked of a path that takes 45 gives 15
    // samples. A request shorter than the path's own latency adds nothing.
    padding.setDelay (std::max (0, latency - latencyOf (quality)));
}

// Drops a crossfade in progress, so the new switches play alone from the next block; ramps jump to
// their targets.
void ValveStage::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& v : valves)
        v.reset();
    fadingValves = valves;
    fadeRemaining = 0;
    padding.reset();
    unpadded.clear();

    for (auto* s : { &driveSmooth, &biasSmooth, &outLevelSmooth })
        s->setCurrentAndTargetValue (s->getTargetValue());
}

double ValveStage::envelope (int numChannels) const noexcept
{
    return numChannels > 1 ? 0.5 * (valves[0].envelope() + valves[1].envelope()) : valves[0].envelope();
}

void ValveStage::process (juce::AudioBuffer<float>& wet, int numChannels, int n, const Params& knobs) noexcept
{
    if (oversampler == nullptr)
        return;

    driveSmooth.setTargetValue (knobs.drive);
    biasSmooth.setTargetValue (knobs.bias);
    outLevelSmooth.setTargetValue (knobs.outLevel);
    followSwitches (knobs);

    runValves (oversampler->up (wet, numChannels, n), numChannels, n, knobs);

    if (padding.getDelay() == 0)
    {
        oversampler->down (wet, numChannels, n);
        return;
    }
    // The delay reads from unpadded, which must hold n frames, so growTo has to come before a
    // longer block.
    oversampler->down (unpadded, numChannels, n);
    for (int c = 0; c < numChannels; ++c)
        padding.process (c, unpadded.getReadPointer (c), wet.getWritePointer (c), n);
}

void ValveStage::followSwitches (const Params& knobs) noexcept
{
    // A new mode, overdrive or filter setting starts a crossfade: the valves as they are go on
    // in the old configuration while the same state carries on in the new one. A change that
    // comes during a fade waits for it to end.
    if (fadeRemaining == 0 && switchesDiffer (knobs, active))
    {
        // The old switches and state must be saved before active is overwritten below.
        fadingFrom = active;
        fadingValves = valves;
        fadeRemaining = fadeLength;
        active = withSwitchesOf (active, knobs);
    }
}

void ValveStage::processPair (std::array<Valve, 2>& pair, float* const* channels, int numChannels, int count,
                              const Curve& curve, bool lowPass) noexcept
{
    if (numChannels == 2)
        Valve::processPair (pair[0], pair[1], channels[0], channels[1], count, curve, lowPass);
    else
        pair[0].process (channels[0], count, curve, lowPass);
}

// Recomputes the curve only when an input changed, so resting knobs cost a few comparisons. The
// filter switch is not compared because curveFor doesn't take it. The reference returned is
// overwritten by the next call with different values.
const Curve& ValveStage::curveOf (float drive, float bias, const Params& switches, float level) noexcept
{
    auto& m = curveMemo;
    if (! juce::exactlyEqual (drive, m.drive) || ! juce::exactlyEqual (bias, m.bias)
        || ! juce::exactlyEqual (level, m.level) || switches.mode != m.mode || switches.overdrive != m.overdrive)
    {
        m.curve = curveFor (drive, bias, switches.mode, switches.overdrive, level);
        m.drive = drive;
        m.bias = bias;
        m.level = level;
        m.mode = switches.mode;
        m.overdrive = switches.overdrive;
    }
    return m.curve;
}

void ValveStage::runValves (float* const* up, int numChannels, int n, const Params& knobs) noexcept
{
    const Params now = withSwitchesOf (knobs, active);

    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);
        // skip advances the ramp by m host samples and returns the value reached, so each chunk
        // runs on one fixed curve.
        const float drive = driveSmooth.skip (m);
        lastBias = biasSmooth.skip (m);
        const float level = outLevelSmooth.skip (m);
        const auto& curve = curveOf (drive, lastBias, now, level);

        // Host frames become oversampled ones: frame 64 lies at index 256 with a factor of 4.
        const auto offset = (size_t) (start * oversamplingFactor);
        const int count = m * oversamplingFactor;
        float* channels[2] = { up[0] + offset, numChannels > 1 ? up[1] + offset : nullptr };

        if (fadeRemaining == 0)
        {
            processPair (valves, channels, numChannels, count, curve, now.filter);
            continue;
        }

        // The old configuration keeps only its switches and follows the current knobs, so both
        // sides of the fade move together.
        const Params old = withSwitchesOf (knobs, fadingFrom);
        float* oldChannels[2] = { fadeBuffer.getWritePointer (0), fadeBuffer.getWritePointer (1) };
        // The valves work in place, so the input is copied before either set overwrites it.
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + count, oldChannels[c]);

        // Computed directly, since going through curveOf would replace the memo that curve still
        // refers to for the next call.
        processPair (fadingValves, oldChannels, numChannels, count,
                     curveFor (drive, lastBias, old.mode, old.overdrive, level), old.filter);
        processPair (valves, channels, numChannels, count, curve, now.filter);

        const float step = 1.0f / (float) fadeLength;
        for (int c = 0; c < numChannels; ++c)
        {
            // Each channel counts down its own copy, so both get the same weights; the member is
            // lowered once, after the loop.
            auto remaining = fadeRemaining;
            for (int i = 0; i < count && remaining > 0; ++i, --remaining)
            {
                // With a fadeLength of 4 the old share runs 1, 0.75, 0.5, 0.25; the rest of the
                // chunk is the new configuration alone.
                const float oldShare = (float) remaining * step;
                channels[c][i] += (oldChannels[c][i] - channels[c][i]) * oldShare;
            }
        }
        fadeRemaining = std::max (0, fadeRemaining - count);
    }
}

} // namespace sat
