#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sat
{

/** The brief mute around a change of oversampling, applied to the chain's output: a 10 ms fade
    out, the switch once the output is silent, and a 10 ms fade back in. When the latency moves
    while playing, the output stays silent 200 ms before the fade in: a host moves its playback
    to the new latency some tens of milliseconds after the change (Ardour: 20 to 60 ms), and that
    jump must fall into silence, not into the sound. No latency; nothing allocates.
*/
class QualitySwitch
{
public:
    static constexpr double fadeSeconds = 0.01;
    static constexpr double holdSeconds = 0.2;

    /** Sets the fades for the rate. Prepared again in the middle of a change (a VST3 host does
        that when told of the new latency), it stays silent and finishes the change instead of
        starting at full level. */
    void prepare (double sampleRate) noexcept;

    /** Asked at the start of every block: does the chain play something other than what the
        settings ask for? True when the output is silent and the chain should switch now; until
        then the output fades out (or, when the wish was taken back, fades in again). */
    bool readyToSwitch (bool playingDiffers) noexcept;

    /** The chain has switched: fade back in, after the hold's silence when holdSilence. */
    void switched (bool holdSilence) noexcept;

    /** Applies the mute to the first two of numOutputs channels of the block. */
    void process (juce::AudioBuffer<float>& buffer, int numOutputs, int n) noexcept;

    bool isChanging() const noexcept { return phase != Phase::steady; }
    int latency() const noexcept { return 0; }

private:
    enum class Phase
    {
        steady,
        fadingOut,
        silent, // after the switch, before the fade in
        fadingIn
    };

    Phase phase = Phase::steady;
    float gain = 1.0f, step = 1.0f;
    int holdLeft = 0, holdLength = 0;
};

} // namespace sat
