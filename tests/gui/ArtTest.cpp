/*
 * Draws the artwork helpers into in-memory images and reads single pixels back, so no window or
 * reference picture is needed. The synthetic source image gives each region its own colour, so a
 * pixel tells which part of the source landed there. One test pins down the embedded pictures; the
 * others cover nine-slice scaling and tiling, where margins and pattern count two source pixels
 * per drawing unit.
 */
#include "ui/UiKit.h"
#include "NorvaArt.h"

#include <gtest/gtest.h>

namespace
{
/** A 40 × 40 image whose nine 10-pixel-margin regions each have their own colour. */
juce::Image regions (int size = 40, int margin = 10)
{
    juce::Image img (juce::Image::ARGB, size, size, true);
    juce::Graphics g (img);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Neighbouring entries bound a cell: the defaults give edges at 0, 10, 30 and 40, so
            // corners are 10 px and the middle is 20 px.
            const int x0[] = { 0, margin, size - margin, size }, y0[] = { 0, margin, size - margin, size };
            g.setColour (juce::Colour ((juce::uint8) (40 + 80 * c), (juce::uint8) (40 + 80 * r), (juce::uint8) 200));
            g.fillRect (x0[c], y0[r], x0[c + 1] - x0[c], y0[r + 1] - y0[r]);
        }
    return img;
}

// Repeats the formula in regions(), so the two must change together. Row 1, column 2 gives red 200
// and green 120.
juce::Colour regionColour (int row, int column)
{
    return juce::Colour ((juce::uint8) (40 + 80 * column), (juce::uint8) (40 + 80 * row), (juce::uint8) 200);
}

// Allows up to 5 per channel for rounding. Neighbouring regions lie 80 apart in red or green, so
// one cannot pass for another.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 6 && std::abs (a.getGreen() - b.getGreen()) < 6
        && std::abs (a.getBlue() - b.getBlue()) < 6 && std::abs (a.getAlpha() - b.getAlpha()) < 6;
}

// Starts fully transparent, so an alpha of 0 later means nothing was drawn at that pixel.
juce::Image canvas (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    return img;
}
} // namespace

TEST (Art, ElevenImagesDecodeAtTheSizesTheEditorDrawsThemFor)
{
    struct Case
    {
        const char* name;
        int w, h;
        bool alpha;
    };
    const Case table[] = {
        { "bezel_png", 240, 180, true },        { "button_down_png", 200, 64, true },
        { "button_up_png", 200, 64, true },     { "glass_png", 512, 320, true },
        { "lamp_glow_png", 48, 48, true },      { "lamp_off_png", 48, 48, true },
        { "meterglow_png", 512, 320, true },    { "rack_knob_png", 320, 320, true },
        { "rack_plate_png", 256, 2000, false }, { "recess2_png", 320, 320, true },
        { "screw_png", 56, 56, true },
    };

    // An added picture needs a row in the table as well as a new count, or its size would go
    // unchecked.
    ASSERT_EQ (NorvaArt::namedResourceListSize, 11) << "every PNG in resources/ embedded";
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        const auto img = art::image (c.name);
        EXPECT_EQ (img.getWidth(), c.w);
        EXPECT_EQ (img.getHeight(), c.h);
        EXPECT_EQ (img.hasAlphaChannel(), c.alpha);
    }
}

