#pragma once

#include "presets/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace presets
{

/** The processor's preset list and the only code that applies a preset.

    It also keeps the index of the last loaded preset, or the name of the user preset loaded
    last (saved with the session). Loads come
    from the message thread or from a host's program-change thread; the index is atomic, so
    the editor may read it at any time. Never touched by the audio thread.
*/
class Bank
{
public:
    Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> list);

    /** Resets every preset-relevant parameter to its default, applies the preset's values,
        each as one complete host gesture, then records the index and tells the listeners.
        Out-of-range indices do nothing. */
    void load (int index);

    /** Loads one of the user's presets the same way; afterwards no factory preset is current
        and the user preset is (current() is -1). */
    void loadUser (const Preset&);

    /** Told of every load, on the thread that loads (the message thread or a host's). */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Just before a load applies anything, and just after (the undo history makes the
            whole load one step). */
        virtual void presetLoadStarting() {}
        virtual void presetLoadFinished() {}

        /** After every load or selection, with the factory index (-1: a user preset or none).
            The processor tells the host. */
        virtual void presetSelected (int /*index*/) {}
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Normalised values of the preset-relevant parameters, in the processor's order. */
    std::vector<float> values() const;

    /** What load (index) sets them to, or nothing for an index outside the list. */
    std::vector<float> presetValues (int index) const;

    /** The last loaded (or restored) preset index, or -1 for none. May lie outside the list
        when a foreign session was restored: check with isValid before indexing. */
    int current() const noexcept { return index.load(); }

    /** Records what a restored session names, without applying anything: a factory index or
        a user preset's name (its values are not known until resolveUser finds its file). */
    void setCurrent (int restoredIndex, const juce::String& userPresetName = {});

    /** Which preset is current, as undo puts it back. */
    struct Selection
    {
        int factoryIndex = -1;
        juce::String userName;
        std::optional<Preset> userPreset; // its values, once known
    };
    Selection selection() const;
    void select (const Selection&);

    /** Makes a just-saved user preset the current one (the settings already are it) and tells
        the host, as a load would, that no factory program is current any more. */
    void selectSaved (const Preset&);

    /** The name of the current user preset; empty when none is current. */
    juce::String currentUserName() const;

    /** Learns the values of a restored user preset from the user's presets, if it is there. */
    void resolveUser (const std::vector<Preset>& userPresets);

    /** Whether the parameters differ from what loading the current preset gives (false for a
        restored user preset whose file is gone). */
    bool isEdited() const;

    /** The preset-relevant parameters as a preset of that name (for saving). */
    Preset currentSettings (const juce::String& name) const;

    bool isValid (int i) const noexcept { return i >= 0 && i < (int) list.size(); }

    /** "Category: Name" for a valid index, else an empty string. */
    juce::String displayName (int position) const;

    const std::vector<Preset>& presets() const noexcept { return list; }

private:
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    template <typename Fn>
    void forEachRelevantParameter (Fn&& fn) const;
    void apply (const Preset&);
    std::vector<float> valuesOf (const Preset&) const;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> list;
    std::atomic<int> index { -1 };

    // The current user preset; a host may restore a session on another thread.
    mutable std::mutex userLock;
    juce::String userName;
    std::optional<Preset> userPreset;
};

} // namespace presets
