/*
 * Stands in for a plug-in host. makeProcessor builds and prepares an instance, setParam adjusts
 * it, and render pushes audio through it block by block on the calling thread. No state is kept
 * here between calls: whatever carries over from one render to the next lives in the processor
 * passed in.
 */
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace juce::detail
{
// The framework's own step of its message loop (the product permits no modal loops, so there
// is no public runDispatchLoopUntil): serves one pending message, or returns false at once.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace fixtures
{

void serveMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The deadline is checked only between messages, so a slow callback can overrun it. The sleep
    // keeps an empty queue from spinning the CPU.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void setParam (SatProcessor& p, const juce::String& id, float value)
{
    auto* param = p.sessionState().parameterTree().getParameter (id);
    jassert (param != nullptr);
    // Hosts speak in normalised 0 to 1 values, so the plain value is converted first. Notifying
    // also reaches listeners such as HostRecorder.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

std::vector<std::vector<float>> render (SatProcessor& p, std::vector<std::vector<float>> channels, int blockSize)
{
    // Processing happens in place, so the buffer needs the larger count: mono in, stereo out takes
    // two channels.
    const int numChannels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    const int length = (int) channels[0].size();
    juce::AudioBuffer<float> block (numChannels, std::max (1, blockSize));
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out ((size_t) p.getTotalNumOutputChannels(), std::vector<float> ((size_t) length));

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        // The last argument avoids reallocating, so a shorter final block reuses the memory: 1000
        // samples in blocks of 512 run as 512, then 488.
        block.setSize (numChannels, n, false, false, true);
        // Without this, channels that have no input would still hold the previous block's output.
        block.clear();
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            block.copyFrom (c, 0, channels[(size_t) std::min (c, (int) channels.size() - 1)].data() + start, n);
        p.processBlock (block, midi);
        for (int c = 0; c < p.getTotalNumOutputChannels(); ++c)
            std::copy (block.getReadPointer (c), block.getReadPointer (c) + n, out[(size_t) c].begin() + start);
    }
    return out;
}

std::unique_ptr<SatProcessor> makeProcessor (double sampleRate, int blockSize, int inputs, int outputs)
{
    auto p = std::make_unique<SatProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    // A layout the processor refused would leave its default stereo one and quietly test that.
    EXPECT_TRUE (p->setBusesLayout (layout)) << inputs << " in, " << outputs << " out";
    EXPECT_EQ (p->getTotalNumInputChannels(), inputs) << "inputs";
    EXPECT_EQ (p->getTotalNumOutputChannels(), outputs) << "outputs";
    // prepareToPlay does not itself store the rate and block size that the processor's getters
    // report, so they are set first.
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356); // "VC2!"
    // The length leaves out the closing zero byte: "abc" stores 3 and takes 4 + 4 + 3 + 1 = 12
    // bytes.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return blob;
}

} // namespace fixtures
