#pragma once

#include "presets/Preset.h"

#include <optional>

/** The user's own presets: one file per preset, NAME.norvapreset, in the user's preset folder.

    A file is XML: a root NORVA_PRESET with a format number and the name, and one PARAM child
    (id, value in the parameter's own units) for each parameter a preset sets. The file's name
    is the preset's name, so renaming a file in a file manager renames the preset. Files are
    small and read whole; anything that is not one of ours, or holds a value a parameter cannot
    take, is skipped, never half-applied. Message thread or the renderer's thread only. */
namespace presets
{

inline constexpr const char* presetFileExtension = ".norvapreset";

/** $XDG_CONFIG_HOME (or ~/.config)/NORVA Saturator/Presets on Linux,
    ~/Library/Audio/Presets/NORVA/NORVA Saturator on macOS, the application-data folder
    elsewhere. */
juce::File defaultUserFolder();

/** Whether a name can be a preset's file name on every system a session may travel to; the
    failure says why in a sentence for the user. The name is taken as given (trim it first). */
juce::Result checkName (const juce::String& name);

/** The file's text for a preset (its name and values). */
juce::String presetFileText (const Preset&);

/** A preset file's text, read as the preset called `name`; a failure says what is wrong. */
struct ParsedPreset
{
    std::optional<Preset> preset;
    juce::String error;
};
ParsedPreset parsePresetText (const juce::String& text, const juce::String& name);

/** A preset file's bytes, read as the preset called `name`. A preset file is UTF-8 text: a
    zero byte or a broken sequence anywhere marks a file of another kind, refused before any
    parsing. */
ParsedPreset parsePresetBytes (const void* data, std::size_t size, const juce::String& name);

/** Reads one file (any path); the preset is named after the file. */
ParsedPreset readPresetFile (const juce::File&);

/** Whether a command-line or host string names a preset file rather than a preset. */
bool looksLikePresetPath (const juce::String&);

/** The presets in one folder. */
class UserLibrary
{
public:
    explicit UserLibrary (juce::File folder = defaultUserFolder());

    const juce::File& folder() const noexcept { return dir; }

    /** Every readable preset, sorted by name as people sort (case-insensitive, numbers by
        value); broken and foreign files are left out (and listed in `skipped`, with why,
        when asked). */
    std::vector<Preset> scan (std::vector<std::pair<juce::File, juce::String>>* skipped = nullptr) const;

    /** The preset of that name (any letter case), if its file is there and readable. */
    std::optional<Preset> find (const juce::String& name) const;

    /** The file a preset of that name lives in (an existing file of another letter case is
        the same preset: some file systems cannot tell them apart). */
    juce::File fileFor (const juce::String& name) const;

    bool exists (const juce::String& name) const { return fileFor (name).existsAsFile(); }

    /** Writes the preset under its name, replacing a preset of that name only when asked.
        The file appears whole or not at all. */
    juce::Result save (const Preset&, bool replaceExisting) const;

    /** Gives a preset another name; refused when the new name is taken by another preset. */
    juce::Result rename (const juce::String& from, const juce::String& to) const;

    juce::Result remove (const juce::String& name) const;

private:
    juce::File dir;
};

/** Writes a preset to a file of any path (the renderer's --save-preset PATH). */
juce::Result writePresetFile (const Preset&, const juce::File&);

} // namespace presets
