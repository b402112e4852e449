#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    The index of the last loaded preset lives on the parameter tree's state as the property
    "preset", so it travels with the session and every reader sees the same value. Message
    thread (or the host's program-change thread); never touched by the audio thread.
*/
class Bank
{
public:
    Bank (juce::AudioProcessorValueTreeState& tree, std::vector<Preset> list, const juce::StringArray& keptIds);

    /** Resets every preset-relevant parameter to its default, applies the preset's values,
        each as one complete host gesture, then records the index. Out-of-range indices do nothing. */
    void load (int index);

    /** Normalised values of the preset-relevant parameters, in the processor's order. */
    std::vector<float> values() const;

    /** The last loaded preset index, or -1 for none. May lie outside the list when a foreign
        session was restored: check with isValid before indexing. */
    int current() const;

    bool isValid (int index) const noexcept { return index >= 0 && index < (int) list.size(); }

    /** "Category: Name" for a valid index, else an empty string. */
    juce::String displayName (int index) const;

    const std::vector<Preset>& presets() const noexcept { return list; }
    const std::vector<float>& baseline() const noexcept { return loadedValues; }

    static constexpr const char* propertyId = "preset";

private:
    template <typename Fn>
    void forEachRelevantParameter (Fn&& fn) const;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> list;
    juce::StringArray keep;
    std::vector<float> loadedValues;
};

/** The factory library: 22 presets in nine categories, in program order. */
std::vector<Preset> factoryPresets();

} // namespace presets
