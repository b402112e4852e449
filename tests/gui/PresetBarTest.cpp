/*
 * Drives the preset bar by clicks, menu item IDs and prompt answers, then reads the outcome from
 * the preset bank, the parameters and the files on disk. Menus are inspected through buildMenu()
 * and chosen from through menuItemChosen(), so no real menu has to be picked from. The edited mark
 * is refreshed by poll(), which the tests call themselves after changing a parameter. Prompts
 * close through the message loop, so it is pumped before their state is read. The first fixture
 * covers the factory presets, the second the user's own, which live in a folder emptied around
 * each test.
 */
#include "GuiFixtures.h"
#include "PluginProcessor.h"
#include "editor/PresetBar.h"
#include "common/AtomicFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
// The processor is declared before the bar because the bar works on the processor's preset bank
// and has to be destroyed first. At 400 units wide, x from 0 to 29 steps back, 30 to 370 opens the
// menu and 371 onwards steps forward.
struct BarFixture : ::testing::Test
{
    SatProcessor processor;
    presets::PresetBar bar { processor.sessionState().presetBank(), juce::Colour (0xffff6a3d) };

    void SetUp() override { bar.setBounds (0, 0, 400, 38); }
    // A test may end with its menu open. It is closed here while the bar still exists.
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }
    void click (int x) { bar.mouseDown (gui::mouseAt (bar, x, 19)); }
    // Gives the factory index, or -1 when no factory preset is current.
    int current() const { return processor.sessionState().presetBank().current(); }
};
} // namespace

TEST_F (BarFixture, ArrowZonesStepWithWrapAround)
{
    click (371);
    EXPECT_EQ (current(), 0) << "from no preset, forward loads the first";
    // The 22 factory presets have indexes 0 to 21, so one step back from 0 lands on 21.
    click (0);
    EXPECT_EQ (current(), 21) << "back from the first wraps to the last";
    click (399);
    EXPECT_EQ (current(), 0) << "forward from the last wraps to the first";
    click (29);
    EXPECT_EQ (current(), 21);

    // The fixture's bank already has a current preset by now, so stepping back from none needs a
    // fresh processor.
    SatProcessor other;
    presets::PresetBar otherBar { other.sessionState().presetBank(), juce::Colours::red };
    otherBar.setBounds (0, 0, 400, 38);
    otherBar.mouseDown (gui::mouseAt (otherBar, 10, 19));
    EXPECT_EQ (other.sessionState().presetBank().current(), 21) << "from no preset, back loads the last";
}

TEST_F (BarFixture, MiddleZoneOpensTheMenu)
{
    click (30);
    EXPECT_TRUE (bar.isMenuOpen()) << "x = 30 opens the menu";
    EXPECT_EQ (current(), -1);
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu reports its dismissal asynchronously, and the bar counts it as open until that has
    // arrived.
    gui::pump (50);
    EXPECT_FALSE (bar.isMenuOpen()) << "a dismissed menu loads nothing";
    EXPECT_EQ (current(), -1);

    // 370 is the last x of the middle zone; 371 already steps forward.
    click (370);
    EXPECT_TRUE (bar.isMenuOpen()) << "x = 370 of 400 opens the menu";
}

TEST_F (BarFixture, MenuHasNineHeadersTicksAndItemIds)
{
    // Program 8 must appear as item 9. IDs are the index plus one, because a popup menu returns 0
    // when it is dismissed.
    processor.setCurrentProgram (8);
    juce::StringArray headers;
    int items = 0, ticked = -1;
    const auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        else if (item.itemID > 0 && item.itemID <= 22)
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
    EXPECT_EQ (
        headers,
        juce::StringArray ({ "START", "VOCALS", "BGV", "BASS", "GUITAR", "DRUMS", "KEYS", "MIX BUS", "FX", "USER" }));
    EXPECT_EQ (items, 22);
    EXPECT_EQ (ticked, 9) << "the current preset is ticked";
}

