/*
 * Gathers one plug-in instance's state into a single blob for the host and spreads such a blob
 * back over the same objects. Saving fills a Contents from the tree, bank, slots and editor
 * settings; restoring has the blob parsed and checked first, then hands each part to its owner.
 * Copying between A/B slots goes through the undo history, by a different route for the playing
 * slot than for the waiting one.
 */
#include "state/Session.h"
#include "state/SessionFormat.h"

namespace state
{

namespace
{
/** Writes one A/B slot that is not playing: done and undone without touching the parameters. */
class SlotWrite final : public juce::UndoableAction
{
public:
    // The old values are read here, so the action must be built before anything else writes to the
    // slot.
    SlotWrite (presets::AbSlots& s, int slotIndex, std::vector<presets::Value> newValues)
        : slots (s), slot (slotIndex), before (s.stored (slotIndex)), after (std::move (newValues))
    {
    }

    bool perform() override
    {
        slots.store (slot, after);
        return true;
    }

    bool undo() override
    {
        slots.store (slot, before);
        return true;
    }

private:
    presets::AbSlots& slots;
    int slot;
    std::vector<presets::Value> before, after;
};
} // namespace

// Members initialise in the header's declaration order: the tree must come first, as the reader,
// bank and slots are built on it, and the bank before the undo history.
Session::Session (juce::AudioProcessor& processor)
    : tree (processor, nullptr, "NORVASaturatorState", params::createLayout()), reader (tree),
      bank (tree, presets::factoryPresets()), slots (tree), undo (processor, bank)
{
}

void Session::copySlot (int from, int to)
{
    const auto name =
        juce::String ("Copy ") + params::slotNames[(size_t) from].name + " to " + params::slotNames[(size_t) to].name;
    if (to == slots.active())
    {
        undo.beginStep();
        slots.store (to, slots.stored (from));
        undo.endStep (name);
    }
    else
    {
        undo.perform (std::make_unique<SlotWrite> (slots, to, slots.stored (from)), name);
    }
}

juce::MemoryBlock Session::save()
{
    // copyState reads the tree under the framework's lock: a host may save on its own thread.
    Contents contents;
    contents.tree = tree.copyState();
    contents.presetIndex = bank.current();
    contents.editorScale = editor.scale.load();
    contents.harmonicsFollowInput = editor.harmonicsFollowInput.load();
    contents.userPreset = bank.currentUserName();
    // Slots are numbered 0 and 1, so with 1 active this stores slot 0.
    contents.otherSlot = slots.stored (1 - slots.active());
    return state::save (contents);
}

bool Session::restore (const void* data, int sizeInBytes)
{
    // The current state supplies values for parameters the blob lacks or holds badly.
    auto restored = state::restore (data, sizeInBytes, tree.copyState());
    if (! restored)
        return false;

    {
        const presets::AbSlots::RestoreScope restoring (slots);
        tree.replaceState (restored->tree);
        params::settleOnTreeValues (tree);
        slots.restored (restored->otherSlot);
    }
    bank.setCurrent (restored->presetIndex, restored->userPreset);

    if (juce::MessageManager::existsAndIsCurrentThread())
        undo.clear();

    // A session from before the editor could be sized opens it at 100 %.
    const float scale = restored->editorScale;
    // Out-of-range scales are replaced, not clamped: 2.5 gives 1.0, as does the 0 of a session
    // without one.
    editor.scale.store (scale >= 0.75f && scale <= 2.0f ? scale : 1.0f);
    editor.harmonicsFollowInput.store (restored->harmonicsFollowInput);
    return true;
}

} // namespace state
