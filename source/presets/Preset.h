#pragma once

#include "params/Parameters.h"

#include <juce_core/juce_core.h>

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

/** The category the user's own presets are listed under. */
inline constexpr const char* userCategory = "User";

/** Whether presets set the parameter (its role in the parameter table): compare, gain match,
    the quality choices, the A/B slot and delta listening belong to the listening, not to the
    sound, and no preset load touches them. */
inline bool setByPresets (const juce::String& id) { return params::hasRole (id, params::setByPresets); }

/** The factory library: 22 presets in nine categories, in program order. */
std::vector<Preset> factoryPresets();

} // namespace presets
