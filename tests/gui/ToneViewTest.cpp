/*
 * These tests check the harmonic analysis and the drawing of ToneView. Some call the static
 * analyse on a set of parameters or build a Layout by hand, so they need no processor. The others
 * connect a view to a processor's parameters and meters, and there refresh must run before
 * getLevels shows a change. Drawing is judged by counting coloured pixels in a snapshot, and the
 * last test compares the bars with audio rendered through the real processor.
 */
#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/ToneView.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// Harmonic 1 sits at index 0, so harmonic 3 gives levels[2] - levels[0], a difference in dB to the
// fundamental. The harmonic must lie in 1 to 9, as nothing checks the index.
float relative (const std::array<float, 9>& levels, int harmonic) { return levels[(size_t) harmonic - 1] - levels[0]; }
} // namespace

TEST (ToneView, DefaultSettingsAddASecondAboveTheThird)
{
    const auto levels = ToneView::analyse (sat::Params {});
    EXPECT_NEAR (relative (levels, 2), -26.6f, 0.3f) << "2nd harmonic dB";
    EXPECT_NEAR (relative (levels, 3), -31.2f, 0.3f) << "3rd harmonic dB";
    EXPECT_NEAR (relative (levels, 4), -51.0f, 1.0f) << "4th harmonic dB";
    EXPECT_NEAR (relative (levels, 5), -61.0f, 1.0f) << "5th harmonic dB";
    // Nine is the array's last harmonic, so the loop reads up to levels[8].
    for (int h = 6; h <= 9; ++h)
        EXPECT_LT (relative (levels, h), -72.0f) << "harmonic " << h << " shows an empty bar";
}

TEST (ToneView, ColdBiasRaisesTheOddHarmonics)
{
    sat::Params cold;
    cold.bias = 2.0f;
    const auto levels = ToneView::analyse (cold);
    EXPECT_NEAR (relative (levels, 5), -34.0f, 1.0f) << "5th harmonic dB";
    EXPECT_NEAR (relative (levels, 7), -37.0f, 1.0f) << "7th harmonic dB";
    EXPECT_NEAR (relative (levels, 9), -39.0f, 1.0f) << "9th harmonic dB";
}

TEST (ToneView, RecomputesOnlyWhenTheSettingsMove)
{
    SatProcessor p;
    ToneView view (p.sessionState().parameterReader(), p.meters());
    view.refresh();
    const auto initial = view.getLevels();

    auto* drive = p.sessionState().parameterTree().getParameter ("drive");
    // The parameter takes a normalised 0 to 1 value, so the drive is converted first. 3.004 lies
    // 0.004 from the 3.0 that the first refresh analysed.
    drive->setValueNotifyingHost (drive->convertTo0to1 (3.004f));
    view.refresh();
    EXPECT_EQ (view.getLevels(), initial) << "a move under 0.005 keeps the old analysis";

    // 3.01 is more than 0.005 away from both the analysed 3.0 and the skipped 3.004, so the result
    // does not depend on which of them the view remembers.
    drive->setValueNotifyingHost (drive->convertTo0to1 (3.01f));
    view.refresh();
    EXPECT_NE (view.getLevels(), initial) << "0.01 recomputes";

    // Taken after the recompute, so the filter is compared with the current levels and not with
    // the first ones.
    const auto before = view.getLevels();
    p.sessionState().parameterTree().getParameter ("filter")->setValueNotifyingHost (1.0f);
    view.refresh();
    EXPECT_EQ (view.getLevels(), before) << "the filter is not part of the analysis";
}

TEST (ToneView, GeometryAtTheEditorsSize)
{
    const ToneView::Layout l (412.0f, 210.0f);
    EXPECT_FLOAT_EQ (l.curveWidth, 182.0f);
    // Both boxes keep a margin of 14: 210 - 2 * 14 = 182 high, and the harmonics end at 216 + 182
    // = 398 = 412 - 14.
    EXPECT_FLOAT_EQ (l.curveHeight, 182.0f);
    EXPECT_FLOAT_EQ (l.harmonicsLeft, 216.0f);
    EXPECT_FLOAT_EQ (l.harmonicsWidth, 182.0f);
    EXPECT_FLOAT_EQ (l.barsTop, 34.0f);
    EXPECT_FLOAT_EQ (l.barsHeight, 150.0f);
    EXPECT_FLOAT_EQ (l.harmonicsRight - 24.0f, 374.0f) << "the grid's right end";
    EXPECT_FLOAT_EQ (l.barSlot, 19.5f) << "bar slot width";

    const ToneView::Layout tiny (20.0f, 10.0f);
    // At 20 by 10 the margins alone exceed the view, so each size must stop at zero and not turn
    // negative.
    for (float v : { tiny.curveWidth, tiny.curveHeight, tiny.harmonicsWidth, tiny.barsHeight, tiny.barSlot })
        EXPECT_EQ (v, 0.0f) << "a very small view collapses to nothing";

    SatProcessor p;
    ToneView view (p.sessionState().parameterReader(), p.meters());
    view.setBounds (0, 0, 20, 10);
    view.refresh();
    EXPECT_TRUE (gui::snapshot (view).isValid());
}

