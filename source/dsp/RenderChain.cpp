#include "dsp/RenderChain.h"

#include <algorithm>
#include <cmath>

namespace sat
{

namespace
{
constexpr int maxDryDelay = 4096;

constexpr double knobRampSeconds = 0.03;
constexpr double compareRampSeconds = 0.02;
constexpr double matchRampSeconds = 0.3;

float trimGain (float outputDb) noexcept
{
    return outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;
}

float levelDb (float peak) noexcept
{
    return juce::Decibels::gainToDecibels (peak, -100.0f);
}

void scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        // Every sample written back, so the loop vectorises (a store only where a sample is bad
        // would keep it one sample at a time).
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = std::isfinite (x[i]) ? x[i] : 0.0f;
    }
}

/** The smoother's next n values, exactly as n calls of getNextValue give them; one fill while
    it rests. A ramp runs on a local copy: the smoother's own state could alias out, so the
    compiler would store and reload it on every sample. */
template <typename Smoothed>
void nextValues (Smoothed& smoothed, float* out, int n) noexcept
{
    if (! smoothed.isSmoothing())
    {
        std::fill (out, out + n, smoothed.getTargetValue());
        return;
    }
    auto local = smoothed;
    for (int i = 0; i < n; ++i)
        out[i] = local.getNextValue();
    smoothed = local;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    float peak = 0.0f;
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    return peak;
}
} // namespace

void MeterFeed::reset() noexcept
{
    valveCurrent.store (0.55f);
    valveActivity.store (0.0f);
    inputLevelDb.store (-100.0f);
    outputLevelDb.store (-100.0f);
    matchGainDb.store (0.0f);
}

double valveCurrentFor (double bias, double envelope) noexcept
{
    return (0.22 + 0.065 * bias) * (1.0 - 0.45 * std::min (0.6 * envelope, 1.0));
}

void RenderChain::OversamplingPath::init (int maxBlock)
{
    if (iir != nullptr)
        iir->initProcessing (maxBlock);
    if (fir != nullptr)
        fir->initProcessing (maxBlock);
}

void RenderChain::OversamplingPath::reset() noexcept
{
    if (iir != nullptr)
        iir->reset();
    if (fir != nullptr)
        fir->reset();
}

int RenderChain::OversamplingPath::latency() const noexcept
{
    return (int) std::lround (iir != nullptr ? iir->getLatencyInSamples() : fir->getLatencyInSamples());
}

float* const* RenderChain::OversamplingPath::up (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (fir != nullptr)
        return fir->processSamplesUp (buffer.getArrayOfReadPointers(), numChannels, n);

    return iir->processSamplesUp (buffer.getArrayOfReadPointers(), numChannels, n);
}

void RenderChain::OversamplingPath::down (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    if (fir != nullptr)
        fir->processSamplesDown (buffer.getArrayOfWritePointers(), numChannels, n);
    else
        iir->processSamplesDown (buffer.getArrayOfWritePointers(), numChannels, n);
}

RenderChain::RenderChain() = default;
RenderChain::~RenderChain() = default;

void RenderChain::prepare (double rate, int maxBlockSize, const ChainSettings& initial)
{
    const auto maxBlock = std::max (1, maxBlockSize);
    sampleRate = rate;

    // Maximum quality and whole-sample latency for all three, so the dry path can be aligned
    // exactly; Live's minimum-phase half-bands keep its latency to a few samples.
    paths[live].iir = std::make_unique<MinimumPhaseOversampler> (2, 2);
    paths[live].fir.reset();
    paths[standard].fir = std::make_unique<Oversampler> (2, 2);
    paths[high].fir = std::make_unique<Oversampler> (2, 3);
    for (size_t q = 0; q < paths.size(); ++q)
    {
        paths[q].init (maxBlock);
        pathLatency[q] = paths[q].latency();
    }

    dryDelay.prepare (maxDryDelay);
    wetPadding.prepare ({ rate, (juce::uint32) maxBlock, 2 });

    dryBuffer.setSize (2, maxBlock);
    wetBuffer.setSize (2, maxBlock);
    fadeBuffer.setSize (2, chunkLength * maxOversamplingFactor);

    // Prepared again in the middle of a change of oversampling (a VST3 host does that when told
    // of the new latency): start silent and finish the change, instead of at full level.
    const bool changingQuality = qualityFade != 0 || qualityHold > 0;

    active = initial.valve;
    for (auto& v : valves)
        v.reset();
    usePath (pathFor (initial), latencySamplesFor (initial));
    qualityStep = 1.0f / (float) std::max (1.0, qualityFadeSeconds * rate);
    qualityHoldLength = (int) std::lround (qualityHoldSeconds * rate);
    qualityGain = changingQuality ? 0.0f : 1.0f;
    qualityFade = changingQuality ? 1 : 0;
    qualityHold = changingQuality ? qualityHoldLength : 0;

    mixSmooth.reset (rate, knobRampSeconds);
    outputSmooth.reset (rate, knobRampSeconds);
    compareSmooth.reset (rate, compareRampSeconds);
    driveSmooth.reset (rate, knobRampSeconds);
    biasSmooth.reset (rate, knobRampSeconds);
    outLevelSmooth.reset (rate, knobRampSeconds);
    matchSmooth.reset (rate, matchRampSeconds);

    mixSmooth.setCurrentAndTargetValue (initial.mix);
    outputSmooth.setCurrentAndTargetValue (trimGain (initial.outputDb));
    driveSmooth.setCurrentAndTargetValue (initial.valve.drive);
    biasSmooth.setCurrentAndTargetValue (initial.valve.bias);
    outLevelSmooth.setCurrentAndTargetValue (initial.valve.outLevel);
    compareSmooth.setCurrentAndTargetValue (initial.compare ? 1.0f : 0.0f);
    matchSmooth.setCurrentAndTargetValue (1.0f);
    lastBias = initial.valve.bias;

    gainMatch.prepare (rate);
}

