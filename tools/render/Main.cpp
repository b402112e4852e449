// norva-render: hear NORVA Saturator without a host. See --help.

#include "DemoSignal.h"
#include "OfflineRender.h"
#include "Options.h"
#include "EditorSnapshot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <unistd.h>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "norva-render: error: %s\n", message.toRawUTF8());
    return 1;
}

juce::String dbfs (float peak)
{
    return juce::String (juce::Decibels::gainToDecibels (peak, -100.0f), 1) + " dBFS";
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

juce::String settingsText (SatProcessor& p)
{
    juce::StringArray parts;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            parts.add (ranged->getParameterID() + "=" + ranged->getCurrentValueAsText());
    return parts.joinIntoString (" ");
}

/** The input file, read whole; an error message when it cannot be. */
std::optional<juce::String> readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate)
{
    if (! file.existsAsFile())
        return "input file '" + file.getFullPathName() + "' does not exist";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return "cannot read '" + file.getFullPathName() + "' as audio (WAV, AIFF, FLAC or Ogg)";
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "'" + file.getFullPathName() + "' has " + juce::String (reader->numChannels) + " channels; mono or stereo only";
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return "'" + file.getFullPathName() + "' is too long";

    rate = reader->sampleRate;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return "reading '" + file.getFullPathName() + "' failed";
    return std::nullopt;
}

std::optional<juce::String> writeOutput (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    if (file.isDirectory())
        return "output '" + file.getFullPathName() + "' is a folder";

    // Written beside the target and moved into place, so a failure never leaves half a file.
    juce::TemporaryFile temp (file);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
            return "cannot write to '" + file.getFullPathName() + "'";

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return "cannot write a WAV file at " + juce::String (rate) + " Hz";
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return "writing '" + file.getFullPathName() + "' failed";
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return "cannot write to '" + file.getFullPathName() + "'";
    return std::nullopt;
}

void showProgress (double fraction)
{
    const int width = 40, filled = (int) (fraction * width);
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), (int) (fraction * 100.0));
    if (fraction >= 1.0)
        std::fprintf (stderr, "\n");
    std::fflush (stderr);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (const auto error = parseOptions (args, options))
        return fail (*error);
    if (options.help)
    {
        std::printf ("%s", usageText);
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    SatProcessor processor;

    if (options.listPresets)
    {
        for (int i = 0; i < (int) processor.bank.presets().size(); ++i)
            std::printf ("%2d  %s\n", i, processor.bank.displayName (i).toRawUTF8());
        return 0;
    }

    if (options.listParameters)
    {
        // Tab-separated: ID, name, minimum, maximum, default, in host order.
        for (const auto& spec : params::table())
            std::printf ("%s\t%s\t%g\t%g\t%g\n", spec.id, spec.name, (double) spec.minimum, (double) spec.maximum,
                         (double) spec.defaultValue);
        return 0;
    }

    juce::AudioBuffer<float> input;
    double rate = 48000.0;
    const bool demo = options.input.isEmpty();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = demo ? juce::File() : cwd.getChildFile (options.input);
    const auto outputFile = options.output.isEmpty() ? juce::File() : cwd.getChildFile (options.output);

    if (demo)
        input = makeDemoSignal (rate);
    else if (const auto error = readInput (inputFile, input, rate))
        return fail (*error);

    if (! demo && outputFile != juce::File()
        && (outputFile == inputFile || outputFile.getLinkedTarget() == inputFile.getLinkedTarget()))
        return fail ("the output would overwrite the input '" + inputFile.getFullPathName() + "'");

    if (options.preset.isNotEmpty())
    {
        const int index = findPreset (processor.bank, options.preset);
        if (index < 0)
            return fail ("no preset '" + options.preset + "' (see --list-presets)");
        processor.bank.load (index);
    }
    for (const auto& [id, value] : options.settings)
        if (const auto error = applySetting (processor, id, value))
            return fail (*error);

    const int inputChannels = input.getNumChannels();
    OfflineRender render;
    render.sampleRate = rate;
    render.blockSize = options.blockSize;
    render.keepLatency = options.keepLatency;
    render.outputChannels = options.stereo ? 2 : inputChannels;
    if (isatty (fileno (stderr)) && input.getNumSamples() > 30.0 * rate)
        render.progress = showProgress;

    if (! setLayout (processor, inputChannels, render.outputChannels))
        return fail ("the plug-in refuses this channel layout");

    const auto output = render.run (processor, input);

    if (outputFile != juce::File())
        if (const auto error = writeOutput (outputFile, output, rate))
            return fail (*error);

    std::printf ("input:    %s, %d ch, %.0f Hz, %.2f s, peak %s\n",
                 demo ? "demonstration signal" : inputFile.getFullPathName().toRawUTF8(), inputChannels, rate,
                 input.getNumSamples() / rate, dbfs (peakOf (input)).toRawUTF8());
    std::printf ("settings: %s%s\n", options.preset.isNotEmpty() ? ("preset \"" + processor.getProgramName (processor.getCurrentProgram()) + "\", ").toRawUTF8() : "",
                 settingsText (processor).toRawUTF8());
    std::printf ("latency:  %d samples (%s)\n", processor.getLatencySamples(), options.keepLatency ? "kept" : "removed");
    if (outputFile != juce::File())
        std::printf ("output:   %s, %d ch, peak %s\n", outputFile.getFullPathName().toRawUTF8(), output.getNumChannels(),
                     dbfs (peakOf (output)).toRawUTF8());

    if (options.editorPng.isNotEmpty())
    {
        const auto pngFile = cwd.getChildFile (options.editorPng);
        if (const auto error = writeEditorSnapshot (processor, input, pngFile, options.editorScale))
            return fail (*error);
        std::printf ("editor:   %s\n", pngFile.getFullPathName().toRawUTF8());
    }
    return 0;
}
