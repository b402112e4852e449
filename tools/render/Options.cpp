/*
 * Turns the command line into an Options value, then applies that value to a processor.
 * parseOptions checks syntax and ranges without needing a processor, so a bad number or preset
 * name is refused before any audio work. applyOptions then loads the preset and writes each
 * ID=VALUE pair through applySetting, which checks names and limits against the processor's real
 * parameters. savePreset and describeSettings read the resulting state, so they belong after
 * applyOptions. Functions that return an optional string give nothing on success and otherwise a
 * message for the user.
 */
#include "Options.h"
#include "common/Numbers.h"

#include "presets/UserPresets.h"

#include <cmath>

// The limits and behaviour described here are enforced elsewhere, so a change there needs one here
// too. For example, statuses 130 and 143 come from stopped() in Main.cpp as 128 plus the signal
// number: 2 for Ctrl-C and 15 for SIGTERM. main() prints the text through "%s", so a percent sign
// in it needs no doubling.
const char* const usageText =
    "usage: norva-render [options] [input] output.wav\n"
    "       norva-render [options] input... --output-dir DIR\n"
    "Runs audio files (WAV, AIFF, FLAC or Ogg; with no input, a built-in demonstration) through\n"
    "NORVA Saturator and writes 32-bit float WAV at the input's rate and channel count.\n"
    "\n"
    "  --preset NAME|INDEX|FILE\n"
    "                        load a factory preset, one of your presets or a .norvapreset file\n"
    "                        first (see --list-presets)\n"
    "  --set ID=VALUE        set a parameter in its own units, e.g. --set drive=6.5 --set mode=2;\n"
    "                        choices and switches take whole numbers or their names\n"
    "                        (--set ab=B renders slot B: what was set before stays in slot A,\n"
    "                        what comes after goes to B; --set delta=on renders what the valve adds)\n"
    "  --block N             block size handed to the processor (default 512)\n"
    "  --keep-latency        keep the processing latency at the start instead of removing it\n"
    "  --stereo              render a mono input to stereo\n"
    "  -o, --output-dir DIR  render every input to DIR/<input's name without extension>.wav\n"
    "  -j, --jobs N          with --output-dir, render N files at a time (default: one per core)\n"
    "  --save-preset NAME|FILE\n"
    "                        save the settings (after --preset and --set) as your preset NAME,\n"
    "                        replacing one of that name, or to FILE.norvapreset; with no files\n"
    "                        to render, only saves\n"
    "  --list-presets        print the factory presets, then yours, and exit\n"
    "  --list-parameters     print the parameters (ID, name, range, default) and exit\n"
    "  --editor-png FILE     also write a snapshot of the editor with these settings (one input)\n"
    "  --scale S             scale of the editor snapshot (default 1)\n"
    "  --version             print the version and exit\n"
    "  --help                this text\n"
    "  --                    what follows are file names, even those that start with '-'\n"
    "\n"
    "Several inputs: with --output-dir every input is rendered with the same settings, N at a\n"
    "time; DIR is made if missing. Each file gets one summary line, then comes a total. A file\n"
    "that fails does not stop the others, but the exit status is then 1. The batch is refused\n"
    "before anything is rendered when an output would overwrite an input or two inputs would\n"
    "share an output name (a.wav and a.flac).\n"
    "\n"
    "Outputs: a regular file is replaced only once its render has succeeded, and with\n"
    "--editor-png only once the picture is ready too: both or neither. A symbolic link's target\n"
    "is written and the link stays. A FIFO or character device (a pipe, /dev/stdout, /dev/null)\n"
    "is written as a stream, while the render runs. Folders, sockets and block devices are\n"
    "refused. Inputs are regular files: a pipe or standard input is refused at once. Ctrl-C or\n"
    "SIGTERM stops a render: unfinished outputs are removed and existing files stay as they were\n"
    "(exit status 130 or 143).\n"
    "\n"
    "A truncated input (its header promises more audio than the file holds, as after a crashed\n"
    "recording) is rendered as far as it goes, with a warning; no silence is added, so the output\n"
    "is as long as the audio that is there and the exit status is 0.\n";

