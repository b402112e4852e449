#pragma once

#include "ui/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

/** A row of push-buttons bound to a choice parameter: the parameter's choice is lit, a click
    on another segment selects it as one complete host gesture, the caption under the mouse
    brightens. The lit segment always follows the parameter (clicks, automation, presets). */
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& captions, juce::Colour colour);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Segment under x for this component's width: equal parts of the full width. */
    int segmentAt (int x) const noexcept;

    int getSelected() const noexcept { return selected; }
    int getHover() const noexcept { return hover; }

    std::function<void (int)> onChange; // after every change that comes from the parameter

    /** Shows a value the host set from another thread; true if there was one (editor's timer). */
    bool refresh() { return attachment.refresh(); }

private:
    juce::StringArray labels;
    juce::Colour colour;
    int selected = 0;
    int hover = -1;
    ParameterLink attachment;
};

} // namespace ui
