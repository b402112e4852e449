#pragma once

#include "presets/Presets.h"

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
    renderer or an undo, the slots swap: the parameters' settings go into the slot that was
    active and the other slot's come out, set without gestures (the change of "ab" is the one
    step an undo history or a host's automation records). A change that arrives on a thread
    other than the message thread (a host's automation on its audio thread) is carried out by
    the next call of follow() from the message thread. A session restore or a preset load never
    swaps: the preset goes into the active slot. */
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

    /** Swaps if the "ab" parameter names another slot than the active one. Message thread. */
    void follow();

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
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    std::vector<Value> parameterValues() const;
    void setParameters (const std::vector<Value>&, bool asGestures);
    int wantedSlot() const;

    juce::AudioProcessorValueTreeState& apvts;
    juce::RangedAudioParameter& abParameter;
    mutable std::recursive_mutex lock; // the message thread and a host's restoring thread
    std::array<std::vector<Value>, 2> slots;
    std::atomic<int> activeSlot { 0 };
    std::atomic<int> restoring { 0 };
    std::atomic<bool> unannounced { false };
    bool swapping = false;
};

} // namespace presets
