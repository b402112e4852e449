/*
 * Lays out the artwork on one tall image for viewing. makeContactSheet paints a ground and hands
 * the same Graphics and Flow to drawPanel, twice, then to drawPlateAndKnobs. Flow is the shared
 * cursor: a helper asks it for a box, draws there and ends on a fresh row, so the next ground can
 * start at flow.y. The Graphics colour is shared state too, since untinted images are drawn with
 * its opacity, so a helper must leave an opaque colour behind.
 */
#include "ContactSheet.h"

namespace artgen
{
namespace
{

constexpr int sheetWidth = 1760;
constexpr int gap = 16;

/** Nine slices of img into area (sheet pixels, which are image pixels), margin m kept unscaled.
    Like the editor, the first two columns and rows overlap the next slice by 1.5 px. */
void drawNine (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area, int m)
{
    // With m = 40 and an area 704 wide at x = 0, the columns start at 0, 40 and 664, and the
    // middle one stretches w - 80 source pixels over 624 plus the overlap.
    const int w = img.getWidth(), h = img.getHeight();
    const float d = (float) m;
    const float xs[4] = { area.getX(), area.getX() + d, area.getRight() - d, area.getRight() };
    const float ys[4] = { area.getY(), area.getY() + d, area.getBottom() - d, area.getBottom() };
    const int sx[4] = { 0, m, w - m, w };
    const int sy[4] = { 0, m, h - m, h };

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const juce::Rectangle<int> source (sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]);
            // Slices are drawn left to right and top to bottom, so the next one paints over the
            // extra 1.5 px and no hairline shows at the joint. The last column and row get no
            // extra, which keeps the result inside area.
            const float dw = xs[c + 1] - xs[c] + (c < 2 ? 1.5f : 0.0f);
            const float dh = ys[r + 1] - ys[r] + (r < 2 ? 1.5f : 0.0f);
            // An image exactly 2 * m wide or high has no middle slice, and skipping it keeps the
            // scale below from dividing by zero. An area much smaller than its two margins gives a
            // negative size, skipped as well.
            if (source.isEmpty() || dw <= 0.0f || dh <= 0.0f)
                continue;

            g.drawImageTransformed (
                img.getClippedImage (source),
                juce::AffineTransform::scale (dw / (float) source.getWidth(), dh / (float) source.getHeight())
                    .translated (xs[c], ys[r]));
        }
}

// With tintWithCurrentColour the image is only an alpha mask filled with the current colour;
// otherwise it keeps its own colours and just the current opacity applies.
void drawStretched (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area,
                    bool tintWithCurrentColour = false)
{
    g.drawImageTransformed (img,
                            juce::AffineTransform::scale (area.getWidth() / (float) img.getWidth(),
                                                          area.getHeight() / (float) img.getHeight())
                                .translated (area.getX(), area.getY()),
                            tintWithCurrentColour);
}

/** Places boxes left to right, starting a new row when the sheet is full. */
struct Flow
{
    juce::Rectangle<float> next (float w, float h)
    {
        // Without the x > gap test, a box wider than the sheet would leave an empty row above it.
        // Two 704 px boxes fit: the second ends at 736 + 704 = 1440, below the limit of 1744.
        if (x + w > (float) sheetWidth - gap && x > gap)
            newRow();
        juce::Rectangle<float> r (x, y, w, h);
        x += w + gap;
        rowHeight = std::max (rowHeight, h);
        return r;
    }

    void newRow()
    {
        y += rowHeight + gap;
        x = gap;
        rowHeight = 0;
    }

    float x = gap, y = gap, rowHeight = 0;
};