TEST_F (BarFixture, EditedMarkFollowsTheSettings)
{
    // Loading a program sets both the parameters and the reference that the mark compares them
    // with.
    processor.setCurrentProgram (1); // Warm Lead: drive 3.5
    bar.poll();
    EXPECT_FALSE (bar.showsEdited());

    auto* drive = processor.sessionState().parameterTree().getParameter ("drive");
    drive->setValueNotifyingHost (drive->convertTo0to1 (5.0f));
    bar.poll();
    EXPECT_TRUE (bar.showsEdited()) << "a knob moved away from the preset";

    // The offset is added after the conversion, so it is in normalised units: 0.00005 is half the
    // tolerance.
    drive->setValueNotifyingHost (drive->convertTo0to1 (3.5f) + 0.00005f);
    bar.poll();
    EXPECT_FALSE (bar.showsEdited()) << "back within 0.0001";

    // Both switches are turned fully on, yet they have to be left out of the comparison with the
    // preset.
    for (auto* id : { "compare", "gain_match" })
        processor.sessionState().parameterTree().getParameter (id)->setValueNotifyingHost (1.0f);
    bar.poll();
    EXPECT_FALSE (bar.showsEdited()) << "compare and gain match never mark a preset as edited";

    drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    bar.poll();
    // Asserted so that the mark is known to be on; otherwise the check after the click would prove
    // nothing.
    ASSERT_TRUE (bar.showsEdited());
    // No poll follows this click, so the load itself has to clear the mark.
    click (399);
    EXPECT_FALSE (bar.showsEdited()) << "a load clears the mark at once";
}

TEST_F (BarFixture, RestoredSessionShowsItsPresetAndWhetherItWasEdited)
{
    processor.setCurrentProgram (8);
    auto* drive = processor.sessionState().parameterTree().getParameter ("drive");
    // Moves drive from the preset's 6.5 to 9 before saving, so the state holds a preset index
    // together with a setting that disagrees with it.
    drive->setValueNotifyingHost (drive->convertTo0to1 (9.0f));
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A new processor has nothing but the saved state to take the index and the drive from.
    SatProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    presets::PresetBar restoredBar { restored.sessionState().presetBank(), juce::Colours::red };
    restoredBar.poll();
    EXPECT_EQ (restored.sessionState().presetBank().current(), 8);
    EXPECT_TRUE (restoredBar.showsEdited()) << "the restored drive differs from the preset's";

    // Back at the preset's own drive, the mark goes, as after a load.
    auto* restoredDrive = restored.sessionState().parameterTree().getParameter ("drive");
    restoredDrive->setValueNotifyingHost (restoredDrive->convertTo0to1 (6.5f));
    restoredBar.poll();
    EXPECT_FALSE (restoredBar.showsEdited());

    // A stored index past the list shows as no preset, and the arrows treat it so.
    restored.sessionState().presetBank().setCurrent (40);
    // The forward zone follows the right edge: at 250 units it begins after 220, so x = 240 is
    // inside it. From an index past the list, forward goes to 0, as it does from no preset.
    restoredBar.setBounds (0, 0, 250, 38);
    EXPECT_TRUE (gui::snapshot (restoredBar).isValid());
    restoredBar.mouseDown (gui::mouseAt (restoredBar, 240, 19));
    EXPECT_EQ (restored.sessionState().presetBank().current(), 0);
}

namespace
{
/** A bar on a panel of its own (prompts appear over the bar's parent), with the user's preset
    folder emptied before and after. */
struct UserPresetBar : ::testing::Test
{
    UserPresetBar()
    {
        // Files left by an earlier run would occupy the names that these tests save under.
        folder.deleteRecursively();
        panel.setBounds (0, 0, 1252, 620);
        // The prompt is laid over the bar's parent, so the bar needs one before a prompt can open.
        panel.addAndMakeVisible (bar);
        bar.setBounds (500, 20, 400, 38);
    }
    // The body runs before the members are destroyed, so menus close while the bar is still alive.
    ~UserPresetBar() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        folder.deleteRecursively();
    }

    /** Types a name into the open prompt and confirms it. */
    void answer (const juce::String& name)
    {
        // A fatal assertion leaves only this helper; the calling test goes on to its own checks.
        ASSERT_NE (bar.openPrompt(), nullptr);
        bar.openPrompt()->nameField().setText (name, false);
        bar.openPrompt()->confirm();
        // Lets an accepted prompt close, so that callers can test openPrompt() for null.
        gui::pump (30);
    }

    juce::File folder = presets::defaultUserFolder();
    SatProcessor processor;
    // Declared before the bar, so the bar is destroyed first and leaves a panel that still exists.
    juce::Component panel;
    presets::PresetBar bar { processor.sessionState().presetBank(), juce::Colour (0xffff6a3d) };
    void click (int x) { bar.mouseDown (gui::mouseAt (bar, x, 19)); }
};
} // namespace

