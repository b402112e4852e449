#pragma once

#include "presets/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Session state: what a host saves in its project and hands back when it reopens it.

    The blob is the framework's XML-in-binary form ("VC2!", a little-endian length, UTF-8
    text, a zero byte) of the parameter tree: a root "NORVASaturatorState" with the preset
    index as the property "preset" and one PARAM child (id, value in the parameter's own
    units) per parameter. Restoring is a pure function of the blob and the current tree, so it
    can be tested and fuzzed without a processor. */
namespace state
{

inline constexpr const char* presetProperty = "preset";
inline constexpr const char* editorScaleProperty = "editor_scale";
inline constexpr const char* harmonicsFollowProperty = "harmonics_follow";
inline constexpr const char* userPresetProperty = "user_preset";
inline constexpr const char* otherSlotTag = "OTHER_SLOT";

/** A restored session: the tree to hand to the parameters, and the preset index it names
    (-1 for none; it may lie outside the list when the session is foreign). */
struct Restored
{
    juce::ValueTree tree;
    int presetIndex = -1;
    float editorScale = 0.0f; // the editor's size the session asks for; 0: none (older sessions)
    bool harmonicsFollowInput = false;
    juce::String userPreset;               // the user preset loaded last, when no factory preset is current
    std::vector<presets::Value> otherSlot; // the inactive A/B slot's settings (none before A/B)
};

/** The blob for a parameter tree, the current preset index (-1: none), the editor's scale
    (0: none), whether its harmonics view follows the input, the current user preset's name
    (empty: none; only kept when no factory preset is current) and the inactive A/B slot's
    settings (a child OTHER_SLOT with one PARAM per setting, as the parameters have). */
juce::MemoryBlock save (const juce::ValueTree& parameters, int presetIndex, float editorScale = 0.0f,
                        bool harmonicsFollowInput = false, const juce::String& userPreset = {},
                        const std::vector<presets::Value>& otherSlot = {});

/** The session a blob describes, or nothing when the blob is malformed or foreign.

    Any letter case of the root tag is accepted; the result always carries the product's
    spelling. Every parameter ends up with a finite value in its range: one the blob lacks,
    or whose value is not a plain decimal number within range, keeps its value in `current`;
    except the A/B slot and delta, which a session from before they existed leaves at A and
    off. The other slot keeps only settings a slot holds, each checked the same way. Values
    arrive as numbers, so no text of the blob reaches the framework's number parsing. */
std::optional<Restored> restore (const void* data, int sizeInBytes, const juce::ValueTree& current);

} // namespace state
