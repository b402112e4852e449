#pragma once

// Runs the built norva-render as a user does, and reads and writes the files it works on.

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace renderer
{
struct Result
{
    int exitCode = -1;
    juce::String out, err; // stdout, stderr
    juce::String output;   // both, for messages that may go to either
};

/** The renderer under test: the build's, or another build named by NORVA_RENDER_UNDER_TEST. */
inline juce::String rendererPath()
{
    const auto other = juce::SystemStats::getEnvironmentVariable ("NORVA_RENDER_UNDER_TEST", {});
    return other.isNotEmpty() ? other : juce::String (NORVA_RENDER_PATH);
}

/** Runs norva-render with `args` (in `folder`, if one is given), stdout and stderr kept apart
    (stderr through a file). */
inline Result run (const juce::StringArray& args, int timeoutMs = 120000, const juce::File& folder = {})
{
    juce::TemporaryFile errors;
    const auto changeFolder = folder == juce::File() ? juce::String() : "cd '" + folder.getFullPathName() + "' && ";
    juce::StringArray command { "/bin/sh", "-c", changeFolder + "e=\"$1\"; shift; exec \"$0\" \"$@\" 2>\"$e\"",
                                rendererPath(), errors.getFile().getFullPathName() };
    command.addArray (args);

    Result r;
    juce::ChildProcess process;
    if (process.start (command, juce::ChildProcess::wantStdOut))
    {
        r.out = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        r.exitCode = (int) process.getExitCode();
    }
    r.err = errors.getFile().loadFileAsString();
    r.output = r.out + r.err;
    return r;
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

struct Wav
{
    juce::AudioBuffer<float> audio;
    double rate = 0;
    int bits = 0;
    bool isFloat = false;
};

inline Wav readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    Wav w;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return w;
    w.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&w.audio, 0, w.audio.getNumSamples(), 0, true, true);
    w.rate = reader->sampleRate;
    w.bits = (int) reader->bitsPerSample;
    w.isFloat = reader->usesFloatingPointData;
    return w;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Whether two files' bytes are the same; two empty blocks are (the framework's comparison
    hands their null data to memcmp). */
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
}

/** A few seconds of two different tones, so that every channel and every moment differs. */
inline juce::AudioBuffer<float> tones (int channels, int length, double rate)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (
                c, i, 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * c) * i / rate));
    return audio;
}

/** A fresh folder per test, removed afterwards. */
class Folder : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File dir;

    void SetUp() override
    {
        dir = folderName.getFile();
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace renderer
