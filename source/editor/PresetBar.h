#pragma once

#include "editor/PresetPrompt.h"
#include "presets/Bank.h"
#include "presets/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace presets
{

/** The editor's preset strip: the current preset's category and name, arrows that step
    through the factory presets and then the user's own with wrap-around, and on a click
    between them a menu of every preset grouped by category ("User" last) with Save, Rename,
    Delete and the presets folder. Prompts for names and confirmations appear over the panel.
    On every tick (its own timer's, every 166 ms, or its owner's) it notices presets loaded
    elsewhere and whether the settings differ from what the last load produced
    ("  -  EDITED"). The user's folder is read when the menu opens, an arrow is clicked or the
    current user preset changes, never on the timer. Message thread only; the bank must
    outlive the bar. */
class PresetBar : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    PresetBar (Bank& bank, juce::Colour accent, juce::File userFolder = defaultUserFolder());
    ~PresetBar() override;

    /** Menu item IDs: factory preset i is i + 1, user preset k is firstUserItem + k. */
    enum MenuItem
    {
        firstUserItem = 1000,
        saveItem = 3001,
        renameItem,
        deleteItem,
        showFolderItem
    };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The menu of every preset under its category's header, then the user's presets and
        the preset file commands (the user list as last read). */
    juce::PopupMenu buildMenu() const;

    /** Does what choosing a menu item does (prompts open over the panel). */
    void menuItemChosen (int itemId);

    /** Steps to the previous or next preset of the whole list, factory then user. */
    void step (int direction);

    /** Re-reads the user's folder. */
    void refreshUserPresets();

    /** What the prompts' buttons do (public for tests): save the settings as a user preset
        (and make it current), rename or delete the current user preset. */
    juce::Result saveAs (const juce::String& name, bool replaceExisting);
    juce::Result renameCurrent (const juce::String& newName);
    juce::Result deleteCurrent();

    /** The prompt showing now, or null. */
    PresetPrompt* openPrompt() const noexcept { return prompt.get(); }

    bool isMenuOpen() const noexcept { return menuOpen; }

    /** Whether the bar marks the preset as edited: the settings differed from what the last
        load produced at the last tick. */
    bool showsEdited() const noexcept { return edited; }

    /** One tick of the bar's timer (public so the editor's snapshot and tests can step it). */
    void poll();

    /** Stops the bar's own timer: the owner calls poll() from a timer it runs anyway (one
        wake-up fewer for an idle window). */
    void pollFromOwner() { stopTimer(); }

private:
    void timerCallback() override { poll(); }
    void loadAndShow (int index);
    void loadUserAndShow (const Preset&);
    void showPrompt (PresetPrompt::Request);
    void askForNewName();
    void askToReplace (const juce::String& name);
    void askForRename();
    void askToDelete();
    int positionInWholeList() const;

    Bank& bank;
    juce::Colour accent;
    UserLibrary userLibrary;
    std::vector<Preset> userList;
    std::unique_ptr<PresetPrompt> prompt;
    // Started folder openers, kept until they have ended so that each is waited for: a child
    // nobody waits for stays in the host's process table as a zombie until the host quits.
    std::vector<std::unique_ptr<juce::ChildProcess>> folderOpeners;
    int promptSerial = 0;
    bool hover = false;
    bool edited = false;
    bool menuOpen = false;
    int shownIndex = -2; // nothing shown yet: the first tick repaints
    juce::String shownUser;
};

} // namespace presets