// Works in two passes: the loop records options and gathers bare arguments in `files`, then the
// code after it decides which of them are inputs and which is the output. That choice has to wait,
// because --output-dir may come after the file names. On an error `options` is left partly filled,
// so the caller must not go on with it.
std::optional<juce::String> parseOptions (const juce::StringArray& args, Options& options)
{
    juce::StringArray files;
    bool optionsEnded = false; // after "--", every argument is a file name, "-dash.wav" too
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (optionsEnded)
        {
            files.add (a);
            continue;
        }
        // Advances the loop's own `i`, so the value is not looked at again as an argument. The
        // next argument is taken whatever it looks like: in "--editor-png -x.png" the value is
        // "-x.png", not an unknown option.
        const auto needValue = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };

        // These flags are recorded and parsing goes on, so a mistake later on the line still wins:
        // "--help --block 0" reports the block size and prints no help.
        if (a == "--help" || a == "-h")
            options.help = true;
        else if (a == "--version")
            options.version = true;
        else if (a == "--keep-latency")
            options.keepLatency = true;
        else if (a == "--stereo")
            options.stereo = true;
        else if (a == "--list-presets")
            options.listPresets = true;
        else if (a == "--list-parameters")
            options.listParameters = true;
        else if (a == "--preset" || a == "--save-preset" || a == "--set" || a == "--block" || a == "--editor-png"
                 || a == "--scale" || a == "-o" || a == "--output-dir" || a == "-j" || a == "--jobs")
        {
            // Must be called once per option, since each call consumes an argument. All options
            // that take a value share this one call and are told apart below.
            const auto value = needValue();
            if (! value)
                return a + " needs a value";

            if (a == "--preset")
                options.preset = *value;
            else if (a == "--save-preset")
            {
                // The name is checked now rather than when saving, so a bad one stops the program
                // before anything is loaded or rendered. For a path, the name is the file's
                // without folder or extension: "mine/Warm.norvapreset" is checked as "Warm", the
                // name savePreset will store.
                const auto target = value->trim();
                const auto name = presets::looksLikePresetPath (target)
                    ? juce::File::getCurrentWorkingDirectory().getChildFile (target).getFileNameWithoutExtension()
                    : target;
                if (presets::looksLikePresetPath (target) && ! target.endsWithIgnoreCase (presets::presetFileExtension))
                    return "--save-preset takes a name or a file ending in "
                        + juce::String (presets::presetFileExtension) + ", got '" + *value + "'";
                if (const auto nameOk = presets::checkName (name); ! nameOk.wasOk())
                    return "--save-preset '" + *value + "': " + nameOk.getErrorMessage();
                options.savePreset = target;
            }
            else if (a == "--editor-png")
                options.editorPng = *value;
            else if (a == "-o" || a == "--output-dir")
                options.outputDir = *value;
            else if (a == "-j" || a == "--jobs")
            {
                // The digit test comes first so that signs, spaces and decimals such as "+4" or
                // "4.5" are refused whatever the number parser would accept.
                const auto jobs = value->containsOnly ("0123456789") ? common::parseInteger (*value) : std::nullopt;
                if (! jobs || *jobs < 1 || *jobs > 256)
                    return a + " takes a whole number from 1 to 256, got '" + *value + "'";
                options.jobs = *jobs;
            }
            else if (a == "--set")
            {
                // Splits at the first '=', so a later one stays in the value: "a=b=c" gives ID "a"
                // and value "b=c". Whether the ID exists is not known until applySetting has a
                // processor to ask.
                if (! value->contains ("="))
                    return "--set takes ID=VALUE, got '" + *value + "'";
                // Appended in command-line order and repeats are kept, because applyOptions
                // replays them one by one and the order can change the result.
                options.settings.emplace_back (value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                               value->fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (a == "--block")
            {
                const auto block = value->containsOnly ("0123456789") ? common::parseInteger (*value) : std::nullopt;
                if (! block || *block < 1 || *block > 65536)
                    return "--block takes a whole number from 1 to 65536, got '" + *value + "'";
                options.blockSize = *block;
            }
            else
            {
                // The enclosing condition lists every option that takes a value, so what reaches
                // this last branch is --scale. A new option added to that list needs a branch of
                // its own above, or its value would be read as a scale.
                const auto scale = common::parseNumber (*value);
                if (! scale || *scale < 0.25 || *scale > 4.0)
                    return "--scale takes a number from 0.25 to 4, got '" + *value + "'";
                options.editorScale = (float) *scale;
            }
        }
        else if (a == "--")
            optionsEnded = true;
        else if (a == "-")
            return juce::String (
                "'-' (standard input or output) is not supported: audio is read from a file where it stands, "
                "and written to a file or a pipe named by its path (/dev/stdout)");
        else if (a.startsWith ("-") && a.length() > 1)
            return "unknown option '" + a + "' (see --help)";
        else
            files.add (a);
    }

    // These requests need no files, so they return before the checks below could complain that no
    // output was given.
    if (options.help || options.version || options.listPresets || options.listParameters)
        return std::nullopt;
    // In a batch every bare argument is an input, even a single one; the rule below that a lone
    // file is the output does not apply.
    if (options.isBatch())
    {
        if (files.isEmpty())
            return juce::String ("--output-dir needs at least one input file");
        if (options.editorPng.isNotEmpty())
            return juce::String ("--editor-png takes one input; it cannot be used with --output-dir");
        options.inputs = files;
        return std::nullopt;
    }
    // A lone file is the output, not the input: "norva-render out.wav" leaves `input` empty, which
    // selects the demonstration signal.
    if (files.size() == 1)
        options.output = files[0];
    else if (files.size() == 2)
    {
        options.input = files[0];
        options.output = files[1];
    }
    else if (files.isEmpty() && (options.editorPng.isNotEmpty() || options.savePreset.isNotEmpty()))
        return std::nullopt;
    else
        return files.isEmpty() ? juce::String ("no output file given (see --help)")
                               : juce::String ("too many files: give at most an input and an output, "
                                               "or several inputs and --output-dir DIR");
    return std::nullopt;
}

