#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace presets
{

/** One parameter setting, in the parameter's own units (choice index, 0/1 for switches). */
struct Value
{
    juce::String id;
    float value = 0.0f;
};

/** A sparse preset: the parameters it names; every other one returns to its default. */
struct Preset
{
    juce::String category;
    juce::String name;
    std::vector<Value> values;
};

/** The processor's preset list and the only code that applies a preset.

    It also keeps the index of the last loaded preset (saved with the session). Loads come
    from the message thread or from a host's program-change thread; the index is atomic, so
    the editor may read it at any time. Never touched by the audio thread.
*/
class Bank
{
public:
    Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> list, const juce::StringArray& keptIds);

    /** Resets every preset-relevant parameter to its default, applies the preset's values,
        each as one complete host gesture, then records the index and calls onLoad.
        Out-of-range indices do nothing. */
    void load (int index);

    /** Called after every load with its index (the processor tells the host). */
    std::function<void (int)> onLoad;

    /** Called just before and just after a load applies anything (the undo history makes the
        whole load one step). */
    std::function<void()> onBeforeLoad, onAfterLoad;

    /** Normalised values of the preset-relevant parameters, in the processor's order. */
    std::vector<float> values() const;

    /** What load (index) sets them to, or nothing for an index outside the list. */
    std::vector<float> presetValues (int index) const;

    /** The last loaded (or restored) preset index, or -1 for none. May lie outside the list
        when a foreign session was restored: check with isValid before indexing. */
    int current() const noexcept { return index.load(); }

    /** Records the index a restored session names, without applying anything. */
    void setCurrent (int restoredIndex) noexcept { index.store (restoredIndex); }

    /** Whether the parameters differ from what loading the current preset gives. */
    bool isEdited() const;

    bool isValid (int i) const noexcept { return i >= 0 && i < (int) list.size(); }

    /** "Category: Name" for a valid index, else an empty string. */
    juce::String displayName (int index) const;

    const std::vector<Preset>& presets() const noexcept { return list; }

private:
    template <typename Fn>
    void forEachRelevantParameter (Fn&& fn) const;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> list;
    juce::StringArray keep;
    std::atomic<int> index { -1 };
};

/** The factory library: 22 presets in nine categories, in program order. */
std::vector<Preset> factoryPresets();

} // namespace presets
