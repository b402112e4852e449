/*
 * Supplies the panel's fonts and draws its engraved text and framed sections. layoutSectionTitle()
 * does the measuring without painting, choosing the title's tracking and deciding whether the
 * subtitle fits; paintSection() then draws from that result. Ink colours come from the shared
 * skin, and strings are upper-cased before both measuring and drawing so that the widths agree.
 */
#include "ui/Lettering.h"
#include "ui/RackSkin.h"

#include <cmath>

namespace ui
{

juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Font engraved (float height, bool bold, float tracking)
{
    return uiFont (height, bold).withExtraKerningFactor (tracking);
}

juce::Colour plateInk() { return skin().ink; }
juce::Colour plateInkDim() { return skin().inkDim; }

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The count of -1 takes in every glyph, and true counts whitespace as well.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    g.setFont (font);
    // The highlight goes first so that the ink covers it wherever the two overlap.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

SectionTitle layoutSectionTitle (juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    const auto x = (float) area.getX(), y = (float) area.getY(), w = (float) area.getWidth();
    const auto titleText = title.toUpperCase();
    // For w = 200 this is 164, so a title wider than 150 switches to the tight tracking. The title
    // area is then 152 wide and ends 18 units short of the right edge.
    const auto available = std::max (w - 36.0f, 0.0f);

    SectionTitle layout { engraved (14.0f, true, 0.3f), false, {}, false, {} };
    if (std::ceil (textWidth (layout.font, titleText)) > available - 14.0f)
    {
        layout.font = engraved (14.0f, true, 0.08f);
        layout.tight = true;
    }
    layout.titleArea = { x + 30.0f, y + 12.0f, std::max (available - 12.0f, 0.0f), 24.0f };

    if (subtitle.isNotEmpty())
    {
        // Continuing with w = 200, a title 80 wide puts the subtitle at x + 122. The title area
        // ends at x + 182, so a subtitle of up to 60 units is shown.
        const auto sx = x + 30.0f + std::ceil (textWidth (layout.font, titleText)) + 12.0f;
        const auto right = layout.titleArea.getRight();
        // This font must match the one paintSection() draws the subtitle with, or the fit test
        // measures the wrong width.
        const auto subtitleWidth = std::ceil (textWidth (engraved (9.0f, true, 0.22f), subtitle.toUpperCase()));
        layout.showsSubtitle = right >= sx + subtitleWidth; // shown whole or not at all
        layout.subtitleArea = { sx, y + 12.0f, std::max (right - sx, 0.0f), 24.0f };
    }
    return layout;
}

void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour colour)
{
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();

    // A groove lit from above: light lower edge, dark upper edge.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
    // The half-unit offsets centre each one-unit stroke within a unit row. The dark outline
    // follows one unit higher, on top of this one, and the clamps keep tiny areas from giving
    // negative sizes.
    g.drawRoundedRectangle (x + 0.5f, y + 1.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    const auto layout = layoutSectionTitle (area, title, subtitle);

    g.setColour (colour.interpolatedWith (plateInk(), 0.35f));
    // The tab is centred on the title row: 17.5 + 6.5 and 12 + 12 both give 24.
    g.fillRoundedRectangle (x + 18.0f, y + 17.5f, 4.0f, 13.0f, 1.5f);

    plateText (g, title.toUpperCase(), layout.titleArea, juce::Justification::centredLeft, layout.font, plateInk());
    if (layout.showsSubtitle)
        plateText (g, subtitle.toUpperCase(), layout.subtitleArea, juce::Justification::centredLeft,
                   engraved (9.0f, true, 0.22f), plateInkDim());
}

} // namespace ui
