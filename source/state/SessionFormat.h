#pragma once

#include "presets/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The session's format: what a host saves in its project and hands back when it reopens it.

    The blob is the framework's XML-in-binary form ("VC2!", a little-endian length, UTF-8
    text, a zero byte) of the parameter tree: a root "NORVASaturatorState" carrying the
    format's version as the property "format", the preset index as "preset", and one PARAM
    child (id, value in the parameter's own units) per parameter. Restoring is a pure function
    of the blob and the current tree, so it can be tested and fuzzed without a processor. */
namespace state
{

/** The format this build writes. 1: sessions from before the root carried a version (they
    are told apart from each other by what they name: the quality choices, then the A/B slots
    and delta came later). */
inline constexpr int formatVersion = 2;

inline constexpr const char* formatProperty = "format";
inline constexpr const char* presetProperty = "preset";
inline constexpr const char* editorScaleProperty = "editor_scale";
inline constexpr const char* harmonicsFollowProperty = "harmonics_follow";
inline constexpr const char* userPresetProperty = "user_preset";
inline constexpr const char* otherSlotTag = "OTHER_SLOT";

/** What a session holds besides the parameters' tree. */
struct Contents
{
    juce::ValueTree tree;                  // the parameters, one PARAM child each
    int presetIndex = -1;                  // -1: none; may lie outside the list when the session is foreign
    float editorScale = 0.0f;              // the editor's size the session asks for; 0: none (older sessions)
    bool harmonicsFollowInput = false;     // whether the editor's harmonics view follows the input
    juce::String userPreset;               // the user preset loaded last, when no factory preset is current
    std::vector<presets::Value> otherSlot; // the inactive A/B slot's settings (none before A/B)
    int format = formatVersion;            // the version the blob was written in (restore only)
};

/** The blob for a session, in this build's format: the tree's PARAM children, the preset
    index (when there is one), the editor's scale (when set), the harmonics view's choice
    (when on), the user preset's name (only when no factory preset is current) and the
    inactive slot's settings (a child OTHER_SLOT with one PARAM per setting). */
juce::MemoryBlock save (const Contents&);

/** The session a blob describes, or nothing when the blob is malformed or foreign.

    Any letter case of the root tag is accepted; the result always carries the product's
    spelling. Every parameter ends up with a finite value in its range: one the blob lacks,
    or whose value is not a plain decimal number within range, keeps its value in `current`;
    except the parameters the session owns (the A/B slot and delta), which a session from
    before they existed leaves at their defaults. The other slot keeps only settings a slot
    holds, each checked the same way. A blob of a later format is read for what this build
    knows. Values arrive as numbers, so no text of the blob reaches the framework's number
    parsing. */
std::optional<Contents> restore (const void* data, int sizeInBytes, const juce::ValueTree& current);

} // namespace state