TEST (ToneView, TheCurveStaysInsideItsBoxAndBelowItsLabels)
{
    // A flat-topped curve ("FX: Destroyed") and a gentle one, at the editor's size and larger.
    for (int preset : { 21, 0 })
        for (float scale : { 1.0f, 2.0f })
        {
            SatProcessor p;
            p.setCurrentProgram (preset);
            ToneView view (p.sessionState().parameterReader(), p.meters());
            view.setBounds (0, 0, 412, 210);
            view.refresh();
            const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
            const ToneView::Layout l (412.0f, 210.0f);
            // Takes unscaled view coordinates and multiplies them by the snapshot's scale, so the
            // same ranges below serve both image sizes.
            const auto curveColour = [&] (int x, int y)
            {
                const auto c =
                    image.getPixelAt (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale));
                // Red has to lead green by more than 40 and blue by more than 60. A grey of any
                // brightness fails, so the box and the label text are not counted as curve.
                return c.getRed() > 90 && c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 60;
            };
            int outside = 0, overLabels = 0;
            for (int y = 14; y < 14 + (int) l.curveHeight; ++y)
            {
                for (int x = 0; x < 15; ++x)
                    outside += curveColour (x, y) ? 1 : 0;
                // With a curve width of 182 this covers columns 200 to 213: it starts 4 past the
                // box's right edge at 196 and ends short of the harmonics at 216.
                for (int x = 18 + (int) l.curveWidth; x < (int) l.harmonicsLeft - 2; ++x)
                    outside += curveColour (x, y) ? 1 : 0;
            }
            for (int y = 17; y < 30; ++y)
                for (int x = 60; x < 14 + (int) l.curveWidth; ++x) // right of "CURVE", under "TEST TONE"
                    overLabels += curveColour (x, y) ? 1 : 0;
            EXPECT_EQ (outside, 0) << "curve pixels outside the box, preset " << preset << ", scale " << scale;
            EXPECT_EQ (overLabels, 0) << "curve pixels in the labels' row, preset " << preset << ", scale " << scale;
        }
}

TEST (ToneView, FollowingTheInputMatchesWhatTheChainDoesToALouderTone)
{
    // At drive 3 a -6 dBFS tone is driven well past the -12 dBFS test tone: the bars computed
    // for the input's level must show what the real chain adds to it.
    auto p = fixtures::makeProcessor (48000.0, 512);
    const double f = 500.0;
    const auto tone = fixtures::sine (f, 48000.0, 48000, 0.5f);
    const auto out = fixtures::render (*p, { tone, tone }, 512)[0];
    // Measuring from the middle skips the start of the render. The remaining 24000 samples hold
    // 250 whole cycles of 500 Hz.
    const int from = 24000;

    ToneView view (p->sessionState().parameterReader(), p->meters());
    // Before following, the level is that of an amplitude of 0.25: 20 * log10 (0.25) = -12.04 dB.
    EXPECT_NEAR (view.analysedLevelDb(), -12.04f, 0.01f);
    view.setFollowsInput (true);
    for (int tick = 0; tick < 60; ++tick)
        view.refresh(); // the meter feed holds the last block's input peak, -6 dBFS
    EXPECT_NEAR (view.analysedLevelDb(), -6.0f, 1.0f) << "followed level";

    const auto& bars = view.getLevels();
    const double fundamental = fixtures::harmonicDb (out, f, 48000.0, 1, from);
    for (int h = 2; h <= 5; ++h)
    {
        // Taken relative to the rendered fundamental, so the chain's overall gain drops out and
        // the value compares directly with relative().
        const double real = fixtures::harmonicDb (out, f, 48000.0, h, from) - fundamental;
        if (real < -72.0)
            continue; // below the bars' floor
        EXPECT_NEAR (relative (bars, h), real, 1.0) << "harmonic " << h << " dB against the fundamental";
    }

    // And the fixed test tone again with a click.
    view.setBounds (0, 0, 412, 210);
    view.mouseDown (gui::mouseAt (view, 100, 100));
    EXPECT_FALSE (view.followsInput());
    EXPECT_NEAR (view.analysedLevelDb(), -12.04f, 0.01f);
}
