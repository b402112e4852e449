#include "GuiFixtures.h"
#include "support/Fixtures.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "state/UndoHistory.h"

#include <gtest/gtest.h>

#include <thread>

/** Reads the editor's children for the checks below. */
struct EditorInspector
{
    explicit EditorInspector (SatEditor& e) : editor (e) {}

    /** The controls by name. */
    std::map<juce::String, juce::Component*> controls() const
    {
        return { { "matchButton", &editor.matchButton },   { "compareButton", &editor.compareButton },
                 { "presetBar", editor.presetBar.get() },  { "qualitySelector", &editor.qualitySelector },
                 { "modeSelector", &editor.modeSelector }, { "driveKnob", &editor.driveKnob },
                 { "biasKnob", &editor.biasKnob },         { "overdriveButton", &editor.overdriveButton },
                 { "filterButton", &editor.filterButton }, { "biasMeter", &editor.biasMeter },
                 { "toneView", &editor.toneView },         { "inMeter", &editor.inMeter },
                 { "outMeter", &editor.outMeter },         { "outLevelKnob", &editor.outLevelKnob },
                 { "mixKnob", &editor.mixKnob },           { "trimKnob", &editor.trimKnob } };
    }

    /** Where each control sits on the panel. */
    std::map<juce::String, juce::Rectangle<int>> layout() const
    {
        std::map<juce::String, juce::Rectangle<int>> bounds;
        for (const auto& [name, control] : controls())
            bounds[name] = control->getBounds();
        return bounds;
    }

    /** The panel's sections, in the panel's coordinates; "header" is the strip above them. */
    std::map<juce::String, juce::Rectangle<int>> sections() const
    {
        const int top = editor.valveArea.getY();
        return { { "header", { 0, 0, SatEditor::panelWidth, top } },
                 { "valveArea", editor.valveArea },
                 { "currentArea", editor.currentArea },
                 { "harmonicsArea", editor.harmonicsArea },
                 { "outputArea", editor.outputArea } };
    }

    juce::Component& panel() { return editor.panel; }

    juce::ToggleButton& compare() { return editor.compareButton; }
    juce::ToggleButton& match() { return editor.matchButton; }
    ui::LevelMeter& inMeter() { return editor.inMeter; }
    presets::PresetBar& presetBar() { return *editor.presetBar; }
    juce::Slider& drive() { return editor.driveKnob.slider; }
    juce::ToggleButton& filter() { return editor.filterButton; }

    SatEditor& editor;
};

TEST (Editor, EveryControlSitsInItsSectionApartFromTheOthersAndAnswersAClickAtItsCentre)
{
    SatProcessor p;
    SatEditor editor (p);
    EXPECT_EQ (editor.getWidth(), 1252);
    EXPECT_EQ (editor.getHeight(), 620);
    EXPECT_TRUE (editor.isResizable());

    EditorInspector inspect (editor);
    const auto sections = inspect.sections();
    const juce::Rectangle<int> panel (0, 0, 1252, 620);
    for (const auto& [name, area] : sections)
    {
        EXPECT_FALSE (area.isEmpty()) << name;
        EXPECT_TRUE (panel.contains (area)) << name << " inside the panel";
        for (const auto& [other, otherArea] : sections)
            EXPECT_TRUE (name == other || ! area.intersects (otherArea)) << name << " overlaps " << other;
    }

    const std::map<juce::String, const char*> sectionOf {
        { "matchButton", "header" },     { "compareButton", "header" },      { "presetBar", "header" },
        { "qualitySelector", "header" }, { "modeSelector", "valveArea" },    { "driveKnob", "valveArea" },
        { "biasKnob", "valveArea" },     { "overdriveButton", "valveArea" }, { "filterButton", "valveArea" },
        { "biasMeter", "currentArea" },  { "toneView", "harmonicsArea" },    { "inMeter", "outputArea" },
        { "outMeter", "outputArea" },    { "outLevelKnob", "outputArea" },   { "mixKnob", "outputArea" },
        { "trimKnob", "outputArea" },
    };
    const auto controls = inspect.controls();
    ASSERT_EQ (controls.size(), sectionOf.size());
    for (const auto& [name, control] : controls)
    {
        SCOPED_TRACE (name);
        const auto bounds = control->getBounds();
        EXPECT_TRUE (control->isVisible());
        EXPECT_GE (bounds.getWidth(), 16);
        EXPECT_GE (bounds.getHeight(), 16);
        EXPECT_TRUE (sections.at (sectionOf.at (name)).contains (bounds)) << "inside " << sectionOf.at (name);
        for (const auto& [other, otherControl] : controls)
            EXPECT_TRUE (name == other || ! bounds.intersects (otherControl->getBounds())) << "overlaps " << other;

        // Nothing painted over it takes the click.
        auto* hit = inspect.panel().getComponentAt (bounds.getCentre());
        EXPECT_TRUE (hit == control || control->isParentOf (hit))
            << "the centre reaches " << (hit != nullptr ? hit->getName() : "nothing");
    }
}