int RenderChain::pathFor (const ChainSettings& settings) const noexcept
{
    if (settings.offline && settings.offlineHigh)
        return high;
    return std::clamp (settings.quality, (int) live, (int) high);
}

int RenderChain::latencySamplesFor (const ChainSettings& settings) const noexcept
{
    return pathLatency[(size_t) (settings.offlineHigh ? (int) high : std::clamp (settings.quality, (int) live, (int) high))];
}

void RenderChain::usePath (int path, int latency) noexcept
{
    activePath = path;
    oversampler = &paths[(size_t) path];
    oversampler->reset();
    oversamplingFactor = path == high ? 8 : 4;

    for (auto& v : valves)
        v.prepare (sampleRate * oversamplingFactor);
    fadingValves = valves;
    fadeRemaining = 0;
    fadeLength = std::max (1, (int) std::lround (switchFadeSeconds * sampleRate)) * oversamplingFactor;

    reportedLatency.store (latency, std::memory_order_relaxed);
    padding = std::max (0, latency - pathLatency[(size_t) path]);
    wetPadding.reset();
    wetPadding.setDelay ((float) padding);
    dryDelay.setDelay (latency);
}

void RenderChain::followQualitySettings (const ChainSettings& settings) noexcept
{
    const int wantedPath = pathFor (settings);
    const int wantedLatency = latencySamplesFor (settings);

    if (wantedPath == activePath && wantedLatency == latencySamples())
    {
        if (qualityFade < 0)
            qualityFade = 1; // changed back before the switch: fade in again
        return;
    }

    if (qualityGain > 0.0f)
    {
        qualityFade = -1; // fade out first; the switch comes once the output is silent
        return;
    }

    const bool latencyMoves = wantedLatency != latencySamples();
    usePath (wantedPath, wantedLatency);
    qualityFade = 1;
    qualityHold = latencyMoves && ! settings.offline ? qualityHoldLength : 0;
}

void RenderChain::applyQualityFade (juce::AudioBuffer<float>& buffer, int numOutputs, int n) noexcept
{
    if (qualityFade == 0)
        return;

    numOutputs = std::min (numOutputs, 2);
    numOutputs = std::min (numOutputs, buffer.getNumChannels());
    float* out[2] = { numOutputs > 0 ? buffer.getWritePointer (0) : nullptr, numOutputs > 1 ? buffer.getWritePointer (1) : nullptr };
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numOutputs; ++c)
            out[c][i] *= qualityGain;
        if (qualityFade > 0 && qualityHold > 0)
            --qualityHold; // still silent
        else
            qualityGain = std::clamp (qualityGain + (float) qualityFade * qualityStep, 0.0f, 1.0f);
    }
    if (qualityFade > 0 && qualityGain >= 1.0f)
        qualityFade = 0;
}

void RenderChain::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& v : valves)
        v.reset();
    fadingValves = valves;
    fadeRemaining = 0;
    dryDelay.reset();
    wetPadding.reset();
    dryBuffer.clear();
    wetBuffer.clear();
    gainMatch.reset();

    for (auto* s : { &mixSmooth, &outputSmooth, &compareSmooth, &driveSmooth, &biasSmooth, &outLevelSmooth })
        s->setCurrentAndTargetValue (s->getTargetValue());
    matchSmooth.setCurrentAndTargetValue (matchSmooth.getTargetValue());

    meters.reset();
}

