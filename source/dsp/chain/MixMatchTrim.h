#pragma once

#include "dsp/GainMatch.h"
#include "dsp/chain/ChainSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sat
{

/** The blend after the valves, at the host rate: a linear (not equal-power) mix of the wet
    signal with the aligned dry one, the gain match's gain on the wet side, the compare
    crossfade to the dry signal at unity and the output trim; with delta on, the aligned dry
    signal at the trim's level is taken away again, so what plays is what the valve added (the
    level change included, unless gain match takes it out), and silence while compare is on.
    Ramps: mix and trim 30 ms, compare and delta 20 ms, the match gain 300 ms. The match gain moves on the gain match's own chunks,
    so the output does not depend on the host's block size. No latency; nothing allocates.
*/
class MixMatchTrim
{
public:
    void prepare (double sampleRate, const ChainSettings& initial);

    /** Forgets the gain match's followers; the ramps jump to where they were heading. */
    void reset() noexcept;

    /** Blends numChannels channels of wet (in place) with dry. */
    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet, int numChannels, int n,
                  const ChainSettings& settings) noexcept;

    /** The match gain now playing, in dB (0 when gain match is off). */
    float matchGainDb (bool gainMatchOn) const noexcept;

    int latency() const noexcept { return 0; }

private:
    juce::SmoothedValue<float> mixSmooth, outputSmooth, compareSmooth, deltaSmooth;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> matchSmooth { 1.0f };
    GainMatch gainMatch;
};

/** The trim's gain for the Output knob's decibels (its lowest setting is silence). */
float trimGain (float outputDb) noexcept;

} // namespace sat
