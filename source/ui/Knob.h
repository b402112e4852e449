#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

/** A captioned rack knob bound to one parameter of the tree: a rotary slider with its value
    box below and the caption above. Double-click (or alt-click) returns to the default. An
    unknown parameter ID leaves the knob unbound: it moves but changes nothing. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& caption,
          juce::Colour colour, bool bipolar);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;

private:
    juce::String caption;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

} // namespace ui
