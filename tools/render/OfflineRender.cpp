#include "OfflineRender.h"
#include "StopSignals.h"

bool setLayout (SatProcessor& processor, int inputChannels, int outputChannels)
{
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputChannels));
    layout.outputBuses.add (set (outputChannels));
    return processor.setBusesLayout (layout);
}

bool OfflineRender::run (SatProcessor& processor, int inputChannels, juce::int64 length, const Source& source,
                         const Sink& sink) const
{
    // A render is offline: with "offline_high" on, the plug-in renders in High, as in a host's export.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::int64 skip = keepLatency ? 0 : processor.getLatencySamples();
    const juce::int64 total = length + skip;
    const int busChannels = std::max (inputChannels, outputChannels);

    // The input arrives in a buffer of its own: a bus wider than the input (mono to stereo)
    // gets silence on the extra channel, never a copy.
    juce::AudioBuffer<float> incoming (inputChannels, blockSize);
    juce::AudioBuffer<float> block (busChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        if (stopSignals::received() != 0)
            return false;
        const auto n = (int) std::min ((juce::int64) blockSize, total - start);
        block.setSize (busChannels, n, false, false, true);
        block.clear();

        const auto fresh = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - start);
        if (fresh > 0)
        {
            if (! source (incoming, start, fresh))
                return false;
            for (int c = 0; c < inputChannels; ++c)
                block.copyFrom (c, 0, incoming, c, 0, fresh);
        }

        processor.processBlock (block, midi);

        // Output sample i of the block belongs at start + i - skip.
        const auto from = (int) std::max ((juce::int64) 0, skip - start);
        const auto to = (int) std::min ((juce::int64) n, length + skip - start);
        if (from < to && ! sink (block, from, to - from))
            return false;

        if (progress && (start / blockSize) % 64 == 0)
            progress (std::min (start, length));
    }

    if (progress)
        progress (length);
    return true;
}
