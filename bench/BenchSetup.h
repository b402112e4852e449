#pragma once

#include "PluginProcessor.h"

#include <memory>

/** Helpers shared by the benchmarks and the instruction-count render. */
namespace bench
{

/** Frames in the test signal; blocks are read from it round and round. */
constexpr int signalFrames = 1 << 16;

/** Stereo pink-ish noise at -12 dBFS RMS, partly correlated between the channels, with a
    slow level swell so the valves' envelopes move as they do on music. Made once,
    from a fixed seed, so every run feeds the same samples. */
const juce::AudioBuffer<float>& testSignal();

/** Copies the next n frames of the test signal into the block, as a host would hand it over. */
void fillBlock (juce::AudioBuffer<float>& block, int n, int& readPosition) noexcept;

/** Sets a parameter in its own units, as the editor or a host would. */
void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value);

/** One stereo instance, prepared and run in for a few blocks, in the measured setting:
    drive 6, the given mode, overdrive and filter both on or both off, 80 % mix, gain match on.
    The same setting serves the timings and the instruction count. */
std::unique_ptr<SatProcessor> makeInstance (double rate, int blockSize, int mode, bool overdriveAndFilter,
                                            int quality = 1);

} // namespace bench
