#include "GuiFixtures.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

/** Reads the editor's children for the checks below. */
struct EditorInspector
{
    explicit EditorInspector (SatEditor& e) : editor (e) {}

    std::map<juce::String, juce::Rectangle<int>> bounds() const
    {
        return { { "matchButton", editor.matchButton.getBounds() },   { "compareButton", editor.compareButton.getBounds() },
                 { "presetBar", editor.presetBar->getBounds() },      { "valveArea", editor.valveArea },
                 { "currentArea", editor.currentArea },               { "harmonicsArea", editor.harmonicsArea },
                 { "outputArea", editor.outputArea },                 { "modeSelector", editor.modeSelector.getBounds() },
                 { "driveKnob", editor.driveKnob.getBounds() },       { "biasKnob", editor.biasKnob.getBounds() },
                 { "overdriveButton", editor.overdriveButton.getBounds() }, { "filterButton", editor.filterButton.getBounds() },
                 { "biasMeter", editor.biasMeter.getBounds() },       { "toneView", editor.toneView.getBounds() },
                 { "inMeter", editor.inMeter.getBounds() },           { "outMeter", editor.outMeter.getBounds() },
                 { "outLevelKnob", editor.outLevelKnob.getBounds() }, { "mixKnob", editor.mixKnob.getBounds() },
                 { "trimKnob", editor.trimKnob.getBounds() } };
    }

    juce::ToggleButton& compare() { return editor.compareButton; }
    juce::ToggleButton& match() { return editor.matchButton; }
    ui::LevelMeter& inMeter() { return editor.inMeter; }
    presets::PresetBar& presetBar() { return *editor.presetBar; }

    SatEditor& editor;
};

TEST (Editor, EveryChildSitsWhereTheLayoutSays)
{
    SatProcessor p;
    SatEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 1252);
    EXPECT_EQ (editor.getHeight(), 620);
    EXPECT_FALSE (editor.isResizable());

    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "matchButton", { 1016, 23, 170, 30 } },   { "compareButton", { 848, 23, 160, 30 } },  { "presetBar", { 582, 19, 250, 38 } },
        { "valveArea", { 56, 74, 400, 528 } },      { "currentArea", { 468, 74, 436, 250 } },   { "harmonicsArea", { 468, 336, 436, 266 } },
        { "outputArea", { 916, 74, 280, 528 } },    { "modeSelector", { 72, 120, 368, 32 } },   { "driveKnob", { 68, 160, 376, 218 } },
        { "biasKnob", { 152, 378, 208, 172 } },     { "overdriveButton", { 74, 558, 176, 32 } }, { "filterButton", { 262, 558, 176, 32 } },
        { "biasMeter", { 510, 120, 352, 192 } },    { "toneView", { 480, 380, 412, 210 } },     { "inMeter", { 932, 120, 248, 16 } },
        { "outMeter", { 932, 140, 248, 16 } },      { "outLevelKnob", { 928, 166, 256, 212 } }, { "mixKnob", { 928, 378, 128, 212 } },
        { "trimKnob", { 1056, 378, 128, 212 } },
    };
    const auto actual = EditorInspector (editor).bounds();
    for (const auto& [name, rect] : expected)
        EXPECT_EQ (actual.at (name), rect) << name;
}

TEST (Editor, MeterFallsAtOnePointTwoDecibelsPerTickAndJumpsUp)
{
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-60.0f, -80.0f), -60.0f - 1.2f) << "-80 targets -60; already there, it falls";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-70.0f, -80.0f), -60.0f) << "below the target: jump to -60";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-20.0f, 9.0f), 6.0f) << "+9 shows +6";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (0.0f, -30.0f), -1.2f) << "a sudden drop falls 1.2 dB per tick";

    // A steady reading alternates between the reading and 1.2 dB below it.
    float shown = -60.0f;
    std::vector<float> seen;
    for (int tick = 0; tick < 4; ++tick)
        seen.push_back (shown = SatEditor::nextMeterLevel (shown, -10.0f));
    EXPECT_FLOAT_EQ (seen[0], -10.0f);
    EXPECT_FLOAT_EQ (seen[1], -11.2f);
    EXPECT_FLOAT_EQ (seen[2], -10.0f);
    EXPECT_FLOAT_EQ (seen[3], -11.2f);

    SatProcessor p;
    SatEditor editor (p);
    EditorInspector inspect (editor);
    p.meters().inputLevelDb = -12.0f;
    editor.tick();
    EXPECT_FLOAT_EQ (inspect.inMeter().level, -12.0f) << "the editor feeds its meter from the processor's reading";
}

TEST (Editor, CompareAndMatchTextsFollowOnTheNextTick)
{
    EXPECT_EQ (SatEditor::matchText (0.0f), "MATCH +0.0 dB");
    EXPECT_EQ (SatEditor::matchText (2.5f), "MATCH +2.5 dB");
    EXPECT_EQ (SatEditor::matchText (-2.34f), "MATCH -2.3 dB");

    SatProcessor p;
    SatEditor editor (p);
    EditorInspector inspect (editor);
    EXPECT_EQ (inspect.compare().getButtonText(), "COMPARE");
    EXPECT_EQ (inspect.match().getButtonText(), "GAIN MATCH");

    inspect.compare().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("compare")->load(), 1.0f) << "the button drives the parameter";
    EXPECT_EQ (inspect.compare().getButtonText(), "COMPARE") << "not at the click";
    editor.tick();
    EXPECT_EQ (inspect.compare().getButtonText(), "HEARING DRY") << "on the next tick";

    inspect.match().setToggleState (true, juce::sendNotificationSync);
    p.meters().matchGainDb = -2.34f;
    editor.tick();
    EXPECT_EQ (inspect.match().getButtonText(), "MATCH -2.3 dB");
    inspect.match().setToggleState (false, juce::sendNotificationSync);
    editor.tick();
    EXPECT_EQ (inspect.match().getButtonText(), "GAIN MATCH");
}

TEST (Editor, ClosesAnOpenPresetMenuWhenDestroyed)
{
    SatProcessor p;
    auto editor = std::make_unique<SatEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& bar = EditorInspector (*editor).presetBar();
    bar.mouseDown (gui::mouseAt (bar, 125, 19));
    gui::pump (100);
    EXPECT_TRUE (bar.isMenuOpen());
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the menu is showing";

    editor.reset();
    gui::pump (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no menu outlives the editor";
}

TEST (Editor, PaintsTheWholePanel)
{
    SatProcessor p;
    p.setCurrentProgram (11);
    SatEditor editor (p);
    const auto image = gui::snapshot (editor);
    ASSERT_EQ (image.getWidth(), 1252);
    // The plate is light aluminium; the harmonics display and the preset well are dark.
    EXPECT_GT (image.getPixelAt (300, 600).getBrightness(), 0.5f) << "plate";
    EXPECT_LT (image.getPixelAt (700, 500).getBrightness(), 0.2f) << "harmonics display";
    EXPECT_LT (image.getPixelAt (707, 50).getBrightness(), 0.2f) << "preset well";
}
