#pragma once

#include "PluginProcessor.h"

#include <functional>

/** Runs a whole buffer through a processor block by block, as a host does: sets the layout
    (mono or stereo in, `outputChannels` out), prepares with the rate and block size, then
    calls processBlock. Without `keepLatency` the reported latency is cut from the start and
    the tail flushed, so the result lines up sample for sample with the input. */
struct OfflineRender
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int outputChannels = 2;
    bool keepLatency = false;
    std::function<void (double)> progress; // 0..1, called now and then

    juce::AudioBuffer<float> run (SatProcessor& processor, const juce::AudioBuffer<float>& input) const;
};

/** Sets the processor's layout for a mono or stereo input; false if it refuses. */
bool setLayout (SatProcessor& processor, int inputChannels, int outputChannels);