//==============================================================================
void RenderChain::process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    numInputs = std::min (numInputs, buffer.getNumChannels());
    if (n == 0 || numInputs <= 0 || oversampler == nullptr)
        return;

    // One bad sample from a host or a plug-in upstream must not poison the filters, the valves'
    // envelopes or the gain-match followers for the rest of the session: it is played as silence.
    scrubNonFinite (buffer, numInputs, n);

    if (n > dryBuffer.getNumSamples())
    {
        // The host sent more than it announced: the one allocation the audio path may make.
        dryBuffer.setSize (2, n);
        wetBuffer.setSize (2, n);
        for (auto& path : paths)
            path.init (n);
    }

    // One input channel is processed once, whether it plays on one output or on two.
    const int numChannels = std::min (numInputs, 2);
    followQualitySettings (settings);

    copyInputAndDelayDry (buffer, numInputs, numChannels, n);
    meters.inputLevelDb.store (levelDb (peakOf (buffer, numInputs, n)));

    driveSmooth.setTargetValue (settings.valve.drive);
    biasSmooth.setTargetValue (settings.valve.bias);
    outLevelSmooth.setTargetValue (settings.valve.outLevel);

    runValves (numChannels, n, settings.valve);
    publishValveMeters (numChannels);

    mixMatchAndTrim (numChannels, n, settings);
    writeOutput (buffer, numChannels, numOutputs, n);
    applyQualityFade (buffer, numOutputs, n);

    meters.outputLevelDb.store (numOutputs > 0 ? levelDb (peakOf (buffer, std::min (numOutputs, buffer.getNumChannels()), n))
                                               : -100.0f);
}

void RenderChain::copyInputAndDelayDry (const juce::AudioBuffer<float>& buffer, int numInputs, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const int source = std::min (c, numInputs - 1);
        auto* wet = wetBuffer.getWritePointer (c);
        auto* dry = dryBuffer.getWritePointer (c);

        if (buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear (wet, n);
        else
            juce::FloatVectorOperations::copy (wet, buffer.getReadPointer (source), n);

        dryDelay.process (c, wet, dry, n);
    }
}

bool RenderChain::switchesDiffer (const Params& a, const Params& b) const noexcept
{
    return a.mode != b.mode || a.overdrive != b.overdrive || a.filter != b.filter;
}

void RenderChain::processValves (std::array<Valve, 2>& pair, float* const* channels, int numChannels, int count,
                                 const Params& p, const Curve& curve) noexcept
{
    if (numChannels == 2)
        Valve::processPair (pair[0], pair[1], channels[0], channels[1], count, p, curve);
    else
        pair[0].process (channels[0], count, p, curve);
}

const Curve& RenderChain::curveOf (float drive, float bias, const Params& switches, float level) noexcept
{
    auto& m = curveMemo;
    if (! juce::exactlyEqual (drive, m.drive) || ! juce::exactlyEqual (bias, m.bias) || ! juce::exactlyEqual (level, m.level)
        || switches.mode != m.mode || switches.overdrive != m.overdrive)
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

void RenderChain::runValves (int numChannels, int n, const Params& p) noexcept
{
    float* const* up = oversampler->up (wetBuffer, numChannels, n);

    // A new mode, overdrive or filter setting starts a crossfade: the valves as they are go on
    // in the old configuration while the same state carries on in the new one. A change that
    // comes during a fade waits for it to end.
    if (fadeRemaining == 0 && switchesDiffer (p, active))
    {
        fadingFrom = active;
        fadingValves = valves;
        fadeRemaining = fadeLength;
        active.mode = p.mode;
        active.overdrive = p.overdrive;
        active.filter = p.filter;
    }

    Params now = p;
    now.mode = active.mode;
    now.overdrive = active.overdrive;
    now.filter = active.filter;

    for (int start = 0; start < n; start += chunkLength)
    {
        const int m = std::min (chunkLength, n - start);
        const float drive = driveSmooth.skip (m);
        lastBias = biasSmooth.skip (m);
        const float level = outLevelSmooth.skip (m);
        const auto& curve = curveOf (drive, lastBias, now, level);

        const auto offset = (size_t) (start * oversamplingFactor);
        const int count = m * oversamplingFactor;
        float* channels[2] = { up[0] + offset, numChannels > 1 ? up[1] + offset : nullptr };

        if (fadeRemaining == 0)
        {
            processValves (valves, channels, numChannels, count, now, curve);
            continue;
        }

        Params old = p;
        old.mode = fadingFrom.mode;
        old.overdrive = fadingFrom.overdrive;
        old.filter = fadingFrom.filter;
        float* oldChannels[2] = { fadeBuffer.getWritePointer (0), fadeBuffer.getWritePointer (1) };
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + count, oldChannels[c]);

        processValves (fadingValves, oldChannels, numChannels, count, old, curveFor (drive, lastBias, old.mode, old.overdrive, level));
        processValves (valves, channels, numChannels, count, now, curve);

        const float step = 1.0f / (float) fadeLength;
        for (int c = 0; c < numChannels; ++c)
        {
            auto remaining = fadeRemaining;
            for (int i = 0; i < count && remaining > 0; ++i, --remaining)
            {
                const float oldShare = (float) remaining * step;
                channels[c][i] += (oldChannels[c][i] - channels[c][i]) * oldShare;
            }
        }
        fadeRemaining = std::max (0, fadeRemaining - count);
    }

    oversampler->down (wetBuffer, numChannels, n);

    if (padding > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            auto* wet = wetBuffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                wetPadding.pushSample (c, wet[i]);
                wet[i] = wetPadding.popSample (c);
            }
        }
}

