/*
 * Lets the user step through, pick, save, rename and delete presets, with the factory list and the
 * user's own treated as one sequence. The bank holds the selection and the settings, userLibrary
 * the stored presets, and userList the latest scan of them; the bar itself remembers just what it
 * last showed. Clicks lead to a step or a menu, and menu choices to a load or a prompt whose
 * action calls back into the bar. poll compares the bank with what was shown and picks up changes
 * made elsewhere. Menus, prompts and queued messages finish later, so those that could outlive the
 * bar hold a SafePointer.
 */
#include "editor/PresetBar.h"
#include "ui/UiKit.h"

namespace presets
{

namespace
{
void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}
} // namespace

PresetBar::PresetBar (Bank& presetBank, juce::Colour accentColour, juce::File userFolder)
    : bank (presetBank), accent (accentColour), userLibrary (std::move (userFolder))
{
    setTooltip ("Starting points for vocals, bass, guitar, drums and more, and your own presets. "
                "Click for the list and to save your own, or use the arrows.");
    // Scanned before the timer starts, so the bank's user selection has been resolved against the
    // library by the first tick. The interval is in milliseconds, about six ticks a second.
    refreshUserPresets();
    startTimer (166);
}

PresetBar::~PresetBar()
{
    // The call closes every active popup menu, not just this bar's, hence the test that ours is
    // open.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    stopTimer();
    prompt.reset();
}

// Positions and menu ids index userList, so this runs before a step or a menu works them out, and
// again after the library has changed. The bank is resolved against the same scan.
void PresetBar::refreshUserPresets()
{
    userList = userLibrary.scan();
    bank.resolveUser (userList);
}

void PresetBar::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PresetBar::loadAndShow (int index)
{
    bank.load (index);
    edited = false;
    repaint();
}

void PresetBar::loadUserAndShow (const Preset& preset)
{
    // shownUser is set along with the load so that poll does not take the bar's own choice for an
    // outside change and scan the folder again.
    bank.loadUser (preset);
    shownUser = preset.name;
    edited = false;
    repaint();
}

// Position in the joined list: factory presets first, then the user's, so with 10 factory presets
// the first user preset is at 10. Gives -1 when nothing is selected or the selected user preset is
// not in the last scan.
int PresetBar::positionInWholeList() const
{
    const auto selection = bank.selection();
    if (bank.isValid (selection.factoryIndex))
        return selection.factoryIndex;
    // Names match without regard to case, as in the menu's tick. An empty name means no user
    // preset and must match nothing.
    for (size_t k = 0; k < userList.size(); ++k)
        if (selection.userName.isNotEmpty() && userList[k].name.equalsIgnoreCase (selection.userName))
            return (int) (bank.presets().size() + k);
    return -1;
}

void PresetBar::step (int direction)
{
    refreshUserPresets();
    const int factory = (int) bank.presets().size();
    const int n = factory + (int) userList.size();
    if (n == 0)
        return;

    const int c = positionInWholeList();
    // Going back adds n - 1 rather than subtracting 1, because % of a negative number is negative
    // in C++. With n = 13, back from 0 is (0 + 12) % 13 = 12, and forward from 12 is 13 % 13 = 0.
    // With no current position, back starts at the last preset and forward at the first.
    const int next = c < 0 ? (direction < 0 ? n - 1 : 0) : (c + (direction < 0 ? n - 1 : 1)) % n;
    if (next < factory)
        loadAndShow (next);
    else
        loadUserAndShow (userList[(size_t) (next - factory)]);
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    // While a prompt exists, clicks on the bar do nothing, so the selection cannot be changed from
    // here under an open question.
    if (prompt != nullptr)
        return;

    const int x = e.x, w = getWidth();
    if (x <= 29)
        step (-1);
    else if (x > w - 30)
        step (+1);
    else
    {
        refreshUserPresets();
        // Set before the menu appears, so that the destructor and poll know there is one to
        // dismiss. The callback clears it whether or not an item was chosen.
        menuOpen = true;
        juce::Component::SafePointer<PresetBar> self (this);
        buildMenu().showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (w).withMaximumNumColumns (2),
            [self] (int result)
            {
                if (self == nullptr)
                    return;
                self->menuOpen = false;
                self->menuItemChosen (result);
            });
    }
}

