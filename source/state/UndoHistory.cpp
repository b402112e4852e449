/*
 * Turns finished parameter gestures and bracketed groups of changes into undo transactions. Both
 * routes compare a snapshot from before with one from after, and a Step keeps the pair plus the
 * indices that differ. Undo and redo replay those indices through apply(), whose own gestures come
 * back to this listener and are dropped because applying is set. In the same way, loading keeps
 * gestures between beginStep() and endStep() from becoming steps of their own.
 */
#include "state/UndoHistory.h"

/** One step: the settings before and after; only what the step changed is set again in
    either direction, so edits made since (automation, other steps) stay. */
class UndoHistory::Step final : public juce::UndoableAction
{
public:
    Step (UndoHistory& h, Snapshot b, Snapshot a) : history (h), before (std::move (b)), after (std::move (a))
    {
        // With before {0.2, 0.5} and after {0.2, 0.7}, changed becomes {1}, so undo leaves
        // parameter 0 as it is.
        for (size_t i = 0; i < std::min (before.values.size(), after.values.size()); ++i)
            if (! juce::exactlyEqual (before.values[i], after.values[i]))
                changed.push_back (i);
    }

    bool perform() override
    {
        // The first perform is the edit itself, already made.
        if (! performed)
            return performed = true;
        // Reached only on redo, since manager.perform() already made the first call.
        history.apply (after, changed);
        return true;
    }

    bool undo() override
    {
        history.apply (before, changed);
        return true;
    }

private:
    UndoHistory& history;
    Snapshot before, after;
    std::vector<size_t> changed;
    bool performed = false;
};

namespace
{
bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
} // namespace

UndoHistory::UndoHistory (juce::AudioProcessor& p, presets::Bank& b) : processor (p), bank (b)
{
    const auto n = (size_t) processor.getParameters().size();
    gestureStart.assign (n, 0.0f);
    inGesture.assign (n, false);
    for (auto* param : processor.getParameters())
        param->addListener (this);

    bank.addListener (this);
}

UndoHistory::~UndoHistory()
{
    bank.removeListener (this);
    for (auto* param : processor.getParameters())
        param->removeListener (this);
}

UndoHistory::Snapshot UndoHistory::take() const
{
    Snapshot s;
    for (auto* param : processor.getParameters())
        s.values.push_back (param->getValue());
    s.preset = bank.selection();
    return s;
}

void UndoHistory::apply (const Snapshot& s, const std::vector<size_t>& indices)
{
    // The setters below call parameterGestureChanged() back; without this flag an undo would
    // record new steps.
    const juce::ScopedValueSetter<bool> guard (applying, true);
    const auto& all = processor.getParameters();
    for (auto i : indices)
    {
        if ((int) i >= all.size() || i >= s.values.size())
            continue;
        auto* param = all[(int) i];
        param->beginChangeGesture();
        param->setValueNotifyingHost (s.values[i]);
        param->endChangeGesture();
    }
    // Runs even when indices is empty, so a step that changed only the preset selection can still
    // be undone.
    bank.select (s.preset);
}

void UndoHistory::parameterGestureChanged (int index, bool starting)
{
    if (applying || loading || ! onMessageThread() || index < 0 || index >= (int) inGesture.size())
        return;

    auto* param = processor.getParameters()[index];
    const auto k = (size_t) index;
    if (starting)
    {
        gestureStart[k] = param->getValue();
        inGesture[k] = true;
        return;
    }
    // An end whose start was ignored, for example during a load, has no starting value to compare.
    if (! inGesture[k])
        return;
    inGesture[k] = false;
    if (juce::exactlyEqual (gestureStart[k], param->getValue()))
        return;

    // The parameter has already moved, so before is the current state with this one value put
    // back. If k went from 0.3 to 0.6, the two snapshots differ only at k.
    auto before = take(), after = before;
    before.values[k] = gestureStart[k];
    // Without a new transaction, the manager would add this step to the previous one and undo both
    // together.
    manager.beginNewTransaction (param->getName (64));
    manager.perform (new Step (*this, std::move (before), std::move (after)));
}

bool UndoHistory::undo() { return onMessageThread() && manager.undo(); }

bool UndoHistory::redo() { return onMessageThread() && manager.redo(); }

void UndoHistory::beginStep()
{
    if (onMessageThread() && ! applying)
    {
        beforeLoad = take();
        loading = true;
    }
}

void UndoHistory::endStep (const juce::String& name)
{
    // Also covers a beginStep() that was refused, which leaves beforeLoad without a fresh
    // snapshot.
    if (! loading)
        return;
    loading = false;
    manager.beginNewTransaction (name);
    manager.perform (new Step (*this, beforeLoad, take()));
}

void UndoHistory::perform (std::unique_ptr<juce::UndoableAction> step, const juce::String& name)
{
    // A refused step is destroyed unperformed with its unique_ptr; otherwise the manager takes
    // ownership below.
    if (! onMessageThread())
        return;
    manager.beginNewTransaction (name);
    manager.perform (step.release());
}

void UndoHistory::presetLoadStarting() { beginStep(); }

void UndoHistory::presetLoadFinished() { endStep ("Load preset"); }
