#include "OfflineRender.h"

bool setLayout (SatProcessor& processor, int inputChannels, int outputChannels)
{
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputChannels));
    layout.outputBuses.add (set (outputChannels));
    return processor.setBusesLayout (layout);
}

juce::AudioBuffer<float> OfflineRender::run (SatProcessor& processor, const juce::AudioBuffer<float>& input) const
{
    const int inputChannels = input.getNumChannels();
    const int length = input.getNumSamples();

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int skip = keepLatency ? 0 : processor.getLatencySamples();
    const int total = length + skip;
    const int busChannels = std::max (inputChannels, outputChannels);

    juce::AudioBuffer<float> output (outputChannels, length);
    juce::AudioBuffer<float> block (busChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        block.setSize (busChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < inputChannels; ++c)
            if (start < length)
                block.copyFrom (c, 0, input, c, start, std::min (n, length - start));

        processor.processBlock (block, midi);

        // Output sample i of the block belongs at start + i - skip.
        const int from = std::max (0, skip - start);
        const int to = std::min (n, length + skip - start);
        for (int c = 0; c < outputChannels && from < to; ++c)
            output.copyFrom (c, start + from - skip, block, c, from, to - from);

        if (progress && (start / blockSize) % 64 == 0)
            progress ((double) start / total);
    }

    if (progress)
        progress (1.0);
    return output;
}