// Ids are what ties this to menuItemChosen: factory preset i has id i + 1, as the framework
// reports 0 for a menu closed without a choice, and user preset k has firstUserItem + k. A new
// item needs an id outside both ranges.
juce::PopupMenu PresetBar::buildMenu() const
{
    juce::PopupMenu menu;
    juce::String category;
    const auto selection = bank.selection();
    const auto& list = bank.presets();

    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& preset = list[(size_t) i];
        // A header is added whenever the category differs from the preset before, so presets of
        // one category must be adjacent in the bank or its header appears twice.
        if (preset.category != category)
        {
            category = preset.category;
            menu.addSectionHeader (category.toUpperCase());
        }
        menu.addItem (i + 1, preset.name, true, i == selection.factoryIndex);
    }

    menu.addSectionHeader (juce::String (userCategory).toUpperCase());
    // A disabled line, so its id of -1 never comes back as a choice.
    if (userList.empty())
        menu.addItem (-1, "None saved yet", false, false);
    for (size_t k = 0; k < userList.size(); ++k)
        menu.addItem (firstUserItem + (int) k, userList[k].name, true,
                      selection.factoryIndex < 0 && userList[k].name.equalsIgnoreCase (selection.userName));

    // Rename and Delete are enabled for a selected user preset; renameCurrent and deleteCurrent
    // make the same test again.
    const bool userCurrent = selection.factoryIndex < 0 && selection.userName.isNotEmpty();
    menu.addSeparator();
    menu.addItem (saveItem, "Save preset...");
    menu.addItem (renameItem, "Rename...", userCurrent);
    menu.addItem (deleteItem, "Delete", userCurrent);
    menu.addItem (showFolderItem, "Show presets folder");
    return menu;
}

void PresetBar::menuItemChosen (int itemId)
{
    // Undoes the offsets of buildMenu: with 10 factory presets, id 3 loads index 2. A result of 0
    // fails this first test and loads no factory preset.
    if (itemId > 0 && itemId <= (int) bank.presets().size())
        loadAndShow (itemId - 1);
    else if (itemId >= firstUserItem && itemId < firstUserItem + (int) userList.size())
        loadUserAndShow (userList[(size_t) (itemId - firstUserItem)]);
    else if (itemId == saveItem)
        askForNewName();
    else if (itemId == renameItem)
        askForRename();
    else if (itemId == deleteItem)
        askToDelete();
    else if (itemId == showFolderItem)
    {
        // The folder may not exist before the first save, so it is created here; one that already
        // exists counts as success.
        const auto& folder = userLibrary.folder();
        if (! folder.createDirectory().wasOk())
            return;
#if JUCE_LINUX || JUCE_BSD
        // Straight to the desktop's opener with the path as one argument: the framework's
        // own way goes through a shell command line.
        auto opener = std::make_unique<juce::ChildProcess>();
        // The process object is kept until poll finds that the opener has ended; 0 asks for none
        // of its output to be captured.
        if (opener->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            folderOpeners.push_back (std::move (opener));
#else
        folder.startAsProcess();
#endif
    }
}

// Takes the settings once, so that the library and the bank's selection get the same preset. On
// failure the selection and the display stay as they were, and the result goes back to the prompt
// that asked.
juce::Result PresetBar::saveAs (const juce::String& name, bool replaceExisting)
{
    const auto preset = bank.currentSettings (name);
    auto result = userLibrary.save (preset, replaceExisting);
    // Other messages pass through unchanged. From "cannot write x: disk full" only "disk full",
    // after the last colon and space, is kept.
    if (result.failed() && result.getErrorMessage().startsWith ("cannot "))
    {
        // The system's reason, without the folder's long path, as a sentence for the prompt.
        result = juce::Result::fail ("Could not save \"" + name + "\": "
                                     + result.getErrorMessage().fromLastOccurrenceOf (": ", false, false) + ".");
    }
    if (result.wasOk())
    {
        // The saved preset becomes the current one, as its settings already are.
        bank.selectSaved (preset);
        shownUser = name;
        // Follows selectSaved, so the bank resolves its new selection against a list scanned after
        // the save.
        refreshUserPresets();
        edited = false;
        repaint();
    }
    return result;
}

juce::Result PresetBar::renameCurrent (const juce::String& newName)
{
    auto selection = bank.selection();
    if (selection.factoryIndex >= 0 || selection.userName.isEmpty())
        return juce::Result::fail ("Only your own presets can be renamed.");

    // The library goes first: if it refuses the name, the selection still points to the preset
    // under its old one.
    const auto result = userLibrary.rename (selection.userName, newName);
    if (result.wasOk())
    {
        selection.userName = newName;
        // The selection may carry the preset itself, whose name must change along with userName or
        // the two would disagree.
        if (selection.userPreset)
            selection.userPreset->name = newName;
        bank.select (selection);
        refreshUserPresets();
        repaint();
    }
    return result;
}

juce::Result PresetBar::deleteCurrent()
{
    const auto selection = bank.selection();
    if (selection.factoryIndex >= 0 || selection.userName.isEmpty())
        return juce::Result::fail ("Only your own presets can be deleted.");

    const auto result = userLibrary.remove (selection.userName);
    if (result.wasOk())
    {
        // The settings stay as they are; they are just no longer a preset.
        bank.select ({});
        refreshUserPresets();
        repaint();
    }
    return result;
}

void PresetBar::showPrompt (PresetPrompt::Request request)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    prompt = PresetPrompt::show (*parent, std::move (request));
    juce::Component::SafePointer<PresetBar> self (this);
    // Say the save prompt has serial 3 and its action has queued askToReplace, which opens serial
    // 4. The deletion queued when the first prompt closed then finds 4 instead of 3 and leaves the
    // new prompt alone.
    const auto serial = ++promptSerial; // a later prompt may sit at the same address
    prompt->onClose = [self, serial]
    {
        // Deleted after the click that closed it has finished.
        juce::MessageManager::callAsync (
            [self, serial]
            {
                if (self != nullptr && self->promptSerial == serial)
                    self->prompt.reset();
            });
    };
}

