#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/PresetBar.h"

#include <gtest/gtest.h>

namespace
{
struct BarFixture : ::testing::Test
{
    SatProcessor processor;
    presets::PresetBar bar { processor.bank, juce::Colour (0xffff6a3d) };

    void SetUp() override { bar.setBounds (0, 0, 400, 38); }
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }
    void click (int x) { bar.mouseDown (gui::mouseAt (bar, x, 19)); }
    int current() const { return processor.bank.current(); }
};
} // namespace

TEST_F (BarFixture, ArrowZonesStepWithWrapAround)
{
    click (371);
    EXPECT_EQ (current(), 0) << "from no preset, forward loads the first";
    click (0);
    EXPECT_EQ (current(), 21) << "back from the first wraps to the last";
    click (399);
    EXPECT_EQ (current(), 0) << "forward from the last wraps to the first";
    click (29);
    EXPECT_EQ (current(), 21);

    SatProcessor other;
    presets::PresetBar otherBar { other.bank, juce::Colours::red };
    otherBar.setBounds (0, 0, 400, 38);
    otherBar.mouseDown (gui::mouseAt (otherBar, 10, 19));
    EXPECT_EQ (other.bank.current(), 21) << "from no preset, back loads the last";
}

TEST_F (BarFixture, MiddleZoneOpensTheMenu)
{
    click (30);
    EXPECT_TRUE (bar.isMenuOpen()) << "x = 30 opens the menu";
    EXPECT_EQ (current(), -1);
    juce::PopupMenu::dismissAllActiveMenus();
    gui::pump (50);
    EXPECT_FALSE (bar.isMenuOpen()) << "a dismissed menu loads nothing";
    EXPECT_EQ (current(), -1);

    click (370);
    EXPECT_TRUE (bar.isMenuOpen()) << "x = 370 of 400 opens the menu";
}

TEST_F (BarFixture, MenuHasNineHeadersTicksAndItemIds)
{
    processor.setCurrentProgram (8);
    juce::StringArray headers;
    int items = 0, ticked = -1;
    const auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        else if (item.itemID > 0)
        {
            ++items;
            if (item.isTicked)
                ticked = item.itemID;
            if (item.text == "Growl")
            {
                EXPECT_EQ (item.itemID, 9);
            }
        }
    }
    EXPECT_EQ (headers, juce::StringArray ({ "START", "VOCALS", "BGV", "BASS", "GUITAR", "DRUMS", "KEYS", "MIX BUS", "FX" }));
    EXPECT_EQ (items, 22);
    EXPECT_EQ (ticked, 9) << "the current preset is ticked";
}

TEST_F (BarFixture, EditedMarkFollowsTheSettings)
{
    processor.setCurrentProgram (1); // Warm Lead: drive 3.5
    bar.poll();
    EXPECT_FALSE (bar.showsEdited());

    auto* drive = processor.apvts.getParameter ("drive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (5.0f));
    bar.poll();
    EXPECT_TRUE (bar.showsEdited()) << "a knob moved away from the preset";

    drive->setValueNotifyingHost (drive->convertTo0to1 (3.5f) + 0.00005f);
    bar.poll();
    EXPECT_FALSE (bar.showsEdited()) << "back within 0.0001";

    for (auto* id : { "compare", "gain_match" })
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    bar.poll();
    EXPECT_FALSE (bar.showsEdited()) << "compare and gain match never mark a preset as edited";

    drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    bar.poll();
    ASSERT_TRUE (bar.showsEdited());
    click (399);
    EXPECT_FALSE (bar.showsEdited()) << "a load clears the mark at once";
}

TEST_F (BarFixture, RestoredSessionShowsItsPresetAndWhetherItWasEdited)
{
    processor.setCurrentProgram (8);
    auto* drive = processor.apvts.getParameter ("drive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    SatProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    presets::PresetBar restoredBar { restored.bank, juce::Colours::red };
    restoredBar.poll();
    EXPECT_EQ (restored.bank.current(), 8);
    EXPECT_TRUE (restoredBar.showsEdited()) << "the restored drive differs from the preset's";

    // Back at the preset's own drive, the mark goes, as after a load.
    auto* restoredDrive = restored.apvts.getParameter ("drive");
    restoredDrive->setValueNotifyingHost (restoredDrive->convertTo0to1 (6.5f));
    restoredBar.poll();
    EXPECT_FALSE (restoredBar.showsEdited());

    // A stored index past the list shows as no preset, and the arrows treat it so.
    restored.bank.setCurrent (40);
    restoredBar.setBounds (0, 0, 250, 38);
    EXPECT_TRUE (gui::snapshot (restoredBar).isValid());
    restoredBar.mouseDown (gui::mouseAt (restoredBar, 240, 19));
    EXPECT_EQ (restored.bank.current(), 0);
}