TEST (Editor, MeterFallsAtOnePointTwoDecibelsPerTickJumpsUpAndSettles)
{
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-60.0f, -80.0f), -60.0f) << "-80 targets -60; already there, it stays";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-70.0f, -80.0f), -60.0f) << "below the target: jump to -60";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-20.0f, 9.0f), 6.0f) << "+9 shows +6";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (0.0f, -30.0f), -1.2f) << "a sudden drop falls 1.2 dB per tick";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-29.0f, -30.0f), -30.0f) << "the fall stops at the reading";
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (-29.6f, -30.0f), -29.6f) << "half a decibel under: it holds";

    // A steady reading, wobbling as a tone's block peaks do, holds still (no flicker, no
    // repaint); silence settles at the bottom.
    float shown = -60.0f;
    std::vector<float> seen;
    for (int tick = 0; tick < 6; ++tick)
        seen.push_back (shown = SatEditor::nextMeterLevel (shown, tick % 2 == 0 ? -10.0f : -10.4f));
    EXPECT_EQ (seen, std::vector<float> (6, -10.0f));
    for (int tick = 0; tick < 45; ++tick)
        shown = SatEditor::nextMeterLevel (shown, -200.0f);
    EXPECT_FLOAT_EQ (shown, -60.0f);
    EXPECT_FLOAT_EQ (SatEditor::nextMeterLevel (shown, -200.0f), shown);

    SatProcessor p;
    SatEditor editor (p);
    EditorInspector inspect (editor);
    p.meters().inputLevelDb = -12.0f;
    editor.tick();
    EXPECT_FLOAT_EQ (inspect.inMeter().level(), -12.0f) << "the editor feeds its meter from the processor's reading";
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
    EXPECT_FLOAT_EQ (p.sessionState().parameterTree().getRawParameterValue ("compare")->load(), 1.0f)
        << "the button drives the parameter";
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

TEST (Editor, ValuesSetOnAnotherThreadAndTheEditedMarkShowOnTheNextTick)
{
    // Host automation arrives on the audio thread: the controls show it from the editor's
    // tick, never from that thread. A stepped editor (the renderer's snapshot) shows the same
    // preset bar as a live one.
    SatProcessor p;
    p.setCurrentProgram (11);
    SatEditor editor (p);
    EditorInspector inspect (editor);
    const double before = inspect.drive().getValue();
    std::thread host (
        [&p]
        {
            fixtures::setParam (p, "drive", 2.5f);
            fixtures::setParam (p, "filter", 1.0f);
        });
    host.join();
    EXPECT_EQ (inspect.drive().getValue(), before) << "not from the host's thread";
    EXPECT_FALSE (inspect.presetBar().showsEdited());
    EXPECT_TRUE (editor.tick()) << "a change shown counts as movement";
    EXPECT_NEAR (inspect.drive().getValue(), 2.5, 1e-6);
    EXPECT_TRUE (inspect.filter().getToggleState());
    EXPECT_TRUE (inspect.presetBar().showsEdited()) << "EDITED, as the live editor shows it";
}

