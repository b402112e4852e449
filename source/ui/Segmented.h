#pragma once

#include "ui/ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

/** What the selector and the button row share: equal segments across the width, each with a
    caption, the one under the mouse brightened, painted in the rack's push-button look with
    the segment litSegment() names lit. */
class SegmentRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    SegmentRow (const juce::StringArray& captions, juce::Colour colour);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Segment under x for this component's width: equal parts of the full width. */
    int segmentAt (int x) const noexcept;

    int getHover() const noexcept { return hover; }

protected:
    virtual int litSegment() const noexcept = 0;

    juce::StringArray labels;

private:
    juce::Colour colour;
    int hover = -1;
};

/** A row of push-buttons bound to a choice parameter: the parameter's choice is lit, a click
    on another segment selects it as one complete host gesture, the caption under the mouse
    brightens. The lit segment always follows the parameter (clicks, automation, presets). */
class Segmented : public SegmentRow
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& captions, juce::Colour colour);

    void mouseDown (const juce::MouseEvent&) override;

    int getSelected() const noexcept { return selected; }

    std::function<void (int)> onChange; // after every change that comes from the parameter

    /** Shows a value the host set from another thread; true if there was one (editor's timer). */
    bool refresh() { return attachment.refresh(); }

private:
    int litSegment() const noexcept override { return selected; }

    int selected = 0;
    ParameterLink attachment;
};

/** A row of momentary push-buttons in the selector's look: a segment lights while it is
    pressed and calls onClick with its index when the mouse comes up over it. */
class ButtonRow : public SegmentRow
{
public:
    using SegmentRow::SegmentRow;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void (int)> onClick;

private:
    int litSegment() const noexcept override { return pressed; }

    int pressed = -1;
};

/** Paints a row of equal segment buttons over the component's bounds: the selector's look.
    lit is the pressed segment (-1: none), hover the one under the mouse. */
void paintSegments (juce::Graphics&, const juce::Component&, const juce::StringArray& labels, int lit, int hover,
                    juce::Colour colour);

} // namespace ui
