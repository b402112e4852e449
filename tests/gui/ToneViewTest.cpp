#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/ToneView.h"

#include <gtest/gtest.h>

namespace
{
float relative (const std::array<float, 9>& levels, int harmonic) { return levels[(size_t) harmonic - 1] - levels[0]; }
} // namespace

TEST (ToneView, DefaultSettingsAddASecondAboveTheThird)
{
    const auto levels = ToneView::analyse (sat::Params {});
    EXPECT_NEAR (relative (levels, 2), -26.6f, 0.3f) << "2nd harmonic dB";
    EXPECT_NEAR (relative (levels, 3), -31.2f, 0.3f) << "3rd harmonic dB";
    EXPECT_NEAR (relative (levels, 4), -51.0f, 1.0f) << "4th harmonic dB";
    EXPECT_NEAR (relative (levels, 5), -61.0f, 1.0f) << "5th harmonic dB";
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
    ToneView view (p.parameters);
    view.refresh();
    const auto initial = view.getLevels();

    auto* drive = p.apvts.getParameter ("drive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (3.004f));
    view.refresh();
    EXPECT_EQ (view.getLevels(), initial) << "a move under 0.005 keeps the old analysis";

    drive->setValueNotifyingHost (drive->convertTo0to1 (3.01f));
    view.refresh();
    EXPECT_NE (view.getLevels(), initial) << "0.01 recomputes";

    const auto before = view.getLevels();
    p.apvts.getParameter ("filter")->setValueNotifyingHost (1.0f);
    view.refresh();
    EXPECT_EQ (view.getLevels(), before) << "the filter is not part of the analysis";
}

TEST (ToneView, GeometryAtTheEditorsSize)
{
    const ToneView::Layout l (412.0f, 210.0f);
    EXPECT_FLOAT_EQ (l.s, 186.0f);
    EXPECT_FLOAT_EQ (l.gw, 182.0f);
    EXPECT_FLOAT_EQ (l.gh, 182.0f);
    EXPECT_FLOAT_EQ (l.hx, 216.0f);
    EXPECT_FLOAT_EQ (l.rw, 182.0f);
    EXPECT_FLOAT_EQ (l.by, 34.0f);
    EXPECT_FLOAT_EQ (l.bh, 150.0f);
    EXPECT_FLOAT_EQ (l.xr - 24.0f, 374.0f) << "the grid's right end";
    EXPECT_FLOAT_EQ ((l.rw - 26.0f) / 8.0f, 19.5f) << "bar slot width";

    const ToneView::Layout tiny (20.0f, 10.0f);
    for (float v : { tiny.s, tiny.gw, tiny.gh, tiny.rw, tiny.bh })
        EXPECT_EQ (v, 0.0f) << "a very small view collapses to nothing";

    SatProcessor p;
    ToneView view (p.parameters);
    view.setBounds (0, 0, 20, 10);
    view.refresh();
    EXPECT_TRUE (gui::snapshot (view).isValid());
}
