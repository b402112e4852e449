/*
 * Turns a level in dB into a row of lit and dim segments. show() stores the level and compares the
 * count it would light with the count last painted, asking for a repaint if they differ; paint()
 * then records the new count.
 */
#include "ui/LevelMeter.h"
#include "ui/Lettering.h"

namespace ui
{

int LevelMeter::segmentCount (float barWidth) { return std::max (8, (int) (barWidth / 6.0f)); }

// Each threshold is the middle of its segment's share of 66 dB. With 11 segments of 6 dB they run
// from -57 to +3; the last three, -9, -3 and +3, come out green, amber and red.
float LevelMeter::threshold (int i, int n) { return ((float) i + 0.5f) * 66.0f / (float) n - 60.0f; }

juce::Colour LevelMeter::segmentColour (float d)
{
    if (d > -0.5f)
        return juce::Colour (0xffff4b3a);
    if (d > -6.0f)
        return juce::Colour (0xffffb84d);
    return juce::Colour (0xff9be06a);
}

int LevelMeter::litSegments (float levelDb, int n) noexcept
{
    // Thresholds rise with the index, so the first one not reached ends the count.
    int lit = 0;
    while (lit < n && levelDb >= threshold (lit, n)) // not a number lights nothing
        ++lit;
    return lit;
}

namespace
{
constexpr float captionWidth (float width) noexcept { return std::min (width, 28.0f); }
} // namespace

int LevelMeter::segmentsNow() const noexcept
{
    const float w = (float) getWidth();
    return litSegments (shown, segmentCount (w - captionWidth (w)));
}

bool LevelMeter::show (float levelDb)
{
    shown = levelDb;
    // The painted count changes in paint() alone, so until then further calls can still answer
    // true.
    if (segmentsNow() == painted)
        return false;
    repaint();
    return true;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float c = captionWidth (w);
    const float bw = w - c, bh = std::min (9.0f, h);
    const float by = (h - bh) * 0.5f;

    g.setColour (juce::Colour (0xff070707));
    g.fillRoundedRectangle (c - 1.0f, by - 1.0f, std::max (bw + 2.0f, 0.0f), std::max (bh + 2.0f, 0.0f), 2.0f);

    const int n = segmentCount (bw);
    const float pitch = bw / (float) n;
    // This count must use the same bar width as segmentsNow(), or show() would compare unlike
    // numbers.
    painted = litSegments (shown, n);
    for (int i = 0; i < n; ++i)
    {
        const float d = threshold (i, n);
        auto colour = segmentColour (d);
        if (i >= painted)
            colour = juce::Colour ((juce::uint8) (colour.getRed() * 0.25f), (juce::uint8) (colour.getGreen() * 0.25f),
                                   (juce::uint8) (colour.getBlue() * 0.25f), (juce::uint8) 0x8c);
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (c + (float) i * pitch + 0.8f, by + 1.0f, pitch - 1.6f, bh - 2.0f));
    }

    plateText (g, label, { 0.0f, 0.0f, c, h }, juce::Justification::centredLeft, engraved (9.5f, true, 0.12f),
               plateInkDim());
}

} // namespace ui