// Returns the index of a factory preset, or -1 when none matches. The user's own presets are not
// searched here; loadPreset tries them after a -1.
int findPreset (const presets::Bank& bank, const juce::String& nameOrIndex)
{
    const auto wanted = nameOrIndex.trim();
    // containsOnly is true for an empty string, hence the second test. Text made of digits is
    // treated as an index and never compared with factory names, so "99" in a bank of 20 gives -1.
    if (wanted.containsOnly ("0123456789") && wanted.isNotEmpty())
    {
        const auto index = common::parseInteger (wanted);
        return index && bank.isValid (*index) ? *index : -1;
    }

    // Either form of the name matches, ignoring case, and the lowest index wins if two presets
    // match.
    for (int i = 0; i < (int) bank.presets().size(); ++i)
        if (bank.displayName (i).equalsIgnoreCase (wanted) || bank.presets()[(size_t) i].name.equalsIgnoreCase (wanted))
            return i;
    return -1;
}

// Takes the value in the parameter's own units and refuses what does not fit instead of adjusting
// it. Nothing is changed until all checks have passed, so an error leaves the parameter as it was.
std::optional<juce::String> applySetting (SatProcessor& processor, const juce::String& id,
                                          const juce::String& valueText)
{
    auto* parameter = processor.sessionState().parameterTree().getParameter (id);
    if (parameter == nullptr)
    {
        // The message lists the IDs that would have worked, gathered from the processor so that
        // the list follows its parameters.
        juce::StringArray known;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                known.add (ranged->getParameterID());
        return "unknown parameter '" + id + "' (known: " + known.joinIntoString (", ") + ")";
    }

    const auto& range = parameter->getNormalisableRange();
    const auto rangeText = "from " + juce::String (range.start) + " to " + juce::String (range.end);
    const auto number = common::parseNumber (valueText);
    float value = 0.0f;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A choice takes its name or its whole number, nothing in between.
        const auto byName = choice->choices.indexOf (valueText.trim(), true);
        // The floor comparison rejects fractions and the bounds keep the index inside the list:
        // with three choices 0, 1 and 2 pass, while 1.5, -1 and 3 do not.
        const bool whole = number && juce::exactlyEqual (*number, std::floor (*number)) && *number >= 0.0
            && *number < choice->choices.size();
        if (byName < 0 && ! whole)
            return "'" + valueText + "' is not a value of " + id + " (" + choice->choices.joinIntoString (", ")
                + ", or 0 to " + juce::String (choice->choices.size() - 1) + ")";
        // A name match comes before a number, so if a choice were itself called "2", that text
        // would select it by name and not by position.
        value = byName >= 0 ? (float) byName : (float) *number;
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        // Words are compared in lower case, so "ON" works. A number must be exactly 0 or 1; 0.5 is
        // refused, not rounded.
        const auto t = valueText.trim().toLowerCase();
        if (t == "on" || t == "true" || (number && juce::exactlyEqual (*number, 1.0)))
            value = 1.0f;
        else if (t == "off" || t == "false" || (number && juce::exactlyEqual (*number, 0.0)))
            value = 0.0f;
        else
            return "'" + valueText + "' is not a value of " + id + " (0 or 1, on or off)";
    }
    else
    {
        if (! number)
            return "'" + valueText + "' is not a number; " + id + " takes a value " + rangeText;
        // Both ends of the range are allowed. This test has to come before convertTo0to1, which
        // clips to the legal range and would hide a value that is too large.
        if (*number < range.start || *number > range.end)
            return id + "=" + valueText + " is out of range; " + id + " takes a value " + rangeText;
        value = (float) *number;
    }

    parameter->beginChangeGesture();
    // The host-facing setter takes a position from 0 to 1, not the parameter's units: on a linear
    // range of 0 to 10, 6.5 is sent as 0.65. The gesture calls around it must stay paired.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    return std::nullopt;
}

