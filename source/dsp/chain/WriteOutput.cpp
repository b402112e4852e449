/*
 * Picks by the two channel counts whether to duplicate, pass through or average the first n
 * samples, then silences the rest.
 */
#include "dsp/chain/WriteOutput.h"

#include <algorithm>

namespace sat
{

void writeOutput (const juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& out, int numChannels, int numOutputs,
                  int n) noexcept
{
    // The caller's count may exceed the buffer's, so it is clamped before serving as a channel
    // index.
    numOutputs = std::min (numOutputs, out.getNumChannels());
    if (numOutputs <= 0)
        return;

    if (numChannels == 1)
    {
        for (int c = 0; c < std::min (numOutputs, 2); ++c)
            out.copyFrom (c, 0, wet, 0, 0, n);
    }
    else if (numOutputs >= 2)
    {
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, 0, wet, c, 0, n);
    }
    else
    {
        auto* mono = out.getWritePointer (0);
        auto* left = wet.getReadPointer (0);
        auto* right = wet.getReadPointer (1);
        // Halving keeps full scale in range: 1.0 and 1.0 give 1.0.
        for (int i = 0; i < n; ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
    }

    for (int c = 2; c < out.getNumChannels(); ++c)
        out.clear (c, 0, n);
}

} // namespace sat
