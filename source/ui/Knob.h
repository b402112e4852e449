#pragma once

#include "ui/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

/** The knob's slider: a drag that starts with Shift held moves eight times finer; a
    right-click asks for the context menu instead of starting a drag. */
class FineSlider : public juce::Slider
{
public:
    static constexpr int normalDragPixels = 220, fineDragPixels = 8 * normalDragPixels;

    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onPopupMenu;
};

/** A captioned rack knob bound to one parameter of the tree: a rotary slider with its value
    box below and the caption above. Double-click (or alt-click) returns to the default,
    Shift-drag adjusts finely, a click on the value lets you type one, the arrow keys step the
    focused knob, and a right-click opens the host's menu for the parameter (where the host
    offers one) with "Type a value" and "Reset to default". An unknown parameter ID leaves the
    knob unbound: it moves but changes nothing. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::String& caption,
          juce::Colour colour, bool bipolar);

    void paint (juce::Graphics&) override;
    void resized() override;

    FineSlider slider;

    /** The right-click menu: the host's items for the parameter, if any, then ours. */
    juce::PopupMenu contextMenu();

    /** Shows a value the host set from another thread; true if there was one (editor's timer). */
    bool refresh() { return link != nullptr && link->refresh(); }

private:
    juce::String caption;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<SliderLink> link;
};

} // namespace ui
