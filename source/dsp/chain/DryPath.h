#pragma once

#include "dsp/BlockDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sat
{

/** The chain's first stage: takes the host's block in, hands the wet side a copy to process and
    keeps the dry side, delayed by the wet path's latency so that the two meet sample for sample
    at the mix. No latency of its own. prepare allocates; nothing else does unless a block is
    longer than announced.
*/
class DryPath
{
public:
    static constexpr int maxDelay = 4096;

    void prepare (int maxBlockSize);

    /** Makes room for blocks of blockSize frames (the one allocation the audio path may make,
        when a host sends more than it announced). */
    void growTo (int blockSize);

    /** Forgets what was heard: the dry side starts from silence. */
    void reset() noexcept;

    /** Delays the dry side by the wet path's latency from now on; forgets the past. */
    void alignTo (int wetLatency) noexcept { delay.setDelay (wetLatency); }

    /** Copies numChannels channels of input into wet (the first input channel into both when
        there is only one) and their delayed copy into the dry side. */
    void process (const juce::AudioBuffer<float>& input, int numInputs, juce::AudioBuffer<float>& wet, int numChannels,
                  int n) noexcept;

    /** The aligned dry signal of the last block. */
    const juce::AudioBuffer<float>& dry() const noexcept { return buffer; }

    int latency() const noexcept { return 0; }

private:
    BlockDelay delay;
    juce::AudioBuffer<float> buffer;
};

} // namespace sat
