#pragma once

#include "params/Parameters.h"
#include "presets/AbSlots.h"
#include "presets/Bank.h"
#include "state/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace state
{

/** What the editor remembers per instance, saved with the session; lock-free, any thread. */
struct EditorSettings
{
    /** The editor's scale: 0 until a window was sized or a session restored (a new window then
        takes the user's default). */
    std::atomic<float> scale { 0.0f };

    /** Whether the harmonics view follows the input's level. */
    std::atomic<bool> harmonicsFollowInput { false };
};

/** Everything a saved project holds for one instance: the parameters (the framework's tree and
    the audio thread's lock-free reader), the preset bank, the A/B slots, the undo history and
    the editor's settings, with the one save and the one restore of them (SessionFormat.h).

    The editor works on it; the processor hosts it and tells the host what it must hear.
    Threads: save and restore may come from a host's thread as well as the message thread
    (the undo history is cleared only on the message thread); the reader and the editor
    settings from any thread; the rest as their own classes say. */
class Session
{
public:
    explicit Session (juce::AudioProcessor& processor);

    juce::AudioProcessorValueTreeState& parameterTree() noexcept { return tree; }
    const juce::AudioProcessorValueTreeState& parameterTree() const noexcept { return tree; }

    /** The parameters' values, lock-free from any thread. */
    const params::Reader& parameterReader() const noexcept { return reader; }

    /** The factory and user presets, and which one is loaded. */
    presets::Bank& presetBank() noexcept { return bank; }
    const presets::Bank& presetBank() const noexcept { return bank; }

    presets::AbSlots& abSlots() noexcept { return slots; }

    /** Undo and redo of the editor's edits and preset loads (kept while the editor is closed). */
    UndoHistory& undoHistory() noexcept { return undo; }

    EditorSettings& editorSettings() noexcept { return editor; }

    /** Copies what one A/B slot holds into the other, as one undo step named "Copy A to B" (or
        "B to A"). Into the slot that plays, the parameters change as gestures the host
        records; into the one waiting, only the slot changes. Message thread. */
    void copySlot (int from, int to);

    /** The session as the host keeps it, in this build's format. */
    juce::MemoryBlock save();

    /** Restores a saved session of any format version; one that cannot be read is refused
        (false) and nothing changes. Undo never reaches back past a session's arrival. */
    bool restore (const void* data, int sizeInBytes);

private:
    juce::AudioProcessorValueTreeState tree;
    const params::Reader reader;
    presets::Bank bank;
    presets::AbSlots slots;
    UndoHistory undo;
    EditorSettings editor;

    JUCE_DECLARE_NON_COPYABLE (Session)
};

} // namespace state