TEST_F (UserPresetBar, SavingThroughThePromptRefusesIllegalNamesAndAsksBeforeReplacing)
{
    // Listeners hear of several kinds of change through one callback, so only those flagged as a
    // program change are counted.
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            count += d.programChanged ? 1 : 0;
        }
        int count = 0;
    } programChanges;
    // Loaded before the listener is added, so this change of program is not counted. It also makes
    // a factory preset current, which saving must then give up.
    processor.sessionState().presetBank().load (4);
    processor.addListener (&programChanges);
    fixtures::setParam (processor, "drive", 6.25f);
    bar.menuItemChosen (presets::PresetBar::saveItem);
    ASSERT_NE (bar.openPrompt(), nullptr);
    EXPECT_TRUE (bar.openPrompt()->isVisible());
    EXPECT_EQ (bar.openPrompt()->getBounds(), panel.getLocalBounds()) << "drawn over the whole panel";

    answer ("AC/DC");
    ASSERT_NE (bar.openPrompt(), nullptr) << "an illegal name keeps the prompt open";
    EXPECT_TRUE (bar.openPrompt()->shownError().contains ("/")) << bar.openPrompt()->shownError();
    EXPECT_FALSE (folder.exists()) << "nothing written";

    // Goes into the same prompt, which the refused name left open.
    answer ("Dirty Keys");
    EXPECT_EQ (bar.openPrompt(), nullptr) << "closed after saving";
    EXPECT_TRUE (folder.getChildFile ("Dirty Keys.norvapreset").existsAsFile());
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "Dirty Keys")
        << "the saved preset is the current one";
    // A user preset has no factory index, so current() falls from 4 to -1, the one change the host
    // hears of.
    EXPECT_EQ (processor.sessionState().presetBank().current(), -1);
    EXPECT_EQ (programChanges.count, 1) << "the host hears that the factory program is no longer current";
    bar.poll();
    EXPECT_FALSE (bar.showsEdited());

    // Saving under a taken name asks first; cancelling keeps the old file.
    fixtures::setParam (processor, "drive", 1.5f);
    bar.menuItemChosen (presets::PresetBar::saveItem);
    // The different case is deliberate: names that differ only in case count as the same preset.
    answer ("dirty keys");
    ASSERT_NE (bar.openPrompt(), nullptr) << "asks whether to replace";
    bar.openPrompt()->cancel();
    gui::pump (30);
    // A new library reads the folder again, so this is the value on disk and not one held by the
    // bar. The drive setting is expected first in the list.
    EXPECT_FLOAT_EQ (presets::UserLibrary().find ("Dirty Keys")->values[0].value, 6.25f);

    bar.menuItemChosen (presets::PresetBar::saveItem);
    answer ("Dirty Keys");
    ASSERT_NE (bar.openPrompt(), nullptr);
    // The first confirm, inside answer(), gave the name. This one agrees to the replacement.
    bar.openPrompt()->confirm();
    gui::pump (30);
    EXPECT_EQ (bar.openPrompt(), nullptr);
    EXPECT_FLOAT_EQ (presets::UserLibrary().find ("Dirty Keys")->values[0].value, 1.5f) << "replaced";
    // The listener is local to this test while the processor belongs to the fixture and outlives
    // it.
    processor.removeListener (&programChanges);
}

TEST_F (UserPresetBar, AReplaceThatCannotBeWrittenSaysWhyAndKeepsTheOldPreset)
{
    fixtures::setParam (processor, "drive", 6.25f);
    bar.menuItemChosen (presets::PresetBar::saveItem);
    answer ("Dirty Keys");
    ASSERT_EQ (bar.openPrompt(), nullptr);

    fixtures::setParam (processor, "drive", 1.5f);
    bar.menuItemChosen (presets::PresetBar::saveItem);
    answer ("Dirty Keys");
    ASSERT_NE (bar.openPrompt(), nullptr) << "asks whether to replace";
    // Makes every write fail as on a full disk, with errno set because the message shown to the
    // user is made from it.
    common::testing::setWriteFunction (
        [] (int, const void*, size_t) -> ssize_t
        {
            errno = ENOSPC;
            return -1;
        });
    bar.openPrompt()->confirm();
    // Put back right after confirm(), before any assertion can leave the test and hand the failing
    // write to later ones. This relies on confirm() writing before it returns.
    common::testing::setWriteFunction (nullptr);
    gui::pump (30);
    ASSERT_NE (bar.openPrompt(), nullptr) << "the prompt stays open with the reason";
    EXPECT_TRUE (bar.openPrompt()->shownError().contains ("No space left on device")) << bar.openPrompt()->shownError();
    bar.openPrompt()->cancel();
    gui::pump (30);
    // Asserted first because the next line dereferences the result.
    ASSERT_TRUE (presets::UserLibrary().find ("Dirty Keys").has_value()) << "the old preset is still there";
    EXPECT_FLOAT_EQ (presets::UserLibrary().find ("Dirty Keys")->values[0].value, 6.25f) << "and unchanged";
}

