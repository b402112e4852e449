#pragma once

#include "presets/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace presets
{

/** The A/B settings slots. Each holds the settings a preset sets plus the quality; the active
    slot's settings are the parameters themselves (hosts see and automate one set), the other
    slot's are kept here and saved with the session.

    The "ab" parameter says which slot is active. When it changes, from the editor, a host, the
    renderer or an undo, the slots swap at once, on the thread that changed it: the
    parameters' settings go into the slot that was active and the other slot's come out, set
    without gestures (the change of "ab" is the one step an undo history or a host's
    automation records). So a host that switches to B on its audio thread and then sets B's
    knobs sets B's, however late its message loop runs. On the audio thread the swap neither
    allocates nor waits: if another thread holds the slots just then, the swap is carried out
    by the next audio block or the next follow(), whichever comes first. A session restore or
    a preset load never swaps: the preset goes into the active slot. */
class AbSlots : private juce::AudioProcessorParameter::Listener
{
public:
    explicit AbSlots (juce::AudioProcessorValueTreeState&);
    ~AbSlots() override;

    /** The IDs a slot holds. */
    static const juce::StringArray& slotParameterIds();

    /** 0 for A, 1 for B. */
    int active() const noexcept { return activeSlot.load(); }

    /** What a slot holds: for the active slot, the parameters as they are now. */
    std::vector<Value> stored (int slot) const;

    /** Replaces what the inactive slot holds; for the active slot, sets the parameters, each as
        a complete gesture. */
    void store (int slot, const std::vector<Value>& values);

    /** Swaps if the "ab" parameter names another slot than the active one. Any thread but the
        audio thread (it may wait for the slots). */
    void follow();

    /** For the audio thread, at the start of a block: carries out a switch made on a thread
        other than the message thread that found the slots busy. Lock-free (a try, never a
        wait) and allocation-free; nothing at all when no such switch is pending. */
    void followOnAudioThread() noexcept;

    /** Whether a swap happened since the last call: a host is told the swapped values from
        the next audio block, since one that set "ab" does not hear of changes made while it
        did (see SatProcessor's announcements). Lock-free. */
    bool takeUnannouncedSwap() noexcept
    {
        return unannounced.load (std::memory_order_relaxed) && unannounced.exchange (false);
    }

    /** While one lives, changes of "ab" are a restore's, not a switch. */
    struct RestoreScope
    {
        explicit RestoreScope (AbSlots& s) : slots (s) { ++slots.restoring; }
        ~RestoreScope() { --slots.restoring; }
        AbSlots& slots;
    };

    /** After a restore: the slot the restored "ab" names is active with the restored settings;
        the other gets other (a session saved before A/B existed has none: then the restored
        settings, so a switch changes nothing until the user makes it). */
    void restored (const std::vector<Value>& other);

private:
    // A slot's plain values in slotParameterIds() order; NaN where the slot has no value (one
    // restored from a damaged session), which a swap then leaves as it is.
    using Settings = std::vector<float>;

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    void readParameters (Settings&) const noexcept;
    void setParameters (const Settings&, bool asGestures) noexcept;
    void swapIfSwitched() noexcept; // the lock held
    void swapWithoutWaiting() noexcept;
    int wantedSlot() const noexcept;
    Settings fromValues (const std::vector<Value>&) const;

    juce::RangedAudioParameter& abParameter;
    std::vector<juce::RangedAudioParameter*> slotParameters; // in slotParameterIds() order
    std::vector<std::atomic<float>*> rawValues;              // their plain values, likewise
    mutable std::recursive_mutex lock; // the message thread, a host's restoring thread, the audio thread (try only)
    std::array<Settings, 2> slots;
    std::atomic<int> activeSlot { 0 };
    std::atomic<int> restoring { 0 };
    std::atomic<bool> unannounced { false };
    std::atomic<bool> retryWithoutWaiting { false }; // a switch off the message thread found the slots busy
    bool swapping = false;
};

} // namespace presets
