#include "EditorSnapshot.h"
#include "PluginEditor.h"

namespace
{
constexpr int ticks = 30; // about a second of the editor's 33 ms timer

int tickLength (double sampleRate) { return std::max (1, (int) (sampleRate * 0.033)); }
} // namespace

juce::Range<juce::int64> snapshotStretch (juce::int64 loudest, juce::int64 length, double sampleRate)
{
    const auto start = std::min (length, std::max ((juce::int64) 0, loudest - (juce::int64) (0.5 * sampleRate)));
    return { start, std::min (length, start + (juce::int64) ticks * tickLength (sampleRate)) };
}

std::optional<juce::String> paintEditorSnapshot (SatProcessor& processor, const juce::AudioBuffer<float>& stretch,
                                                 float scale, juce::MemoryBlock& png)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* satEditor = dynamic_cast<SatEditor*> (editor.get());
    if (satEditor == nullptr)
        return juce::String ("the plug-in made no editor");

    // Play the stretch, ticking the editor as its timer would, so the meters, the needle and
    // the match gain show what the audio does.
    const double rate = processor.getSampleRate() > 0 ? processor.getSampleRate() : 48000.0;
    const int step = tickLength (rate);
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int inputChannels = std::min (stretch.getNumChannels(), processor.getTotalNumInputChannels());
    juce::AudioBuffer<float> block (channels, step);
    juce::MidiBuffer midi;
    for (int start = 0; start < stretch.getNumSamples(); start += step)
    {
        const int n = std::min (step, stretch.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < inputChannels; ++c)
            block.copyFrom (c, 0, stretch, c, start, n);
        processor.processBlock (block, midi);
        satEditor->tick();
    }

    // The window at that size, as a user would size it: exactly round (1252 s) × round (620 s).
    editor->setSize (juce::roundToInt (SatEditor::panelWidth * scale),
                     juce::roundToInt (SatEditor::panelHeight * scale));
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    juce::MemoryOutputStream bytes (png, false);
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, bytes))
        return juce::String ("cannot encode the editor snapshot as PNG");
    bytes.flush();
    return std::nullopt;
}
