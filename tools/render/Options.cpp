#include "Options.h"

const char* const usageText =
    "usage: norva-render [options] [input.wav] output.wav\n"
    "Runs a WAV file (or, with no input, a built-in demonstration) through NORVA Saturator\n"
    "and writes a 32-bit float WAV at the input's rate.\n"
    "\n"
    "  --preset NAME|INDEX   load a factory preset first (see --list-presets)\n"
    "  --set ID=VALUE        set a parameter in its own units, e.g. --set drive=6.5 --set mode=2\n"
    "  --block N             block size handed to the processor (default 512)\n"
    "  --keep-latency        keep the processing latency at the start instead of removing it\n"
    "  --stereo              render a mono input to stereo\n"
    "  --list-presets        print the factory presets and exit\n"
    "  --list-parameters     print the parameters (ID, name, range, default) and exit\n"
    "  --editor-png FILE     also write a snapshot of the editor with these settings\n"
    "  --scale S             scale of the editor snapshot (default 1)\n"
    "  --help                this text\n";

namespace
{
bool isNumber (const juce::String& text)
{
    const auto t = text.trim();
    return t.isNotEmpty() && t.containsOnly ("0123456789+-.eE") && t.containsAnyOf ("0123456789");
}
} // namespace

std::optional<juce::String> parseOptions (const juce::StringArray& args, Options& options)
{
    juce::StringArray files;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto needValue = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };

        if (a == "--help" || a == "-h")
            options.help = true;
        else if (a == "--keep-latency")
            options.keepLatency = true;
        else if (a == "--stereo")
            options.stereo = true;
        else if (a == "--list-presets")
            options.listPresets = true;
        else if (a == "--list-parameters")
            options.listParameters = true;
        else if (a == "--preset" || a == "--set" || a == "--block" || a == "--editor-png" || a == "--scale")
        {
            const auto value = needValue();
            if (! value)
                return a + " needs a value";

            if (a == "--preset")
                options.preset = *value;
            else if (a == "--editor-png")
                options.editorPng = *value;
            else if (a == "--set")
            {
                if (! value->contains ("="))
                    return "--set takes ID=VALUE, got '" + *value + "'";
                options.settings.emplace_back (value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                               value->fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (a == "--block")
            {
                if (! value->containsOnly ("0123456789") || value->getIntValue() < 1 || value->getIntValue() > 65536)
                    return "--block takes a whole number from 1 to 65536, got '" + *value + "'";
                options.blockSize = value->getIntValue();
            }
            else
            {
                if (! isNumber (*value) || value->getFloatValue() < 0.25f || value->getFloatValue() > 4.0f)
                    return "--scale takes a number from 0.25 to 4, got '" + *value + "'";
                options.editorScale = value->getFloatValue();
            }
        }
        else if (a.startsWith ("-") && a.length() > 1)
            return "unknown option '" + a + "' (see --help)";
        else
            files.add (a);
    }

    if (options.help || options.listPresets || options.listParameters)
        return std::nullopt;
    if (files.size() == 1)
        options.output = files[0];
    else if (files.size() == 2)
    {
        options.input = files[0];
        options.output = files[1];
    }
    else if (files.isEmpty() && options.editorPng.isNotEmpty())
        return std::nullopt;
    else
        return files.isEmpty() ? juce::String ("no output file given (see --help)")
                               : juce::String ("too many files: give at most an input and an output");
    return std::nullopt;
}

int findPreset (const presets::Bank& bank, const juce::String& nameOrIndex)
{
    const auto wanted = nameOrIndex.trim();
    if (wanted.containsOnly ("0123456789") && wanted.isNotEmpty())
    {
        const auto index = wanted.getIntValue();
        return bank.isValid (index) ? index : -1;
    }

    for (int i = 0; i < (int) bank.presets().size(); ++i)
        if (bank.displayName (i).equalsIgnoreCase (wanted) || bank.presets()[(size_t) i].name.equalsIgnoreCase (wanted))
            return i;
    return -1;
}

std::optional<juce::String> applySetting (SatProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
    {
        juce::StringArray known;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                known.add (ranged->getParameterID());
        return "unknown parameter '" + id + "' (known: " + known.joinIntoString (", ") + ")";
    }

    const auto& range = parameter->getNormalisableRange();
    const auto rangeText = "from " + juce::String (range.start) + " to " + juce::String (range.end);
    float value = 0.0f;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter); choice != nullptr && ! isNumber (valueText))
    {
        const auto index = choice->choices.indexOf (valueText.trim(), true);
        if (index < 0)
            return "'" + valueText + "' is not a value of " + id + " (" + choice->choices.joinIntoString (", ") + ", or 0 to "
                   + juce::String (choice->choices.size() - 1) + ")";
        value = (float) index;
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr && ! isNumber (valueText))
    {
        const auto t = valueText.trim().toLowerCase();
        if (t != "on" && t != "off" && t != "true" && t != "false")
            return "'" + valueText + "' is not a value of " + id + " (0 or 1, on or off)";
        value = (t == "on" || t == "true") ? 1.0f : 0.0f;
    }
    else
    {
        if (! isNumber (valueText))
            return "'" + valueText + "' is not a number; " + id + " takes a value " + rangeText;
        value = valueText.getFloatValue();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return id + "=" + valueText + " is out of range; " + id + " takes a value " + rangeText;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    return std::nullopt;
}
