#include "dsp/RenderChain.h"

#include <algorithm>
#include <cmath>

namespace sat
{

namespace
{
float levelDb (float peak) noexcept { return juce::Decibels::gainToDecibels (peak, -100.0f); }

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

void RenderChain::prepare (double rate, int maxBlockSize, const ChainSettings& initial)
{
    const auto maxBlock = std::max (1, maxBlockSize);
    wet.setSize (2, maxBlock);

    dryPath.prepare (maxBlock);
    valveStage.prepare (rate, maxBlock, initial.valve);
    mixMatchTrim.prepare (rate, initial);
    qualitySwitch.prepare (rate);
    use (qualityFor (initial), latencySamplesFor (initial));
}

void RenderChain::reset() noexcept
{
    dryPath.reset();
    valveStage.reset();
    mixMatchTrim.reset();
    wet.clear();
    meters.reset();
}

int RenderChain::stagesLatency() const noexcept
{
    return dryPath.latency() + valveStage.latency() + mixMatchTrim.latency() + qualitySwitch.latency();
}

Quality RenderChain::qualityFor (const ChainSettings& settings) const noexcept
{
    return settings.offline && settings.offlineHigh ? Quality::high : settings.quality;
}

int RenderChain::latencySamplesFor (const ChainSettings& settings) const noexcept
{
    // With offline High, playback and export report the same latency, the longer of the two
    // (High's short later stages make it sooner than Standard), and the shorter is padded.
    const int own = valveStage.latencyOf (settings.quality);
    return settings.offlineHigh ? std::max (own, valveStage.latencyOf (Quality::high)) : own;
}

void RenderChain::use (Quality quality, int latency) noexcept
{
    valveStage.use (quality, latency);
    dryPath.alignTo (stagesLatency());
    reportedLatency.store (stagesLatency(), std::memory_order_relaxed);
}

void RenderChain::followQuality (const ChainSettings& settings) noexcept
{
    const auto wanted = qualityFor (settings);
    const int wantedLatency = latencySamplesFor (settings);
    const bool latencyMoves = wantedLatency != latencySamples();

    if (qualitySwitch.readyToSwitch (wanted != valveStage.quality() || latencyMoves))
    {
        use (wanted, wantedLatency);
        qualitySwitch.switched (latencyMoves && ! settings.offline);
    }
}

//==============================================================================
void RenderChain::process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs,
                           const ChainSettings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    numInputs = std::min (numInputs, buffer.getNumChannels());
    if (n == 0 || numInputs <= 0 || wet.getNumSamples() == 0)
        return;

    // One bad sample from a host or a plug-in upstream must not poison the filters, the valves'
    // envelopes or the gain-match followers for the rest of the session: it is played as silence.
    scrubNonFinite (buffer, numInputs, n);

    if (n > wet.getNumSamples())
    {
        // The host sent more than it announced: the one allocation the audio path may make.
        wet.setSize (2, n);
        dryPath.growTo (n);
        valveStage.growTo (n);
    }

    // One input channel is processed once, whether it plays on one output or on two.
    const int numChannels = std::min (numInputs, 2);
    followQuality (settings);

    dryPath.process (buffer, numInputs, wet, numChannels, n);
    meters.inputLevelDb.store (levelDb (peakOf (buffer, numInputs, n)));

    valveStage.process (wet, numChannels, n, settings.valve);
    publishValveMeters (numChannels);

    mixMatchTrim.process (dryPath.dry(), wet, numChannels, n, settings);
    meters.matchGainDb.store (mixMatchTrim.matchGainDb (settings.gainMatch));

    writeOutput (wet, buffer, numChannels, numOutputs, n);
    qualitySwitch.process (buffer, numOutputs, n);

    meters.outputLevelDb.store (
        numOutputs > 0 ? levelDb (peakOf (buffer, std::min (numOutputs, buffer.getNumChannels()), n)) : -100.0f);
}

void RenderChain::publishValveMeters (int numChannels) noexcept
{
    const double envelope = valveStage.envelope (numChannels);
    meters.valveCurrent.store ((float) valveCurrentFor (valveStage.bias(), envelope));
    meters.valveActivity.store ((float) juce::jlimit (0.0, 1.0, envelope));
}

} // namespace sat