void RenderChain::publishValveMeters (int numChannels) noexcept
{
    const double envelope = numChannels > 1 ? 0.5 * (valves[0].envelope() + valves[1].envelope()) : valves[0].envelope();
    meters.valveCurrent.store ((float) valveCurrentFor (lastBias, envelope));
    meters.valveActivity.store ((float) juce::jlimit (0.0, 1.0, envelope));
}

void RenderChain::mixMatchAndTrim (int numChannels, int n, const ChainSettings& settings) noexcept
{
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };

    // The ramps are taken a chunk at a time into arrays, so the sample loops vectorise.
    constexpr int chunk = 64;
    float m[chunk], gm[chunk], k[chunk], t[chunk], wetGain[chunk];

    // Linear (not equal-power) blend with the latency-aligned dry signal.
    mixSmooth.setTargetValue (settings.mix);
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        nextValues (mixSmooth, m, len);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* d = dry[c] + start;
            float* w = wet[c] + start;
            for (int i = 0; i < len; ++i)
                w[i] = (1.0f - m[i]) * d[i] + m[i] * w[i];
        }
    }

    compareSmooth.setTargetValue (settings.compare ? 1.0f : 0.0f);
    outputSmooth.setTargetValue (trimGain (settings.outputDb));

    // Compare plays the aligned dry signal at unity; the match gain applies to the wet side only.
    // The match gain's target moves where the followers complete a chunk of their own, so it
    // lands on the same samples whatever the host's block size.
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        for (int done = 0; done < len;)
        {
            const int part = std::min (len - done, gainMatch.untilStep());
            nextValues (matchSmooth, gm + done, part);
            if (gainMatch.follow (dry, wet, numChannels, start + done, part))
                matchSmooth.setTargetValue (gainMatch.gain (settings.gainMatch));
            done += part;
        }
        nextValues (compareSmooth, k, len);
        nextValues (outputSmooth, t, len);
        for (int i = 0; i < len; ++i)
            wetGain[i] = gm[i] * (1.0f - k[i]);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* d = dry[c] + start;
            float* w = wet[c] + start;
            for (int i = 0; i < len; ++i)
                w[i] = t[i] * (k[i] * d[i] + wetGain[i] * w[i]);
        }
    }

    meters.matchGainDb.store (settings.gainMatch ? levelDb (matchSmooth.getCurrentValue()) : 0.0f);
}

void RenderChain::writeOutput (juce::AudioBuffer<float>& buffer, int numChannels, int numOutputs, int n) const noexcept
{
    numOutputs = std::min (numOutputs, buffer.getNumChannels());
    if (numOutputs <= 0)
        return;

    if (numChannels == 1)
    {
        // Mono in: the processed channel on every output.
        for (int c = 0; c < std::min (numOutputs, 2); ++c)
            buffer.copyFrom (c, 0, wetBuffer, 0, 0, n);
    }
    else if (numOutputs >= 2)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, wetBuffer, c, 0, n);
    }
    else
    {
        auto* out = buffer.getWritePointer (0);
        auto* wetL = wetBuffer.getReadPointer (0);
        auto* wetR = wetBuffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            out[i] = 0.5f * (wetL[i] + wetR[i]);
    }

    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);
}

} // namespace sat