TEST (Art, NineSliceKeepsCornersAndStretchesTheRest)
{
    // Margin 10 px = 5 units: the 100 × 60 area has 5-unit corners and a stretched middle.
    auto img = canvas (120, 80);
    {
        juce::Graphics g (img);
        art::nine (g, regions(), { 10.0f, 10.0f, 100.0f, 60.0f }, 10);
    }
    // The area runs from (10, 10) to (110, 70), so the seams lie at x 15 and 105 and y 15 and 65.
    // The probes keep at least 2 px away from them, where scaling may blend two colours.
    const struct
    {
        int x, y, row, column;
    } probes[] = {
        { 12, 12, 0, 0 },  { 60, 12, 0, 1 }, { 107, 12, 0, 2 }, { 12, 40, 1, 0 },  { 60, 40, 1, 1 },
        { 107, 40, 1, 2 }, { 12, 67, 2, 0 }, { 60, 67, 2, 1 },  { 107, 67, 2, 2 },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (near (img.getPixelAt (p.x, p.y), regionColour (p.row, p.column)))
            << "pixel " << p.x << "," << p.y << " shows region " << p.row << "," << p.column;
    EXPECT_EQ (img.getPixelAt (5, 40).getAlpha(), 0) << "nothing outside the area";
    EXPECT_EQ (img.getPixelAt (60, 75).getAlpha(), 0) << "the bottom row is scaled exactly, no overlap past the area";

    // An area narrower than the two corners: no centre column, the left and right columns meet.
    auto narrow = canvas (40, 80);
    {
        juce::Graphics g (narrow);
        art::nine (g, regions(), { 10.0f, 10.0f, 8.0f, 60.0f }, 10);
    }
    // Two corners need 5 + 5 = 10 units and the area has 8. No column is skipped, since a centre
    // strip could be one pixel wide.
    for (int x = 10; x < 18; ++x)
        EXPECT_FALSE (near (narrow.getPixelAt (x, 40), regionColour (1, 1))) << "no centre column at x " << x;

    // An image narrower than twice the margin: no centre column whatever the area.
    auto wideArea = canvas (120, 80);
    {
        juce::Graphics g (wideArea);
        art::nine (g, regions (40, 25), { 10.0f, 10.0f, 100.0f, 60.0f }, 25);
    }
    // The area has room here, as two corners of 12.5 units take 25 of 100. The source rules out a
    // centre: 40 px against 2 × 25 = 50.
    for (int x = 10; x < 110; x += 3)
        EXPECT_FALSE (near (wideArea.getPixelAt (x, 40), regionColour (1, 1))) << "x " << x;

    // Margin 0: the whole image stretched over the area.
    auto whole = canvas (60, 60);
    {
        juce::Graphics g (whole);
        art::nine (g, regions(), { 0.0f, 0.0f, 40.0f, 40.0f }, 0);
    }
    EXPECT_TRUE (near (whole.getPixelAt (2, 2), regionColour (0, 0)));
    EXPECT_TRUE (near (whole.getPixelAt (20, 20), regionColour (1, 1)));

    // An invalid image draws nothing but still leaves the opacity at 1.
    auto invalid = canvas (20, 20);
    {
        juce::Graphics g (invalid);
        g.setOpacity (0.25f);
        art::nine (g, juce::Image(), { 0.0f, 0.0f, 20.0f, 20.0f }, 10);
        EXPECT_EQ (invalid.getPixelAt (10, 10).getAlpha(), 0);
        juce::Image red (juce::Image::ARGB, 4, 4, false);
        red.clear (red.getBounds(), juce::Colours::red);
        // Uses the same context: had the opacity stayed at 0.25, this opaque red would reach an
        // alpha of only about 64.
        g.drawImageAt (red, 0, 0);
    }
    EXPECT_EQ (invalid.getPixelAt (1, 1).getAlpha(), 255) << "opacity restored to 1";
}

TEST (Art, TileAnchorsTheHalfScalePatternAtTheOrigin)
{
    // 20 px image, red top-left quarter: at half scale a 10-unit period with 5-unit red squares.
    juce::Image pattern (juce::Image::RGB, 20, 20, false);
    pattern.clear (pattern.getBounds(), juce::Colours::blue);
    pattern.clear ({ 0, 0, 10, 10 }, juce::Colours::red);

    for (auto origin :
         { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (-5.0f, -7.0f), juce::Point<float> (13.0f, 9.0f) })
    {
        auto img = canvas (40, 40);
        {
            juce::Graphics g (img);
            art::tile (g, pattern, { 0.0f, 0.0f, 40.0f, 40.0f }, origin);
        }
        const auto isRed = [&img] (float x, float y) { return img.getPixelAt ((int) x, (int) y).getRed() > 200; };
        // A red square starts at origin + k·10 in both directions.
        const float ox = std::fmod (origin.x + 100.0f, 10.0f), oy = std::fmod (origin.y + 100.0f, 10.0f);
        // Adding 100 keeps fmod's argument positive, as its result takes the argument's sign.
        // Origin (-5, -7) gives offsets 5 and 3, so the probe is pixel (7, 5).
        EXPECT_TRUE (isRed (ox + 2.0f, oy + 2.0f)) << "origin " << origin.x << "," << origin.y;
        EXPECT_FALSE (isRed (ox + 7.0f, oy + 2.0f)) << "origin " << origin.x << "," << origin.y;
        EXPECT_FALSE (isRed (ox + 2.0f, oy + 7.0f)) << "origin " << origin.x << "," << origin.y;
        EXPECT_TRUE (isRed (ox + 12.0f, oy + 12.0f)) << "period of 10 units";
    }
}
