// norva-render: hear NORVA Saturator without a host. See --help.

#include "Batch.h"
#include "Console.h"
#include "Destination.h"
#include "Options.h"
#include "RenderJob.h"
#include "StopSignals.h"
#include "presets/UserPresets.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "norva-render: error: %s\n", printable (message).toRawUTF8());
    return 1;
}

/** After a stop signal: one line, and the shell's status for a process the signal ended. */
int stopped (int signal)
{
    std::fprintf (stderr,
                  "norva-render: stopped by %s; unfinished outputs were removed, existing files are as they were\n",
                  stopSignals::name (signal));
    return 128 + signal;
}

int listPresets()
{
    SatProcessor processor;
    for (int i = 0; i < (int) processor.sessionState().presetBank().presets().size(); ++i)
        std::printf ("%2d  %s\n", i, processor.sessionState().presetBank().displayName (i).toRawUTF8());

    // The user's own, by name (they have no program number); unreadable files are named.
    std::vector<std::pair<juce::File, juce::String>> skipped;
    for (const auto& preset : presets::UserLibrary().scan (&skipped))
        std::printf ("    %s: %s\n", presets::userCategory, preset.name.toRawUTF8());
    for (const auto& [file, why] : skipped)
        std::fprintf (stderr, "norva-render: warning: skipped %s: %s\n", printable (file.getFullPathName()).toRawUTF8(),
                      printable (why).toRawUTF8());
    return 0;
}

/** --save-preset: writes the settings; returns false (after saying why) when it cannot. */
bool saveRequestedPreset (SatProcessor& processor, const Options& options, std::FILE* report)
{
    const auto [file, error] = savePreset (processor, options.savePreset);
    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "norva-render: error: %s\n", printable (error).toRawUTF8());
        return false;
    }
    std::fprintf (report, "preset:   saved \"%s\" to %s\n", printable (file.getFileNameWithoutExtension()).toRawUTF8(),
                  printable (file.getFullPathName()).toRawUTF8());
    return true;
}

int listParameters()
{
    // Tab-separated: ID, name, minimum, maximum, default, in host order.
    for (const auto& spec : params::table())
        std::printf ("%s\t%s\t%g\t%g\t%g\n", spec.id, spec.name, (double) spec.minimum, (double) spec.maximum,
                     (double) spec.defaultValue);
    return 0;
}

/** One input (or the demonstration) to one output, and its summary. */
int renderOne (SatProcessor& processor, const Options& options)
{
    if (const auto error = applyOptions (processor, options))
        return fail (*error);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto fileFor = [&cwd] (const juce::String& name)
    { return name.isEmpty() ? juce::File() : cwd.getChildFile (name); };

    RenderRequest request;
    request.input = fileFor (options.input);
    request.output = fileFor (options.output);
    request.editorPng = fileFor (options.editorPng);
    request.editorScale = options.editorScale;
    request.blockSize = options.blockSize;
    request.keepLatency = options.keepLatency;
    request.stereo = options.stereo;

    // norva-render in.wav /dev/stdout | next-tool: the audio has stdout to itself.
    const auto stdoutIdentity = identityOf (STDOUT_FILENO);
    Console console (request.output != juce::File() && stdoutIdentity && identityOf (request.output) == stdoutIdentity);
    request.progress = [&console] (double done, double total)
    {
        if (total > 30.0) // shorter renders are over before a bar would tell anything
            console.progress (done / total);
    };

    const auto result = renderFile (processor, request);
    if (! result.ok())
    {
        if (const int signal = stopSignals::received())
            return stopped (signal);
        console.error (result.error);
        return 1;
    }

    console.line ("input:    " + result.inputName + ", " + juce::String (result.inputChannels) + " ch, "
                  + juce::String (result.sampleRate, 0) + " Hz, "
                  + juce::String ((double) result.length / result.sampleRate, 2) + " s, peak "
                  + dbfs (result.inputPeak));
    if (result.truncated())
    {
        console.line ("warning:  " + result.truncationWarning());
        console.warning (result.truncationWarning());
    }
    console.line ("settings: " + describeSettings (processor, options));
    console.line ("latency:  " + juce::String (result.latency) + " samples ("
                  + (options.keepLatency ? "kept" : "removed") + ")");
    if (request.output != juce::File())
        console.line ("output:   " + request.output.getFullPathName() + ", " + juce::String (result.outputChannels)
                      + " ch, peak " + dbfs (result.outputPeak));
    if (request.editorPng != juce::File())
        console.line ("editor:   " + request.editorPng.getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // A reader that goes away (a closed pipe) makes a write fail with a message instead of
    // ending the process without one.
    std::signal (SIGPIPE, SIG_IGN);
    stopSignals::install();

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
    if (options.version)
    {
        std::printf ("norva-render %s\n", NORVA_VERSION_STRING);
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (options.listPresets)
        return listPresets();
    if (options.listParameters)
        return listParameters();
    const bool rendersAudio = options.isBatch() || options.output.isNotEmpty() || options.editorPng.isNotEmpty();
    if (options.savePreset.isNotEmpty())
    {
        // Saved before rendering, from the same settings the render uses; on its own stream
        // when the audio may be going to stdout.
        SatProcessor settings;
        if (const auto error = applyOptions (settings, options))
            return fail (*error);
        if (! saveRequestedPreset (settings, options, rendersAudio ? stderr : stdout))
            return 1;
        if (! rendersAudio)
            return 0;
    }
    if (options.isBatch())
    {
        const int status = renderBatch (options);
        if (const int signal = stopSignals::received())
            return stopped (signal);
        return status;
    }

    SatProcessor processor;
    return renderOne (processor, options);
}
