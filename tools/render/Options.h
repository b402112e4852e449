#pragma once

#include "PluginProcessor.h"

#include <optional>
#include <utility>
#include <vector>

/** The renderer's command line. */
struct Options
{
    juce::String input, output; // input empty: render the demonstration signal
    juce::String preset;        // name or index; empty: none
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    int blockSize = 512;
    bool keepLatency = false;
    bool stereo = false;
    bool listPresets = false;
    bool listParameters = false;
    bool help = false;
    juce::String editorPng;
    float editorScale = 1.0f;
};

/** Parses the arguments (without the program name); on failure returns the error message. */
std::optional<juce::String> parseOptions (const juce::StringArray& args, Options& options);

/** Finds a preset by index or by program name ("Bass: Growl", any case); -1 if none. */
int findPreset (const presets::Bank& bank, const juce::String& nameOrIndex);

/** Sets a parameter from text in its own units (numbers; for the mode also its name, for
    switches also on/off). Returns an error message naming the valid range when it cannot. */
std::optional<juce::String> applySetting (SatProcessor& processor, const juce::String& id, const juce::String& valueText);

extern const char* const usageText;
