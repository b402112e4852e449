/*
 * Copies each input block into the wet buffer, then delays that copy into the dry buffer, so
 * process must run before the wet side is altered.
 */
#include "dsp/chain/DryPath.h"

#include <algorithm>

namespace sat
{

void DryPath::prepare (int maxBlockSize)
{
    delay.prepare (maxDelay);
    buffer.setSize (2, std::max (1, maxBlockSize));
}

void DryPath::growTo (int blockSize)
{
    // Resizing drops the last dry block, so growth belongs before process.
    if (blockSize > buffer.getNumSamples())
        buffer.setSize (2, blockSize);
}

void DryPath::reset() noexcept
{
    delay.reset();
    buffer.clear();
}

void DryPath::process (const juce::AudioBuffer<float>& input, int numInputs, juce::AudioBuffer<float>& wet,
                       int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        // With one input, channel 1 reads min (1, 0) = 0; numInputs must be at least 1.
        const int source = std::min (c, numInputs - 1);
        auto* w = wet.getWritePointer (c);

        // Silence is still written and delayed, so earlier samples keep coming out.
        if (input.hasBeenCleared())
            juce::FloatVectorOperations::clear (w, n);
        else
            juce::FloatVectorOperations::copy (w, input.getReadPointer (source), n);

        delay.process (c, w, buffer.getWritePointer (c), n);
    }
}

} // namespace sat