void drawPanel (juce::Graphics& g, const std::map<juce::String, juce::Image>& art, Flow& flow)
{
    const auto img = [&] (const char* name) { return art.at (name); };
    const auto place = [&] (const juce::Image& i, float scale = 1.0f)
    {
        const auto r = flow.next ((float) i.getWidth() * scale, (float) i.getHeight() * scale);
        drawStretched (g, i, r);
    };

    // Every image as it is.
    for (auto* name : { "bezel.png", "button_up.png", "button_down.png", "recess2.png", "rack_knob.png", "screw.png",
                        "lamp_off.png", "lamp_glow.png" })
        place (img (name));
    flow.newRow();
    for (auto* name : { "glass.png", "meterglow.png" })
        place (img (name));

    // Small ones enlarged.
    for (auto* name : { "screw.png", "lamp_off.png", "lamp_glow.png" })
        place (img (name), 4.0f);
    flow.newRow();

    // The meter as the editor builds it: face, glow, glass, then the bezel around.
    {
        const auto meter = flow.next (704.0f, 384.0f);
        const auto face = meter.reduced (20.0f);
        g.setColour (juce::Colour (0xfff3e2bd));
        g.fillRect (face);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xbf));
        // This opacity holds for both untinted images that follow. It must go back to 1 before the
        // bezel, which would otherwise be drawn see-through.
        g.setOpacity (0.75f);
        drawStretched (g, img ("meterglow.png"), face);
        drawStretched (g, img ("glass.png"), face);
        g.setOpacity (1.0f);
        drawNine (g, img ("bezel.png"), meter, 40);
    }

    // Nine-slice stretches at the sizes the editor uses.
    {
        auto column = flow.next (704.0f, 384.0f);
        drawNine (g, img ("button_up.png"), column.removeFromTop (64.0f).withWidth (352.0f), 22);
        column.removeFromTop (10.0f);
        drawNine (g, img ("button_down.png"), column.removeFromTop (64.0f).withWidth (352.0f), 22);
        column.removeFromTop (10.0f);
        drawNine (g, img ("button_up.png"), column.removeFromTop (60.0f).withWidth (140.0f), 22);
        column.removeFromTop (10.0f);

        auto display = column.removeFromTop (76.0f).withWidth (500.0f);
        g.setColour (juce::Colour (0xff0a0a0a));
        g.fillRect (display.reduced (2.0f));
        drawNine (g, img ("recess2.png"), display, 28);
        column.removeFromTop (10.0f);

        // Lit and unlit lamps in the editor's proportions (lens = 0.468 of the square).
        auto lamps = column.removeFromTop (120.0f);
        const juce::Colour lampColour (0xffff9c40);
        for (float side : { 20.0f, 40.0f, 96.0f })
        {
            for (bool lit : { false, true })
            {
                // The slot is 1.7 times the lamp's side, as wide as the halo below, so halos do
                // not run into the neighbouring lamp. For side 20 that is 34 px plus the 8 px gap;
                // all six slots take about 578 of the 704 px.
                const auto square = lamps.removeFromLeft (side * 1.7f).withSizeKeepingCentre (side, side);
                drawStretched (g, img ("lamp_off.png"), square);
                if (lit)
                {
                    // The glow goes on twice: a wide halo at 0x73 / 255, about 45 % opacity, then
                    // at lamp size in full colour. That second, opaque colour also serves the next
                    // lamp_off.png, which would otherwise inherit the halo's opacity.
                    g.setColour (lampColour.withAlpha ((juce::uint8) 0x73));
                    drawStretched (g, img ("lamp_glow.png"), square.withSizeKeepingCentre (1.7f * side, 1.7f * side),
                                   true);
                    g.setColour (lampColour);
                    drawStretched (g, img ("lamp_glow.png"), square, true);
                }
                lamps.removeFromLeft (8.0f);
            }
        }
    }
    flow.newRow();
}