TEST_F (UserPresetBar, NamesInAnyScriptAreDrawnWithTheSystemsFonts)
{
    // The bar's typeface falls back to any installed font that has the characters. Drawn as
    // boxes, two names of the same length in other characters look the same; drawn as glyphs,
    // they differ.
    juce::ChildProcess fontList;
    // The start fails where fc-list is not installed, and the output is empty where no font covers
    // the language. Either way there are no glyphs to compare.
    if (! fontList.start ("fc-list :lang=ja family") || fontList.readAllProcessOutput().trim().isEmpty())
        GTEST_SKIP() << "no font for Japanese on this system (scripts/bootstrap --test-tools installs one)";

    // Saves under the name, which makes it the current one, and cuts out the middle of the bar
    // where it is drawn. The arrows stay outside the cut.
    const auto nameArea = [this] (const char* utf8)
    {
        const auto name = juce::String::fromUTF8 (utf8);
        EXPECT_TRUE (bar.saveAs (name, false).wasOk()) << name;
        bar.poll();
        return gui::snapshot (bar).getClippedImage ({ 40, 10, 320, 26 });
    };
    const auto first = nameArea ("\u65e5\u672c\u8a9e\u306e\u30d9\u30fc\u30b9");
    // The same seven characters in another order, so boxes would give identical pictures and only
    // real glyphs can differ.
    const auto second = nameArea ("\u30d9\u30fc\u30b9\u306e\u65e5\u672c\u8a9e");
    bool differ = false;
    for (int y = 0; y < first.getHeight() && ! differ; ++y)
        for (int x = 0; x < first.getWidth() && ! differ; ++x)
            differ = first.getPixelAt (x, y) != second.getPixelAt (x, y);
    EXPECT_TRUE (differ) << "the names are drawn as boxes";
}

TEST_F (UserPresetBar, UserPresetsJoinTheMenuAndTheArrowsAndCanBeRenamedAndDeleted)
{
    // Saved in reverse alphabetical order, so the menu's order must come from sorting. The
    // different drive values tell later which preset was loaded.
    for (auto [name, drive] : { std::pair { "Zeta", 2.0f }, { "Alpha", 9.0f } })
    {
        fixtures::setParam (processor, "drive", drive);
        ASSERT_TRUE (bar.saveAs (name, false).wasOk());
    }
    // A broken file in the folder changes nothing.
    ASSERT_TRUE (folder.getChildFile ("Broken.norvapreset").replaceWithText ("<NORVA_PRESET"));

    // The last factory preset is made current, so the next step forward leaves the factory list.
    processor.sessionState().presetBank().load (21);
    bar.refreshUserPresets();
    juce::StringArray headers, userItems;
    juce::StringArray commands;
    const auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // ID ranges tell the kinds apart: user presets run from firstUserItem up to saveItem, and
        // the commands start at saveItem.
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        else if (item.itemID >= presets::PresetBar::firstUserItem && item.itemID < presets::PresetBar::saveItem)
            userItems.add (item.text);
        else if (item.itemID >= presets::PresetBar::saveItem)
            commands.add (item.text + (item.isEnabled ? "" : " (off)"));
    }
    EXPECT_EQ (headers[headers.size() - 1], "USER") << "after the factory categories";
    EXPECT_EQ (userItems, juce::StringArray ({ "Alpha", "Zeta" }));
    EXPECT_EQ (commands,
               juce::StringArray ({ "Save preset...", "Rename... (off)", "Delete (off)", "Show presets folder" }))
        << "a factory preset cannot be renamed or deleted";

    // The arrows walk on from the last factory preset into the user's and wrap around.
    click (399);
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "Alpha");
    EXPECT_FLOAT_EQ (processor.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 9.0f);
    click (399);
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "Zeta");
    click (399);
    EXPECT_EQ (processor.sessionState().presetBank().current(), 0)
        << "past the last user preset: the first factory one";
    // Back from the first factory preset wraps to the last of the whole list, which is now a user
    // preset.
    click (0);
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "Zeta");

    bar.menuItemChosen (presets::PresetBar::renameItem);
    // Alpha belongs to the other preset, so the rename is refused and the same prompt takes the
    // next answer.
    answer ("Alpha");
    ASSERT_NE (bar.openPrompt(), nullptr) << "the name is taken";
    answer ("Omega");
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "Omega");
    // A rename must move the file; a copy would leave both names in the menu.
    EXPECT_FALSE (folder.getChildFile ("Zeta.norvapreset").exists());
    EXPECT_TRUE (folder.getChildFile ("Omega.norvapreset").existsAsFile());

    bar.menuItemChosen (presets::PresetBar::deleteItem);
    ASSERT_NE (bar.openPrompt(), nullptr) << "asks before deleting";
    bar.openPrompt()->confirm();
    gui::pump (30);
    EXPECT_FALSE (folder.getChildFile ("Omega.norvapreset").exists());
    EXPECT_EQ (processor.sessionState().presetBank().currentUserName(), "");
    // 2 is the drive that came with Zeta, and neither the rename nor the deletion may change it.
    EXPECT_FLOAT_EQ (processor.sessionState().parameterTree().getRawParameterValue ("drive")->load(), 2.0f)
        << "the settings stay";
    EXPECT_TRUE (gui::snapshot (bar).isValid());
}

