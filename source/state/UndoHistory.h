#pragma once

#include "presets/Bank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Undo and redo of what the user does in the editor: one step per knob or switch gesture,
    one per preset load. Changes that come without a gesture (host automation, a session
    restore) are not steps. Undoing or redoing sets the parameters as complete gestures, so the
    host records them like any other edit. Message thread only; gestures from other threads
    are ignored. */
class UndoHistory : private juce::AudioProcessorParameter::Listener, private presets::Bank::Listener
{
public:
    UndoHistory (juce::AudioProcessor& processor, presets::Bank& bank);
    ~UndoHistory() override;

    bool undo();
    bool redo();
    bool canUndo() const { return manager.canUndo(); }
    bool canRedo() const { return manager.canRedo(); }
    void clear() { manager.clearUndoHistory(); }

    /** Makes the changes between the two calls one step (a preset load, a copy between the
        A/B slots). Message thread. */
    void beginStep();
    void endStep (const juce::String& name);

    /** A step that changes something besides the parameters: performed now, undone later. */
    void perform (std::unique_ptr<juce::UndoableAction> step, const juce::String& name);

private:
    struct Snapshot
    {
        std::vector<float> values;
        presets::Bank::Selection preset;
    };

    class Step;

    Snapshot take() const;
    void apply (const Snapshot&, const std::vector<size_t>& indices);
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;
    void presetLoadStarting() override;
    void presetLoadFinished() override;

    juce::AudioProcessor& processor;
    presets::Bank& bank;
    juce::UndoManager manager;
    std::vector<float> gestureStart; // per parameter, the value when its gesture began
    std::vector<bool> inGesture;
    Snapshot beforeLoad;
    bool loading = false, applying = false;
};
