#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sat
{

/** The chain's last stage: the processed channels onto the host's outputs. One processed
    channel plays on every output (mono to stereo); two on one output are averaged; outputs
    past the second are cleared. Holds no state and adds no latency. */
void writeOutput (const juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& out, int numChannels, int numOutputs,
                  int n) noexcept;

} // namespace sat
