#pragma once

#include "dsp/MeterFeed.h"
#include "dsp/chain/ChainSettings.h"
#include "dsp/chain/DryPath.h"
#include "dsp/chain/MixMatchTrim.h"
#include "dsp/chain/WriteOutput.h"
#include "dsp/chain/QualitySwitch.h"
#include "dsp/chain/ValveStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace sat
{

/** The whole render chain at the host rate, as a list of stages: input scrub, the dry path
    (a latency-aligned copy of the input), the oversampled valve stage, mix-match-trim (mix,
    gain match, compare, output trim), the output and the quality switch's mute.

    Latency: the sum of the stages' (in practice the valve stage's oversampler; the figures per
    quality are in docs/architecture.md); with offline High on, the longer of High's and the chosen
    quality's, the shorter padded, so an export lines up with playback. A change of quality,
    or going offline in High, passes through the quality switch: fade out, switch, fade in,
    with 200 ms of silence when the latency moves while playing. See each stage for its ramps.

    prepare allocates; process never does unless a block is longer than announced. One
    channel in processes one channel; mono to stereo processes one and copies it.
*/
class RenderChain
{
public:
    /** Always ready for two channels: some hosts prepare before they set the layout they then
        play. A block with one input channel processes one channel. */
    void prepare (double sampleRate, int maxBlockSize, const ChainSettings& initial);

    /** Forgets all audio heard so far (oversampler, valves, dry delay, gain-match followers,
        meters); the smoothers jump to where they were heading. Parameters are untouched. */
    void reset() noexcept;

    /** Processes the buffer in place: numInputs channels in (1 or 2), numOutputs out. */
    void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs,
                  const ChainSettings& settings) noexcept;

    /** The latency in samples at the host rate, as hosts are told; readable from any thread. */
    int latencySamples() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }

    /** The latency the chain will have once it plays with these settings. */
    int latencySamplesFor (const ChainSettings& settings) const noexcept;

    MeterFeed meters;

private:
    Quality qualityFor (const ChainSettings& settings) const noexcept;
    void followQuality (const ChainSettings& settings) noexcept;
    void use (Quality quality, int latency) noexcept;
    int stagesLatency() const noexcept;
    void publishValveMeters (int numChannels) noexcept;

    DryPath dryPath;
    ValveStage valveStage;
    MixMatchTrim mixMatchTrim;
    QualitySwitch qualitySwitch;

    juce::AudioBuffer<float> wet; // the signal between the stages
    std::atomic<int> reportedLatency { 0 };
};

} // namespace sat