namespace
{
// A factory preset hides a user preset of the same name, which can then be loaded by its file
// path. Digits that are no valid index still get a try as a user preset's name.
std::optional<juce::String> loadPreset (SatProcessor& processor, const juce::String& wanted)
{
    // A path names a file; otherwise a factory preset, then one of the user's by name.
    juce::File file;
    if (presets::looksLikePresetPath (wanted))
        file = juce::File::getCurrentWorkingDirectory().getChildFile (wanted);
    else if (const int index = findPreset (processor.sessionState().presetBank(), wanted); index >= 0)
    {
        processor.sessionState().presetBank().load (index);
        return std::nullopt;
    }
    else if (const presets::UserLibrary library;
             presets::checkName (wanted.trim()).wasOk() && library.exists (wanted.trim()))
        file = library.fileFor (wanted.trim());
    else
        return "no preset '" + wanted + "' (see --list-presets)";

    // Both a path and a user preset's name end up here with a file to read; factory presets have
    // already returned.
    const auto parsed = presets::readPresetFile (file);
    if (! parsed.preset)
        return "preset file " + file.getFullPathName() + ": " + parsed.error;
    processor.sessionState().presetBank().loadUser (*parsed.preset);
    return std::nullopt;
}
} // namespace

// Returns the target file together with an error text that is empty on success. The file is filled
// in even when saving failed, so callers must test the text, not the file.
std::pair<juce::File, juce::String> savePreset (SatProcessor& processor, const juce::String& nameOrPath)
{
    if (presets::looksLikePresetPath (nameOrPath))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
        // The stored name comes from the file name, so "mine/Warm.norvapreset" holds a preset
        // called "Warm".
        const auto result = presets::writePresetFile (
            processor.sessionState().presetBank().currentSettings (file.getFileNameWithoutExtension()), file);
        return { file, result.wasOk() ? juce::String() : result.getErrorMessage() };
    }

    const presets::UserLibrary library;
    const auto result = library.save (processor.sessionState().presetBank().currentSettings (nameOrPath), true);
    return { library.fileFor (nameOrPath), result.wasOk() ? juce::String() : result.getErrorMessage() };
}

// The preset goes first so that single settings override it. They are applied in order: after
// drive=3 and then drive=6.5 the value is 6.5, and ab=B directs what follows it to slot B. The
// first error stops the run and leaves earlier changes in the processor.
std::optional<juce::String> applyOptions (SatProcessor& processor, const Options& options)
{
    if (options.preset.isNotEmpty())
        if (const auto error = loadPreset (processor, options.preset))
            return error;
    for (const auto& [id, value] : options.settings)
        if (const auto error = applySetting (processor, id, value))
            return error;
    return std::nullopt;
}

juce::String describeSettings (SatProcessor& processor, const Options& options)
{
    juce::StringArray parts;
    // Prints the same IDs that --set accepts, with the processor's current values, so settings
    // changed after the preset show their final state.
    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            parts.add (ranged->getParameterID() + "=" + ranged->getCurrentValueAsText());

    const auto& bank = processor.sessionState().presetBank();
    // An invalid current index is taken to mean that a user preset is loaded, which has no place
    // in the factory list and is shown with its category instead.
    const auto presetName = bank.isValid (bank.current())
        ? bank.displayName (bank.current())
        : juce::String (presets::userCategory) + ": " + bank.currentUserName();
    // The name is shown only if --preset was given; otherwise the line holds just the parameter
    // values.
    const auto preset = options.preset.isNotEmpty() ? "preset \"" + presetName + "\", " : juce::String();
    return preset + parts.joinIntoString (" ");
}
