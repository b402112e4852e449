#pragma once

#include "PluginProcessor.h"

#include <optional>
#include <utility>
#include <vector>

/** The renderer's command line. */
struct Options
{
    juce::String input, output; // one file; input empty: render the demonstration signal
    juce::StringArray inputs;   // several files, each to outputDir/<its name>.wav
    juce::String outputDir;
    int jobs = 0;            // files rendered at a time; 0: one per core
    juce::String preset;     // factory name or index, user preset name, or preset file; empty: none
    juce::String savePreset; // user preset name or preset file to write the settings to; empty: none
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order
    int blockSize = 512;
    bool keepLatency = false;
    bool stereo = false;
    bool listPresets = false;
    bool listParameters = false;
    bool help = false;
    bool version = false;
    juce::String editorPng;
    float editorScale = 1.0f;

    bool isBatch() const { return outputDir.isNotEmpty(); }
};

/** Parses the arguments (without the program name); on failure returns the error message. */
std::optional<juce::String> parseOptions (const juce::StringArray& args, Options& options);

/** Finds a preset by index or by program name ("Bass: Growl", any case); -1 if none. */
int findPreset (const presets::Bank& bank, const juce::String& nameOrIndex);

/** Sets a parameter from text in its own units (numbers; for the mode also its name, for
    switches also on/off). Returns an error message naming the valid range when it cannot. */
std::optional<juce::String> applySetting (SatProcessor& processor, const juce::String& id,
                                          const juce::String& valueText);

/** Loads the preset and applies the --set values, in order; an error message if one fails. */
std::optional<juce::String> applyOptions (SatProcessor& processor, const Options& options);

/** Writes the processor's settings as the user preset `nameOrPath` (a name: the user's
    folder, replacing one of that name; a path ending in .norvapreset: that file). Returns the
    file written, or an error message. */
std::pair<juce::File, juce::String> savePreset (SatProcessor& processor, const juce::String& nameOrPath);

/** The summary's settings line: the preset, if any, then every parameter as ID=value. */
juce::String describeSettings (SatProcessor& processor, const Options& options);

extern const char* const usageText;
