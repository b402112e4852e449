#include "EditorSnapshot.h"

std::optional<juce::String> writeEditorSnapshot (SatProcessor& processor, const juce::AudioBuffer<float>&,
                                                 const juce::File& png, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return juce::String ("the plug-in made no editor");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);

    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, bytes) || ! png.replaceWithData (bytes.getData(), bytes.getDataSize()))
        return "cannot write '" + png.getFullPathName() + "'";
    return std::nullopt;
}