TEST (Editor, ClosesAnOpenPresetMenuWhenDestroyed)
{
    SatProcessor p;
    auto editor = std::make_unique<SatEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& bar = EditorInspector (*editor).presetBar();
    juce::Desktop::setMousePosition (editor->getScreenBounds().getCentre()); // over the window, as when it was clicked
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

namespace
{
/** The user's settings in a folder of the test's own while it lives. */
struct PrivateSettingsFolder
{
    PrivateSettingsFolder()
    {
        folder.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~PrivateSettingsFolder()
    {
        setenv ("XDG_CONFIG_HOME", runConfig.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }
    const juce::String runConfig { std::getenv ("XDG_CONFIG_HOME") };
    const juce::TemporaryFile folder;
};
} // namespace

TEST (Editor, ScalesFrom75To200PercentKeepingItsAspectAndItsSizeTravelsWithTheSession)
{
    const PrivateSettingsFolder settings; // the user's default size lives there

    SatProcessor p;
    {
        SatEditor editor (p);
        EXPECT_EQ (editor.getWidth(), 1252) << "a first window opens at 100 %";
        const auto layoutAt100 = EditorInspector (editor).layout();

        // Whatever a window manager asks, the constrainer keeps the range and the aspect.
        struct Ask
        {
            int w, h;
        };
        for (const Ask ask : { Ask { 400, 200 }, Ask { 5000, 3000 }, Ask { 1600, 900 }, Ask { 854, 478 } })
        {
            editor.setBounds (0, 0, ask.w, ask.h);
            editor.getConstrainer()->checkComponentBounds (&editor);
            EXPECT_GE (editor.getWidth(), 939) << ask.w << " x " << ask.h;
            EXPECT_LE (editor.getWidth(), 2504) << ask.w << " x " << ask.h;
            EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1252.0 / 620.0, 0.01)
                << ask.w << " x " << ask.h;
        }

        // A box asked for as a whole (the Standalone's window when a window manager resizes
        // it) or a corner drag gets the largest panel that fits inside; one edge dragged
        // brings the other side along.
        struct Box
        {
            int w, h;
            int expectW;
        };
        for (const Box box :
             { Box { 1600, 838, 1600 }, Box { 1100, 638, 1100 }, Box { 3000, 1000, 2019 }, Box { 854, 448, 939 } })
        {
            editor.setBounds (0, 0, 1252, 620);
            editor.setBoundsConstrained ({ 0, 0, box.w, box.h });
            EXPECT_EQ (editor.getWidth(), box.expectW) << box.w << " x " << box.h;
            EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1252.0 / 620.0, 0.01)
                << box.w << " x " << box.h;
            if (box.expectW < box.w)
            {
                EXPECT_LE (editor.getHeight(), box.h) << "fits inside " << box.w << " x " << box.h;
            }
        }
        editor.setBounds (0, 0, 1252, 620);
        editor.setBoundsConstrained ({ 0, 0, 1500, 620 }); // the right edge dragged
        EXPECT_EQ (editor.getWidth(), 1500);
        EXPECT_EQ (editor.getHeight(), 743);

        // The Standalone's window lays its content out at 0 x 0 while it is being mapped
        // (the framework reads that as the right edge dragged): the panel keeps its size.
        editor.setBoundsConstrained ({ 0, 0, 0, 0 });
        EXPECT_EQ (editor.getWidth(), 1500);
        EXPECT_EQ (editor.getHeight(), 743);

        // Even a forced size of another aspect keeps the layout: the panel scales as a whole.
        editor.setSize (1600, 900);
        EXPECT_FLOAT_EQ (editor.getPanelScale(), 1600.0f / 1252.0f);
        EXPECT_EQ (EditorInspector (editor).layout(), layoutAt100) << "every child keeps its place on the panel";

        for (float scale : SatEditor::menuScales())
        {
            editor.setPanelScale (scale);
            EXPECT_EQ (editor.getWidth(), juce::roundToInt (1252 * scale)) << scale;
            EXPECT_EQ (editor.getHeight(), juce::roundToInt (620 * scale)) << scale;
            const auto image = gui::snapshot (editor);
            EXPECT_EQ (image.getWidth(), editor.getWidth()) << scale;
            EXPECT_GT (
                image.getPixelAt (juce::roundToInt (300 * scale), juce::roundToInt (600 * scale)).getBrightness(), 0.5f)
                << "plate at the same panel point, scale " << scale;
            EXPECT_LT (
                image.getPixelAt (juce::roundToInt (640 * scale), juce::roundToInt (560 * scale)).getBrightness(), 0.2f)
                << "harmonics display at the same panel point, scale " << scale;
        }
        editor.setPanelScale (1.5f);
    }

    // The session keeps the size; a new window of another instance opens at the user's default.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    SatProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (restored.sessionState().editorSettings().scale.load(), 1.5f);
    {
        SatEditor reopened (restored);
        EXPECT_EQ (reopened.getWidth(), 1878);
    }
    SatProcessor fresh;
    {
        SatEditor newWindow (fresh);
        EXPECT_EQ (newWindow.getWidth(), 1878) << "the user's default";
    }

    // A session saved before the editor could be sized opens at 100 %.
    const auto old =
        fixtures::stateBlob ("<NORVASaturatorState><PARAM id=\"drive\" value=\"6.0\"/></NORVASaturatorState>");
    SatProcessor older;
    older.setStateInformation (old.getData(), (int) old.getSize());
    {
        SatEditor olderWindow (older);
        EXPECT_EQ (olderWindow.getWidth(), 1252);
    }
}

TEST (Editor, NeverLargerThanTheScreen)
{
    // What fits: the panel plus what surrounds it, inside the usable area.
    struct Case
    {
        juce::Rectangle<int> area;
        juce::BorderSize<int> around;
        float expected;
    };
    for (const auto& c : { Case { { 0, 0, 1600, 1000 }, SatEditor::unknownSurroundings(), 1584.0f / 1252.0f },
                           Case { { 0, 0, 3840, 2160 }, {}, 3840.0f / 1252.0f },
                           Case { { 0, 0, 1400, 720 }, { 60, 0, 0, 0 }, 660.0f / 620.0f },
                           Case { { 100, 50, 1024, 600 }, { 30, 4, 4, 4 }, 1016.0f / 1252.0f } })
        EXPECT_FLOAT_EQ (SatEditor::scaleThatFits (c.area, c.around), c.expected) << c.area.toString();

    // A window on the screen, asked for more than fits, gets the largest that fits; a session
    // asking for 200 % keeps asking while it is shown smaller.
    const PrivateSettingsFolder settings;
    SatProcessor p;
    SatEditor editor (p);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());
    ASSERT_NE (display, nullptr);
    const float fits = std::min (SatEditor::largestScale,
                                 SatEditor::scaleThatFits (display->userArea, SatEditor::unknownSurroundings()));
    EXPECT_NEAR (editor.largestScaleOnScreen(), fits, 0.02f)
        << "the frame the window manager reports, if any, is close to the room kept";
    editor.setPanelScale (SatEditor::largestScale);
    EXPECT_LE (editor.getWidth(), display->userArea.getWidth());
    EXPECT_LE (editor.getHeight(), display->userArea.getHeight());
    EXPECT_NEAR (editor.getPanelScale(), editor.largestScaleOnScreen(), 0.002f);
    editor.removeFromDesktop();
}

