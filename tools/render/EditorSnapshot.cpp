#include "EditorSnapshot.h"
#include "PluginEditor.h"

std::optional<juce::String> writeEditorSnapshot (SatProcessor& processor, const juce::AudioBuffer<float>& audio,
                                                 const juce::File& png, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* satEditor = dynamic_cast<SatEditor*> (editor.get());
    if (satEditor == nullptr)
        return juce::String ("the plug-in made no editor");

    // Play about a second of the audio around its loudest moment, ticking the editor as its
    // timer would, so the meters, the needle and the match gain show what the audio does.
    const double rate = processor.getSampleRate() > 0 ? processor.getSampleRate() : 48000.0;
    const int tickLength = std::max (1, (int) (rate * 0.033));
    int loudest = 0;
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (c, i)) > peak)
                peak = std::abs (audio.getSample (c, loudest = i));

    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, tickLength);
    juce::MidiBuffer midi;
    int start = std::max (0, loudest - (int) (0.5 * rate));
    for (int tick = 0; tick < 30 && start < audio.getNumSamples(); ++tick, start += tickLength)
    {
        const int n = std::min (tickLength, audio.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < std::min (audio.getNumChannels(), processor.getTotalNumInputChannels()); ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        processor.processBlock (block, midi);
        satEditor->tick();
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);

    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, bytes) || ! png.replaceWithData (bytes.getData(), bytes.getDataSize()))
        return "cannot write '" + png.getFullPathName() + "'";
    return std::nullopt;
}
