/*
 * Runs one request from input to finished files. renderFile opens the input and settles the
 * channel layout, then prepares each requested destination before rendering. During the render,
 * the source callback reads and measures input, and the sink callback measures output and passes
 * it to the writer if there is one. The loudest input frame then picks the passage for the editor
 * snapshot. Results stay in temporaries until the commits at the end, and a failure on the way
 * returns the result with its error set.
 */
#include "RenderJob.h"
#include "AudioInput.h"
#include "DemoSignal.h"
#include "Destination.h"
#include "EditorSnapshot.h"
#include "OfflineRender.h"
#include "StopSignals.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/statvfs.h>

namespace
{
/** A write that stops short sets no error: ENOSPC when the output's file system has no room
    left, so the message can say so; 0 when that is not the reason. */
int fullFileSystemError (const juce::File& output)
{
    // Asks about the parent directory, where the temporary is written. If statvfs itself fails the
    // answer is 0, so a full disk is not claimed without evidence.
    struct statvfs info = {};
    if (::statvfs (output.getParentDirectory().getFullPathName().toRawUTF8(), &info) == 0 && info.f_bavail == 0)
        return ENOSPC;
    return 0;
}
} // namespace

namespace
{
/** The largest magnitude in audio that passes by, and where it first occurs: per channel the
    earliest frame at its peak, across channels the first of the loudest. */
class PeakTracker
{
public:
    explicit PeakTracker (int channels) : peaks ((size_t) channels) {}

    void add (const juce::AudioBuffer<float>& audio, int from, int numSamples, juce::int64 position)
    {
        for (size_t c = 0; c < peaks.size(); ++c)
        {
            const auto* x = audio.getReadPointer ((int) c, from);
            // The strict comparison keeps the earliest of equal peaks. Frames are absolute: a new
            // peak at i = 3 in a block starting at position 512 is stored as 515.
            for (int i = 0; i < numSamples; ++i)
                if (std::abs (x[i]) > peaks[c].level)
                    peaks[c] = { std::abs (x[i]), position + i };
        }
    }

    float peak() const { return loudestChannel().level; }
    juce::int64 loudestFrame() const { return loudestChannel().at; }

private:
    struct Peak
    {
        float level = 0.0f;
        juce::int64 at = 0;
    };

    // On a tie the lower channel wins, even if its peak comes later: 0.8 at frame 900 on the left
    // beats 0.8 at frame 100 on the right. Silence gives level 0 at frame 0.
    Peak loudestChannel() const
    {
        Peak best;
        for (const auto& p : peaks)
            if (p.level > best.level)
                best = p;
        return best;
    }

    std::vector<Peak> peaks;
};

std::unique_ptr<AudioInput> openInput (const juce::File& file, juce::String& error)
{
    if (file == juce::File())
    {
        constexpr double demoRate = 48000.0;
        return memoryInput (makeDemoSignal (demoRate), demoRate, "demonstration signal");
    }
    return openAudioFile (file, error);
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // Identity catches two different paths to one file. It is tested first because two files
    // without an identity would otherwise compare equal; those are told apart by path alone.
    const auto identity = identityOf (a);
    return a == b || (identity && identity == identityOf (b));
}

/** A destination for `file`, its temporary made; none when no file is asked for. */
std::optional<juce::String> prepareDestination (const juce::File& file, std::unique_ptr<Destination>& destination)
{
    if (file == juce::File())
        return std::nullopt;

    juce::String error;
    destination = Destination::resolve (file, error);
    if (destination == nullptr)
        return error;
    return destination->prepare();
}

// Returns the objection, or nothing when the targets are acceptable. The demonstration signal has
// no file, so there is no input to protect then.
std::optional<juce::String> checkTargets (const RenderRequest& request)
{
    const bool hasInput = request.input != juce::File();
    for (const auto& target : { request.output, request.editorPng })
        if (hasInput && target != juce::File() && sameFile (target, request.input))
            return "the output would overwrite the input '" + request.input.getFullPathName() + "'";

    if (request.output != juce::File() && request.editorPng != juce::File()
        && sameFile (request.output, request.editorPng))
        return "the audio and the editor snapshot would both be written to '" + request.output.getFullPathName() + "'";
    return std::nullopt;
}
} // namespace

juce::String RenderResult::truncationWarning() const
{
    // Frames become seconds: 96000 promised and 72000 held at 48000 Hz read as 2.00 s and 1.50 s.
    return "'" + inputName + "' is truncated: its header promises "
        + juce::String ((double) promisedLength / sampleRate, 2) + " s, the file holds "
        + juce::String ((double) length / sampleRate, 2) + " s; rendered what is there, no silence added";
}

// A peak of 1.0 shows as 0.0 dBFS and 0.5 as -6.0; silence stops at the floor of -100.0.
juce::String dbfs (float peak) { return juce::String (juce::Decibels::gainToDecibels (peak, -100.0f), 1) + " dBFS"; }