TEST (Editor, UndoAndRedoOneStepPerGestureAndPerPresetLoad)
{
    SatProcessor p;
    SatEditor editor (p);
    auto* drive = p.sessionState().parameterTree().getParameter ("drive");
    const auto raw = [&p] (const char* id)
    { return p.sessionState().parameterTree().getRawParameterValue (id)->load(); };
    const auto key = [&editor] (int code, juce::ModifierKeys mods)
    { return editor.keyPressed (juce::KeyPress (code, mods, 0)); };
    const auto undoKey = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto redoKey = juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    // A drag: one gesture, many values.
    drive->beginChangeGesture();
    for (float v : { 3.5f, 4.5f, 6.0f })
        drive->setValueNotifyingHost (drive->convertTo0to1 (v));
    drive->endChangeGesture();
    // A change without a gesture (host automation) is no step.
    p.sessionState().parameterTree().getParameter ("bias")->setValueNotifyingHost (0.2f);
    // A preset load: one step for all its parameters.
    p.sessionState().presetBank().load (11);
    ASSERT_FLOAT_EQ (raw ("drive"), 8.0f);

    EXPECT_TRUE (key ('z', undoKey));
    EXPECT_FLOAT_EQ (raw ("drive"), 6.0f) << "undoing the preset load brings back the drag's end";
    EXPECT_FLOAT_EQ (raw ("overdrive"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("bias"), 2.0f) << "and what the host had set";
    EXPECT_EQ (p.sessionState().presetBank().current(), -1) << "and no preset";

    EXPECT_TRUE (key ('Z', undoKey));
    EXPECT_FLOAT_EQ (raw ("drive"), 3.0f) << "the whole drag in one step";

    EXPECT_TRUE (key ('z', redoKey));
    EXPECT_FLOAT_EQ (raw ("drive"), 6.0f);
    EXPECT_TRUE (key ('y', undoKey));
    EXPECT_FLOAT_EQ (raw ("drive"), 8.0f) << "Ctrl+Y redoes too";
    EXPECT_EQ (p.sessionState().presetBank().current(), 11);
    EXPECT_FALSE (key ('z', juce::ModifierKeys())) << "a plain Z is not ours";
}

TEST (Editor, APresetPromptCoversThePanelAtAnySizeAndTakesTheKeys)
{
    SatProcessor p;
    SatEditor editor (p);
    editor.setPanelScale (1.5f);
    auto& bar = EditorInspector (editor).presetBar();
    bar.menuItemChosen (presets::PresetBar::saveItem);
    auto* prompt = bar.openPrompt();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getBounds(), juce::Rectangle<int> (0, 0, 1252, 620)) << "over the whole panel, scaled with it";

    const auto image = gui::snapshot (editor);
    if (const auto* dir = std::getenv ("NORVA_SNAPSHOT_DIR"))
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("editor-save-prompt.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    // The plate around the prompt is dimmed; the name field in the middle is the dark well.
    EXPECT_LT (image.getPixelAt (juce::roundToInt (300 * 1.5), juce::roundToInt (600 * 1.5)).getBrightness(), 0.45f);
    const auto field = prompt->nameField().getBounds().getCentre();
    EXPECT_LT (
        image.getPixelAt (juce::roundToInt (field.x * 1.5 + 60), juce::roundToInt (field.y * 1.5)).getBrightness(),
        0.2f);

    // A key the window receives while the focus is elsewhere (as when the window gets the
    // focus back from a popup menu) reaches the name field instead of being lost.
    editor.addToDesktop (0);
    editor.setVisible (true);
    prompt->nameField().setText ("My preset", false);
    ASSERT_NE (editor.getPeer(), nullptr);
    editor.getPeer()->handleKeyPress (juce::KeyPress ('N', {}, 'N'));
    EXPECT_EQ (prompt->nameField().getText(), "N") << "typed over the proposed name, as when the field has the focus";
    editor.removeFromDesktop();

    // Ctrl+Z in the prompt does not undo behind it; Escape closes it.
    fixtures::setParam (p, "drive", 7.0f);
    EXPECT_TRUE (prompt->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (p.sessionState().undoHistory().canUndo());
    prompt->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    gui::pump (30);
    EXPECT_EQ (bar.openPrompt(), nullptr);
}

TEST (Editor, AStillEditorRepaintsNothingAndWakesLessOften)
{
    SatProcessor p;
    SatEditor editor (p);
    int ticks = 0;
    while (editor.tick() && ticks < 100)
    {
        gui::snapshot (editor); // what a repaint would draw
        ++ticks;
    }
    EXPECT_LT (ticks, 60) << "with no audio everything settles within two seconds of ticks";
    EXPECT_FALSE (editor.tick()) << "and then nothing is repainted";

    p.meters().outputLevelDb = -6.0f;
    EXPECT_TRUE (editor.tick()) << "a reading moves the meter at once";
    EXPECT_LT (SatEditor::stillInterval, 200) << "a still editor still notices audio within a fifth of a second";

    // Tooltips, which poll the pointer, exist only while it is over the window.
    EXPECT_FALSE (editor.offersTooltips());
    editor.mouseEnter (gui::mouseAt (editor, 600, 300));
    EXPECT_TRUE (editor.offersTooltips());
    editor.mouseExit (gui::mouseAt (editor, 600, 300));
    EXPECT_FALSE (editor.offersTooltips()) << "this editor is not on screen, so the pointer has left it";
}