// The action checks the name, then looks for an existing preset, and saves at once only when there
// is none. It may capture this directly, since the bar owns the prompt and drops it in its
// destructor; the queued message has no such tie and needs the SafePointer.
void PresetBar::askForNewName()
{
    const auto current = bank.currentUserName();
    showPrompt ({ "SAVE PRESET", "Save", true, current.isNotEmpty() ? current : juce::String ("My preset"),
                  [this] (const juce::String& name)
                  {
                      if (const auto nameOk = checkName (name); ! nameOk.wasOk())
                          return nameOk;
                      if (userLibrary.exists (name))
                      {
                          // Asked once more, after this prompt has gone.
                          juce::Component::SafePointer<PresetBar> self (this);
                          juce::MessageManager::callAsync (
                              [self, name]
                              {
                                  if (self != nullptr)
                                      self->askToReplace (name);
                              });
                          // Success here means that the name was accepted, not that anything was
                          // saved: the saving waits for the answer to the second prompt.
                          return juce::Result::ok();
                      }
                      return saveAs (name, false);
                  } });
}

void PresetBar::askToReplace (const juce::String& name)
{
    // The save prompt's own deferred deletion may still be queued, so it is removed here before
    // the next one is built.
    prompt.reset();
    // The action ignores the text it is handed and uses the captured name, as this prompt is given
    // an empty one.
    showPrompt ({ "REPLACE \"" + name.toUpperCase() + "\"?", "Replace", false, {}, [this, name] (const juce::String&) {
                     return saveAs (name, true);
                 } });
}

void PresetBar::askForRename()
{
    const auto current = bank.currentUserName();
    if (current.isEmpty())
        return;
    showPrompt ({ "RENAME PRESET", "Rename", true, current,
                  [this] (const juce::String& name) { return renameCurrent (name); } });
}

void PresetBar::askToDelete()
{
    const auto current = bank.currentUserName();
    if (current.isEmpty())
        return;
    showPrompt ({ "DELETE \"" + current.toUpperCase() + "\"?", "Delete", false, {}, [this] (const juce::String&) {
                     return deleteCurrent();
                 } });
}

