/*
 * Steps the meter by hand: a test writes a reading into the processor's meter feed, calls
 * advance() to move the needle, and takes a snapshot to paint it. The order matters, because the
 * first paint sets the needle and later paints set the baseline against which advance() decides
 * whether a repaint is due.
 */
#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/BiasMeter.h"

#include <gtest/gtest.h>

TEST (BiasMeter, NeedleEasesAQuarterOfTheWayPerStepAndPinsAtTheEnds)
{
    SatProcessor p;
    BiasMeter meter (p.meters());
    meter.setBounds (0, 0, 352, 192);
    EXPECT_LT (meter.getNeedleValue(), 0.0f) << "nothing shown yet";

    gui::snapshot (meter);
    EXPECT_FLOAT_EQ (meter.getNeedleValue(), 0.55f) << "the first paint shows the reading at once";
    // The angle is (value - 0.5) × 1.64, so 0.55 gives 0.082 and the ends lie at ±0.82.
    EXPECT_NEAR (BiasMeter::needleAngle (meter.getNeedleValue()), 0.082f, 1e-5f);

    p.meters().valveCurrent = 0.95f;
    meter.advance();
    // 0.55 + (0.95 - 0.55) / 4 = 0.65; the next step adds 0.3 / 4 = 0.075.
    EXPECT_NEAR (meter.getNeedleValue(), 0.65f, 1e-6f);
    gui::snapshot (meter);
    EXPECT_NEAR (meter.getNeedleValue(), 0.65f, 1e-6f) << "a paint shows the needle, it does not move it";
    meter.advance();
    EXPECT_NEAR (meter.getNeedleValue(), 0.725f, 1e-6f);

    p.meters().valveCurrent = 1.5f;
    for (int i = 0; i < 10; ++i)
        meter.advance();
    EXPECT_GT (meter.getNeedleValue(), 1.0f);
    EXPECT_FLOAT_EQ (BiasMeter::needleAngle (meter.getNeedleValue()), 0.82f) << "pinned at the right end";

    // The needle stands near 1.46, and a quarter step would leave it near 0.97. The assertion
    // therefore needs a negative reading to skip the easing.
    p.meters().valveCurrent = -0.5f;
    meter.advance();
    ASSERT_LT (meter.getNeedleValue(), 0.0f);
    p.meters().valveCurrent = -0.2f;
    meter.advance();
    EXPECT_FLOAT_EQ (meter.getNeedleValue(), -0.2f) << "below zero it jumps straight to the reading";
    EXPECT_FLOAT_EQ (BiasMeter::needleAngle (-0.2f), -0.82f);
}

TEST (BiasMeter, RepaintsOnlyWhenTheTipMovesHalfADevicePixelOrTheGlowChangesVisibly)
{
    // A steady tone's reading wobbles a little from block to block; the needle must not
    // repaint for wobble no one can see, at any size, but must for a real move.
    SatProcessor p;
    auto& feed = p.meters();
    BiasMeter meter (feed);
    meter.setBounds (0, 0, 352, 192);
    feed.valveCurrent = 0.5f;
    feed.valveActivity = 0.4f;
    ASSERT_TRUE (meter.advance()) << "never painted";
    gui::snapshot (meter);

    const float halfPixel = meter.halfPixelOfTravel();
    EXPECT_NEAR (halfPixel, 0.5f / ((0.92f * 172.0f + 6.0f) * 1.64f), 1e-7f) << "the tip's arc at 100 %";
    int repaints = 0;
    for (int tick = 0; tick < 200; ++tick)
    {
        // Easing keeps the needle within 0.2 of halfPixel around 0.5, and the activity's ±0.005
        // shifts the glow by less than one alpha step.
        feed.valveCurrent = 0.5f + (tick % 2 == 0 ? 0.8f : -0.8f) * halfPixel;
        feed.valveActivity = tick % 3 == 0 ? 0.405f : 0.395f;
        repaints += meter.advance() ? 1 : 0;
    }
    EXPECT_EQ (repaints, 0) << "wobble of less than half a pixel, eased";

    feed.valveCurrent = 0.5f + 8.0f * halfPixel;
    EXPECT_TRUE (meter.advance()) << "a quarter of four pixels is a pixel";
    gui::snapshot (meter);
    feed.valveCurrent = 0.5f;
    // The needle starts about two half pixels away, so even the first step is only a quarter
    // pixel. Steps too small to repaint must still add up, or it would stick there.
    for (int tick = 0; tick < 40; ++tick)
        meter.advance();
    EXPECT_NEAR (meter.getNeedleValue(), 0.5f, halfPixel) << "a slow return arrives";

    feed.valveActivity = 0.9f;
    EXPECT_TRUE (meter.advance()) << "a louder valve glows brighter";

    // Twice the size on screen: half the travel is half a pixel.
    juce::Component parent;
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    parent.addAndMakeVisible (meter);
    EXPECT_NEAR (meter.halfPixelOfTravel(), halfPixel / 2.0f, 1e-7f);
    parent.removeChildComponent (&meter);
}

TEST (BiasMeter, GlowFollowsTheValveActivity)
{
    // These points lie on 26 + 76 × activity; outside 0 to 1 the line continues until the result
    // is clamped to a byte, so -1 gives 0 instead of -50.
    EXPECT_EQ (BiasMeter::glowAlpha (0.0f), 0x1a);
    EXPECT_EQ (BiasMeter::glowAlpha (0.5f), 0x40);
    EXPECT_EQ (BiasMeter::glowAlpha (1.0f), 0x66);
    EXPECT_EQ (BiasMeter::glowAlpha (-1.0f), 0);
    EXPECT_EQ (BiasMeter::glowAlpha (5.0f), 0xff);

    SatProcessor p;
    BiasMeter small (p.meters());
    small.setBounds (0, 0, 15, 40);
    EXPECT_TRUE (gui::snapshot (small).isValid()) << "a meter under 20 units has an empty face but still draws";
}
