#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/BiasMeter.h"

#include <gtest/gtest.h>

TEST (BiasMeter, NeedleEasesAQuarterOfTheWayPerPaintAndPinsAtTheEnds)
{
    SatProcessor p;
    BiasMeter meter (p.meters());
    meter.setBounds (0, 0, 352, 192);
    EXPECT_LT (meter.getNeedleValue(), 0.0f) << "nothing shown yet";

    gui::snapshot (meter);
    EXPECT_FLOAT_EQ (meter.getNeedleValue(), 0.55f) << "the first paint shows the reading at once";
    EXPECT_NEAR (BiasMeter::needleAngle (meter.getNeedleValue()), 0.082f, 1e-5f);

    p.meters().valveCurrent = 0.95f;
    gui::snapshot (meter);
    EXPECT_NEAR (meter.getNeedleValue(), 0.65f, 1e-6f);
    gui::snapshot (meter);
    EXPECT_NEAR (meter.getNeedleValue(), 0.725f, 1e-6f);

    p.meters().valveCurrent = 1.5f;
    for (int i = 0; i < 10; ++i)
        gui::snapshot (meter);
    EXPECT_GT (meter.getNeedleValue(), 1.0f);
    EXPECT_FLOAT_EQ (BiasMeter::needleAngle (meter.getNeedleValue()), 0.82f) << "pinned at the right end";

    p.meters().valveCurrent = -0.5f;
    for (int i = 0; i < 30; ++i)
        gui::snapshot (meter);
    ASSERT_LT (meter.getNeedleValue(), 0.0f);
    p.meters().valveCurrent = -0.2f;
    gui::snapshot (meter);
    EXPECT_FLOAT_EQ (meter.getNeedleValue(), -0.2f) << "below zero it jumps straight to the reading";
    EXPECT_FLOAT_EQ (BiasMeter::needleAngle (-0.2f), -0.82f);
}

TEST (BiasMeter, GlowFollowsTheValveActivity)
{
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