// Compares the bank with shownUser, shownIndex and edited, and repaints on a difference, so an
// idle bar costs no drawing.
void PresetBar::poll()
{
    // isRunning waits for an opener that has ended.
    folderOpeners.erase (std::remove_if (folderOpeners.begin(), folderOpeners.end(),
                                         [] (const auto& opener) { return ! opener->isRunning(); }),
                         folderOpeners.end());

    // A menu is a window of its own and would stay up after the bar has been hidden.
    if (menuOpen && ! isShowing())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuOpen = false;
    }

    // A user preset chosen elsewhere (a restored session, undo) is looked up once.
    const auto user = bank.currentUserName();
    if (user != shownUser)
    {
        if (user.isNotEmpty())
            refreshUserPresets();
        // Stored even if the scan did not find the preset; otherwise a missing one would cause a
        // folder scan at every tick.
        shownUser = user;
        repaint();
    }

    const bool nowEdited = bank.isEdited();
    const int current = bank.current();
    if (nowEdited != edited || current != shownIndex)
    {
        edited = nowEdited;
        shownIndex = current;
        repaint();
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    // One unit less than the component, with a half-unit inset on each side. The floors at 0 here
    // and below keep a very small bar from giving negative sizes.
    const float W = std::max ((float) getWidth() - 1.0f, 0.0f), H = std::max ((float) getHeight() - 1.0f, 0.0f);
    const juce::Rectangle<float> b (0.5f, 0.5f, W, H);

    g.setColour (juce::Colour (0xff0b0a09));
    g.fillRoundedRectangle (2.5f, 2.5f, std::max (W - 4.0f, 0.0f), std::max (H - 4.0f, 0.0f), 6.0f);

    art::nine (g, art::image ("recess2_png"), b, 28); // a 28-pixel border, 14 units on screen

    if (hover)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (3.0f, 3.0f, std::max (W - 5.0f, 0.0f), std::max (H - 5.0f, 0.0f), 6.0f, 1.0f);
    }

    auto r = b.reduced (4.0f, 0.0f);
    // 26 units for each arrow, after a 4-unit margin. The left one ends at 30.5, close to the 29
    // that mouseDown tests, so the two should be changed together.
    const auto leftArea = r.removeFromLeft (std::min (26.0f, r.getWidth()));
    const auto rightArea = r.removeFromRight (std::min (26.0f, r.getWidth()));
    const float cy = 0.5f + H / 2.0f;

    g.setColour (ui::colours::dim);
    const float lx = leftArea.getCentreX(), rx = rightArea.getCentreX();
    fillTriangle (g, { lx + 2.7f, cy - 4.5f }, { lx + 2.7f, cy + 4.5f }, { lx - 3.6f, cy });
    fillTriangle (g, { rx - 2.7f, cy - 4.5f }, { rx - 2.7f, cy + 4.5f }, { rx + 3.6f, cy });

    // An index past the list (a foreign session) shows as no preset.
    const int c = bank.isValid (bank.current()) ? bank.current() : -1;
    juce::String name ("PRESETS"), category, suffix;
    // A valid factory index wins over a user name; the name is asked for only without one.
    const auto user = c < 0 ? bank.currentUserName() : juce::String();
    if (c >= 0 || user.isNotEmpty())
    {
        name = c >= 0 ? bank.presets()[(size_t) c].name.toUpperCase() : user.toUpperCase();
        category =
            c >= 0 ? bank.presets()[(size_t) c].category.toUpperCase() : juce::String (userCategory).toUpperCase();
        // Set only when a preset is shown, so the bare PRESETS title never reads as edited.
        suffix = edited ? "  -  EDITED" : "";
    }

    auto text = r;
    if (category.isNotEmpty())
    {
        // The category line takes the top 42 percent: at a height of 40 that is 16.8, leaving 23.2
        // for the name. Without a category the name is centred in the full height.
        const float k = 0.42f * text.getHeight();
        text.removeFromTop (k);
        g.setColour (accent.withAlpha ((juce::uint8) 0xd9));
        g.setFont (ui::engraved (9.0f, true, 0.12f));
        g.drawText (category + suffix,
                    juce::Rectangle<float> (text.getX(), 3.5f, text.getWidth(), std::max (k - 3.0f, 0.0f)),
                    juce::Justification::centred, true);
    }

    g.setColour (c >= 0 || user.isNotEmpty() ? ui::colours::text : ui::colours::dim);
    g.setFont (ui::engraved (13.0f, true, 0.08f));
    // One line: a long name is squeezed to no less than 80 percent of its width before it is cut
    // short.
    g.drawFittedText (name, text.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

} // namespace presets
