#pragma once

#include "PluginProcessor.h"

#include <functional>

/** Runs audio through a processor block by block, as a host does, streaming from a source to a
    sink so that memory does not depend on the length. Prepares with the rate and block size,
    then calls processBlock. Without `keepLatency` the reported latency is cut from the start
    and the tail flushed with silence, so the output lines up sample for sample with the input;
    either way it is exactly as long as the input. */
struct OfflineRender
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int outputChannels = 2;
    bool keepLatency = false;
    std::function<void (juce::int64)> progress; // input frames done; called now and then, and at the end

    /** Fills the start of a buffer of the input's channels with `numSamples` frames from `start`. */
    using Source = std::function<bool (juce::AudioBuffer<float>& into, juce::int64 start, int numSamples)>;

    /** Takes `numSamples` output frames from `from` in `block` (of `outputChannels` channels),
        the next ones of the output. */
    using Sink = std::function<bool (const juce::AudioBuffer<float>& block, int from, int numSamples)>;

    /** Renders `length` frames of `inputChannels` channels; false as soon as the source or the
        sink fails. */
    bool run (SatProcessor& processor, int inputChannels, juce::int64 length, const Source& source,
              const Sink& sink) const;
};

/** Sets the processor's layout for a mono or stereo input; false if it refuses. */
bool setLayout (SatProcessor& processor, int inputChannels, int outputChannels);
