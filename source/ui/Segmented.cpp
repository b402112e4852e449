/*
 * Draws rows of equal buttons and turns mouse positions into segment indices. SegmentRow tracks
 * the hover and paints through paintSegments(), asking its subclass which segment is lit.
 * Segmented takes that from its parameter: a click sends the new choice out, and the attachment's
 * callback moves the light and calls onChange. ButtonRow takes it from the mouse instead, lighting
 * a segment from press to release. Both use -1 for no segment under the mouse or finger.
 */
#include "ui/Segmented.h"
#include "ui/ArtDrawing.h"
#include "ui/Lettering.h"
#include "ui/Palette.h"

namespace ui
{

SegmentRow::SegmentRow (const juce::StringArray& captions, juce::Colour accent) : labels (captions), colour (accent) {}

int SegmentRow::segmentAt (int x) const noexcept
{
    const int n = labels.size();
    const int w = getWidth() < 2 ? 1 : getWidth();
    // Clamped because a drag can report positions outside the row. With three segments over 300
    // units, x = 150 gives 1 and x = 300 gives 2 instead of 3. An empty row also gives 0, so
    // callers check the labels first.
    return juce::jlimit (0, std::max (n - 1, 0), n * x / w);
}

void SegmentRow::mouseMove (const juce::MouseEvent& e)
{
    hover = labels.isEmpty() ? -1 : segmentAt (e.x);
    repaint();
}

void SegmentRow::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void SegmentRow::paint (juce::Graphics& g) { paintSegments (g, *this, labels, litSegment(), hover, colour); }

Segmented::Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& captions, juce::Colour accent)
    : SegmentRow (captions, accent), attachment (parameter,
                                                 [this] (float value)
                                                 {
                                                     // The value arrives in the parameter's own units,
                                                     // which are taken as the segment index.
                                                     selected = juce::roundToInt (value);
                                                     repaint();
                                                     if (onChange)
                                                         onChange (selected);
                                                 })
{
    // Sets the lit segment before the first paint. onChange is still empty at this point, so an
    // owner does not hear of the initial choice through it.
    attachment.sendInitialUpdate();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    if (labels.isEmpty())
        return;

    // The lit segment moves when the parameter reports back, not here.
    const int segment = segmentAt (e.x);
    // A click on the lit segment sends nothing, which spares the host an empty gesture.
    if (segment != selected)
        attachment.setValueAsCompleteGesture ((float) segment);
}

void paintSegments (juce::Graphics& g, const juce::Component& row, const juce::StringArray& labels, int selected,
                    int hover, juce::Colour colour)
{
    const float W = std::max ((float) row.getWidth() - 1.0f, 0.0f), H = std::max ((float) row.getHeight() - 1.0f, 0.0f);
    const juce::Rectangle<float> b (0.5f, 0.5f, W, H);

    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (juce::Colour (0x0dffffff));
    g.drawLine (4.5f, H, W - 3.5f, H, 1.0f);

    const auto lit = colour.interpolatedWith (colours::lamp, 0.55f);
    const int n = labels.size();
    if (n < 1)
        return;

    // A row 301 wide with three labels has a pitch of 100 and buttons 96 wide starting at 2.5,
    // 102.5 and 202.5, which leaves 4 units between neighbours.
    const float s = W / (float) n;
    const float cw = std::max (s - 4.0f, 0.0f), ch = std::max (H - 5.0f, 0.0f);
    const float captionHeight = ch < 22.0f ? 9.5f : 10.5f;
    // A quarter is left free on each side, so the light bar covers the middle half of the button:
    // 48 of 96 units.
    const float q = 0.25f * cw;
    const auto font = engraved (captionHeight, true, 0.1f);

    for (int i = 0; i < n; ++i)
    {
        const float x = 0.5f + (float) i * s + 2.0f;
        const bool isLit = i == selected;

        // The image reaches 1.5 units past the button on every side, and its margin of 22 pixels
        // becomes 11 units.
        art::nine (g, art::image (isLit ? "button_down_png" : "button_up_png"),
                   { x - 1.5f, 1.5f, cw + 3.0f, ch + 3.0f }, 22);

        // The lit segment gets no hover wash, and its caption keeps the lit colour as well.
        if (! isLit && i == hover)
        {
            g.setColour (juce::Colour (0x0affffff));
            g.fillRoundedRectangle (x, 3.0f, cw, ch, 3.5f);
        }

        float top = 3.0f;
        if (isLit)
        {
            const float bar = std::max (cw - 2.0f * q, 0.0f);
            g.setColour (lit.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (x + 1.5f, 4.5f, std::max (cw - 3.0f, 0.0f), std::max (ch - 3.0f, 0.0f), 3.5f);
            // The wider translucent bar goes under the solid one and shows around it as a glow.
            g.setColour (lit.withAlpha ((juce::uint8) 0x66));
            g.fillRoundedRectangle (x + q - 1.5f, 4.5f, bar + 3.0f, 5.0f, 1.5f);
            g.setColour (lit);
            g.fillRoundedRectangle (x + q, 6.0f, bar, 2.0f, 1.0f);
            top = 4.5f; // a pressed button's caption sits lower
        }

        g.setFont (font);
        // A dark copy one unit lower is drawn first, as a shadow for the caption.
        g.setColour (juce::Colour (0x8c000000));
        g.drawText (labels[i], juce::Rectangle<float> (x, top + 1.0f, cw, ch), juce::Justification::centred, false);
        g.setColour (isLit ? lit : (i == hover ? colours::text : colours::dim));
        g.drawText (labels[i], juce::Rectangle<float> (x, top, cw, ch), juce::Justification::centred, false);
    }
}

void ButtonRow::mouseDown (const juce::MouseEvent& e)
{
    pressed = labels.isEmpty() ? -1 : segmentAt (e.x);
    repaint();
}

void ButtonRow::mouseUp (const juce::MouseEvent& e)
{
    const int released = pressed;
    // The press is cleared before onClick runs, so the callback finds the row already released.
    pressed = -1;
    repaint();
    // The bounds test is needed besides the index: segmentAt() clamps, so letting go to the right
    // of the row would otherwise count as the last segment. Sliding to another segment before
    // release cancels the click.
    if (released >= 0 && getLocalBounds().contains (e.getPosition()) && segmentAt (e.x) == released && onClick)
        onClick (released);
}

} // namespace ui
