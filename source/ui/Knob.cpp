#include "ui/Knob.h"
#include "ui/Lettering.h"

namespace ui
{

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& captionText,
            juce::Colour colour, bool bipolar)
    : caption (captionText)
{
    auto* parameter = tree.getParameter (parameterId);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (220);
    slider.getProperties().set ("bipolar", bipolar);

    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    addAndMakeVisible (slider);
}

void Knob::resized()
{
    const int w = getWidth(), h = getHeight();
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, w, 18);
    slider.setBounds (0, std::min (h, 18), w, h - std::min (h, 18));
}

void Knob::paint (juce::Graphics& g)
{
    plateText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) getWidth(), (float) std::min (getHeight(), 16) },
               juce::Justification::centred, engraved (10.0f, true, 0.2f), plateInk().withAlpha ((juce::uint8) 0xe6));
}

} // namespace ui