namespace
{
/** Children of this process that have ended and were never waited for. */
int zombieChildren()
{
    int count = 0;
    const auto self = juce::String ((int) ::getpid());
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // From "42 (my app) Z 7 ..." this leaves "Z 7 ...", so field 0 is the state and field 1
        // the parent's ID.
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        // The size check covers folders in /proc that are not processes, and processes that end
        // between listing and reading; both give an empty text.
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            ++count;
    }
    return count;
}
} // namespace

TEST_F (UserPresetBar, ShowPresetsFolderHandsThePathToTheOpenerAndLeavesNoProcessBehind)
{
    // A stand-in for the desktop's opener, first on the PATH, writes down its arguments.
    const juce::TemporaryFile bin;
    ASSERT_TRUE (bin.getFile().createDirectory().wasOk());
    const auto record = bin.getFile().getChildFile ("arguments");
    // The name has to match the command that the bar runs, so the search of the PATH finds this
    // script first.
    const auto opener = bin.getFile().getChildFile ("xdg-open");
    // Each argument goes on its own line, so a path split at its spaces would show up as several.
    // The line ending is given explicitly because a carriage return after /bin/sh would stop the
    // script from starting.
    ASSERT_TRUE (opener.replaceWithText (
        "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFile().getFullPathName() + ":" + path).toRawUTF8(), 1);
    // Taken before the launch, so children left by other tests do not affect the result.
    const int zombiesBefore = zombieChildren();
    // The PATH is changed only around this call; the opener is looked up while it runs.
    bar.menuItemChosen (presets::PresetBar::showFolderItem);
    ::setenv ("PATH", path.toRawUTF8(), 1);

    // Waits at most 100 * 50 ms = 5 seconds. The shell creates the file before writing to it, so
    // its existence alone is not enough.
    for (int i = 0; i < 100 && ! (record.existsAsFile() && record.loadFileAsString().isNotEmpty()); ++i)
        juce::Thread::sleep (50);
    EXPECT_TRUE (folder.isDirectory()) << "made when missing";
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName() + "\n")
        << "the path as one argument, spaces and all";

    // Once it has ended, the bar's next tick waits for it.
    for (int i = 0; i < 100 && zombieChildren() == zombiesBefore; ++i)
        juce::Thread::sleep (50);
    // The loops above only sleep and never pump, so no tick of the bar can collect the ended
    // opener before it is counted.
    ASSERT_EQ (zombieChildren(), zombiesBefore + 1) << "the opener has ended";
    // Collecting an ended opener is part of the regular poll, so no click waits for it.
    bar.poll();
    EXPECT_EQ (zombieChildren(), zombiesBefore) << "an ended opener nobody waited for";
}
