#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fonts, plate lettering and the framed sections of the rack panel. Each call paints at once
    in the editor's logical units and leaves the context's colour, fill and font changed. */
namespace ui
{

/** The framework's default sans-serif at the given height. */
juce::Font uiFont (float height, bool bold);

/** uiFont with extra letter spacing (tracking, as a fraction of the height). */
juce::Font engraved (float height, bool bold, float tracking);

juce::Colour plateInk();
juce::Colour plateInkDim();

/** Width of text set in font, as the framework's glyph arrangement measures it. */
float textWidth (const juce::Font& font, const juce::String& text);

/** Engraved lettering: a light highlight one unit lower, then the text in colour. */
void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, const juce::Font& font, juce::Colour colour);

/** How a section's title is set: in a wide or, when it would crowd the frame, a tight
    tracking; and where the subtitle goes, if it fits whole. */
struct SectionTitle
{
    juce::Font font;
    bool tight = false;
    juce::Rectangle<float> titleArea;
    bool showsSubtitle = false;
    juce::Rectangle<float> subtitleArea;
};

SectionTitle layoutSectionTitle (juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);

/** A section framed by a groove in the plate, with a colour tab, its title and, when it fits,
    a subtitle. The inside is left for the plate to show through. */
void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour colour);

} // namespace ui
