#pragma once

// The signal and the block loop the hosted-plug-in tests share (the framework's hosting only:
// these tests never link the product).

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace hosted
{

/** Two tones and a little noise on the left, the tones alone and quieter on the right. */
inline juce::AudioBuffer<float> testSignal (int length)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (42);
    for (int i = 0; i < length; ++i)
    {
        const float tone = 0.4f * std::sin ((float) i * 0.0577f) + 0.2f * std::sin ((float) i * 0.21f);
        b.setSample (0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
        b.setSample (1, i, 0.8f * tone);
    }
    return b;
}

/** The signal through a hosted plug-in in blocks, from prepareToPlay to releaseResources. */
inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& in, double rate,
                                        int blockSize)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> out (2, in.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, in.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, in, c, start, n);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }
    p.releaseResources();
    return out;
}

} // namespace hosted