RenderResult renderFile (SatProcessor& processor, const RenderRequest& request)
{
    RenderResult result;
    // Returns a copy of the result, so whatever was filled in before the failure still reaches the
    // caller.
    const auto failed = [&result] (const juce::String& error)
    {
        result.error = error;
        return result;
    };

    juce::String error;
    const auto input = openInput (request.input, error);
    if (input == nullptr)
        return failed (error);

    result.inputName = input->name;
    result.sampleRate = input->sampleRate;
    result.inputChannels = input->channels;
    result.outputChannels = request.stereo ? 2 : input->channels;
    result.length = input->length;
    result.promisedLength = input->promisedLength;
    const auto rate = result.sampleRate;
    const auto length = result.length;

    if (! setLayout (processor, result.inputChannels, result.outputChannels))
        return failed ("the plug-in refuses this channel layout");

    // Every place that could refuse a file is tried before any work is done.
    std::unique_ptr<Destination> wav, png;
    if (const auto problem = checkTargets (request))
        return failed (*problem);
    if (const auto problem = prepareDestination (request.output, wav))
        return failed (*problem);
    if (const auto problem = prepareDestination (request.editorPng, png))
        return failed (*problem);

    // Declared after the destinations, so an early return destroys the writer before the
    // destination it came from. It stays null when no audio file was requested.
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (wav != nullptr && (writer = wav->createWavWriter (rate, result.outputChannels, length, error)) == nullptr)
        return failed (error);

    OfflineRender render;
    render.sampleRate = rate;
    render.blockSize = request.blockSize;
    render.keepLatency = request.keepLatency;
    render.outputChannels = result.outputChannels;
    if (request.progress)
        render.progress = [&] (juce::int64 done) { request.progress ((double) done / rate, (double) length / rate); };

    PeakTracker inputPeaks (result.inputChannels), outputPeaks (result.outputChannels);
    bool readFailed = false;
    const auto source = [&] (juce::AudioBuffer<float>& into, juce::int64 start, int numSamples)
    {
        // Kept outside the callback because run only reports that it failed, not which side caused
        // it.
        readFailed = ! input->read (into, start, numSamples);
        inputPeaks.add (into, 0, numSamples, start);
        return ! readFailed;
    };

    juce::int64 written = 0;
    int writeError = 0; // the system's reason for the first failed write, kept before anything else can change it
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int from, int numSamples)
    {
        // Measured before the writer check, so a render without an audio file still reports its
        // output peak.
        outputPeaks.add (block, from, numSamples, written);
        written += numSamples;
        if (writer == nullptr)
            return true;

        // Slots past the last channel stay null, which leaves a null terminator after one or two
        // channels.
        const float* channels[3] = {};
        for (int c = 0; c < result.outputChannels; ++c)
            channels[c] = block.getReadPointer (c, from);
        // Successful calls need not reset errno, so without this an old error could be reported as
        // the reason for a failed write.
        errno = 0;
        const bool ok = writer->writeFromFloatArrays (channels, result.outputChannels, numSamples);
        if (! ok && writeError == 0)
            writeError = errno != 0 ? errno : fullFileSystemError (request.output);
        return ok;
    };

    if (! render.run (processor, result.inputChannels, length, source, sink))
    {
        // The order decides the message: a received signal comes first, then a failed read, and
        // what remains is treated as a write failure.
        if (const int signal = stopSignals::received())
            return failed (juce::String ("stopped by ") + stopSignals::name (signal));
        if (readFailed)
            return failed ("reading '" + input->name + "' failed");
        const auto problem = wav->finishWav (std::move (writer)); // names what went wrong
        return failed (problem.value_or (
            "writing to '" + request.output.getFullPathName() + "' failed"
            + (writeError != 0 ? ": " + juce::String::fromUTF8 (std::strerror (writeError)) : juce::String())));
    }
    // The writer is finished before the snapshot work and the commits, so an incomplete file
    // cannot be moved into place.
    if (writer != nullptr)
        if (const auto problem = wav->finishWav (std::move (writer)))
            return failed (*problem);

    result.latency = processor.getLatencySamples();
    result.inputPeak = inputPeaks.peak();
    result.outputPeak = outputPeaks.peak();

    if (png != nullptr)
    {
        // The loudest frame is known only after the whole input has passed, so this stretch is
        // read from the input a second time.
        const auto stretch = snapshotStretch (inputPeaks.loudestFrame(), length, rate);
        juce::AudioBuffer<float> audio (result.inputChannels, (int) stretch.getLength());
        if (! input->read (audio, stretch.getStart(), audio.getNumSamples()))
            return failed ("reading '" + input->name + "' failed");

        juce::MemoryBlock bytes;
        if (const auto problem = paintEditorSnapshot (processor, audio, request.editorScale, bytes))
            return failed (*problem);
        // Only staged here; the target is replaced in the commit loop below.
        if (const auto problem = png->stage (bytes))
            return failed (*problem);
    }

    // Both complete: only now does anything take the place of what was there.
    for (auto* destination : { wav.get(), png.get() })
        if (destination != nullptr)
            if (const auto problem = destination->commit())
                return failed (*problem);
    return result;
}