void drawPlateAndKnobs (juce::Graphics& g, const std::map<juce::String, juce::Image>& art, Flow& flow)
{
    const auto plate = art.at ("rack_plate.png");
    const auto knob = art.at ("rack_knob.png");
    const auto screw = art.at ("screw.png");

    // Three plates side by side to show the seam, with knobs and screws at their drawn sizes.
    const auto area = flow.next (768.0f, 520.0f);
    for (int i = 0; i < 3; ++i)
        g.drawImageAt (plate.getClippedImage ({ 0, 0, 256, 520 }), (int) area.getX() + 256 * i, (int) area.getY());

    float x = area.getX() + 90.0f;
    for (float r : { 30.0f, 44.0f, 60.0f, 90.0f })
    {
        const juce::Point<float> c (x, area.getY() + 150.0f);
        drawStretched (g, knob, juce::Rectangle<float> (3.2f * r, 3.2f * r).withCentre (c));
        g.setColour (juce::Colour (0xfff2ebdc));
        const float angle = -0.6f;
        // Gives the point d pixels out from the knob's centre. With y pointing down, angle 0 is
        // straight up and -0.6 rad leans about 34 degrees to the left.
        const auto along = [&] (float d)
        { return c + juce::Point<float> (std::sin (angle) * d, -std::cos (angle) * d); };
        // The floor of 3.6 px keeps the mark readable on small knobs: r = 30 would give 2.1 and
        // gets 3.6, while r = 90 gives 6.3.
        const float thickness = std::max (0.07f * r, 3.6f);
        g.drawLine ({ along (0.14f * r), along (0.9f * r) }, thickness);
        g.drawLine ({ along (1.04f * r), along (1.24f * r) }, 0.85f * thickness);
        x += 2.5f * r + 40.0f;
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto slot = juce::Rectangle<float> (40.0f, 40.0f)
                              .withCentre ({ area.getX() + 60.0f + 200.0f * (float) i, area.getY() + 420.0f });
        g.setColour (juce::Colour (0xff141414));
        g.fillRoundedRectangle (slot.expanded (6.0f, 16.0f), 8.0f);
        drawStretched (g, screw, slot.withSizeKeepingCentre (36.0f, 36.0f));
    }

    g.setColour (juce::Colour (0xff111214));
    g.setFont (juce::FontOptions (30.0f, juce::Font::bold));
    g.drawText ("DRIVE   BIAS   TONE   OUTPUT", area.withTrimmedTop (300.0f).withHeight (60.0f),
                juce::Justification::centred);

    // A horizontal strip across the seams enlarged 4x.
    const auto zoom = flow.next (768.0f, 520.0f);
    // The strip can start uncleared because the two plates cover it: at 256 px wide they span -160
    // to 96 and 96 to 352. The joint lies mid-strip, 384 px from the left once enlarged.
    juce::Image strip (juce::Image::RGB, 192, 130, false);
    {
        juce::Graphics sg (strip);
        sg.drawImageAt (plate, 192 - 96 - 256, 0);
        sg.drawImageAt (plate, 192 - 96, 0);
    }
    g.drawImageTransformed (strip, juce::AffineTransform::scale (4.0f).translated (zoom.getX(), zoom.getY()));
    flow.newRow();
}

} // namespace

juce::Image makeContactSheet (const std::map<juce::String, juce::Image>& art)
{
    juce::Image sheet (juce::Image::RGB, sheetWidth, 3200, true);
    juce::Graphics g (sheet);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    Flow flow;
    for (auto background : { juce::Colour (0xff808080), juce::Colour (0xff1c1c1e) })
    {
        // Starts halfway into the gap above the new row. What the fill covers below its own panel
        // is painted over by the next ground, so each ground has to be filled before its panel is
        // drawn.
        const float top = flow.y - gap * 0.5f;
        g.setColour (background);
        g.fillRect (0.0f, top, (float) sheetWidth, 1500.0f);
        drawPanel (g, art, flow);
    }

    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRect (0.0f, flow.y - gap * 0.5f, (float) sheetWidth, 3200.0f);
    drawPlateAndKnobs (g, art, flow);

    // flow.y is already one gap below the last row. The clipped image still shares the whole
    // sheet's pixels, so the copy lets that memory go. Anything drawn past 3200 is cut off, so a
    // longer layout needs a taller sheet.
    return sheet.getClippedImage ({ 0, 0, sheetWidth, (int) flow.y + gap }).createCopy();
}

} // namespace artgen
