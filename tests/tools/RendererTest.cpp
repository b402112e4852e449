#include "support/Fixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

namespace
{
struct Result
{
    int exitCode = -1;
    juce::String output;
};

Result runRenderer (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { NORVA_RENDER_PATH };
    command.addArray (args);
    Result r;
    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        r.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        r.exitCode = (int) process.getExitCode();
    }
    return r;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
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

Wav readWav (const juce::File& file)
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

std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

class Renderer : public ::testing::Test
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
} // namespace

TEST_F (Renderer, OutputEqualsAnInProcessRenderAlignedWithTheInput)
{
    // A 16-bit mono file at 44.1 kHz: mono out, 32-bit float, latency removed.
    juce::AudioBuffer<float> input (1, 20000);
    auto tone = fixtures::sine (110.0, 44100.0, 20000, 0.7f);
    input.copyFrom (0, 0, tone.data(), 20000);
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    writeWav (in, input, 44100.0, 16);

    const auto r = runRenderer ({ "--set", "drive=6", "--set", "mode=1", "--block", "300", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("latency:")) << r.output;

    const auto rendered = readWav (out), source = readWav (in);
    EXPECT_EQ (rendered.rate, 44100.0);
    EXPECT_EQ (rendered.bits, 32);
    EXPECT_TRUE (rendered.isFloat);
    ASSERT_EQ (rendered.audio.getNumChannels(), 1);
    ASSERT_EQ (rendered.audio.getNumSamples(), 20000);

    auto p = fixtures::makeProcessor (44100.0, 300, 1, 1);
    fixtures::setParam (*p, "drive", 6.0f);
    fixtures::setParam (*p, "mode", 1.0f);
    p->prepareToPlay (44100.0, 300);
    auto padded = channel (source.audio, 0);
    const int latency = p->getLatencySamples();
    padded.resize (padded.size() + (size_t) latency, 0.0f);
    auto expected = fixtures::render (*p, { padded }, 300)[0];
    expected.erase (expected.begin(), expected.begin() + latency);

    const auto got = channel (rendered.audio, 0);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR (got[i], expected[i], 1e-6f) << "sample " << i;
}

TEST_F (Renderer, KeepsLatencyOnRequestAndRendersMonoToStereo)
{
    juce::AudioBuffer<float> input (1, 4000);
    input.clear();
    input.setSample (0, 1000, 0.5f);
    const auto in = dir.getChildFile ("click.wav"), out = dir.getChildFile ("wide.wav");
    writeWav (in, input, 96000.0, 24);

    const auto r = runRenderer ({ "--keep-latency", "--stereo", "--set", "compare=1", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rendered = readWav (out);
    ASSERT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.rate, 96000.0);
    const int latency = fixtures::makeProcessor (96000.0, 512)->getLatencySamples();
    EXPECT_NEAR (rendered.audio.getSample (0, 1000 + latency), 0.5f, 1e-6f) << "the click arrives after the latency";
    EXPECT_NEAR (rendered.audio.getSample (1, 1000 + latency), 0.5f, 1e-6f);
}

TEST_F (Renderer, RendersTheDemonstrationWithoutAnInput)
{
    const auto out = dir.getChildFile ("demo.wav");
    const auto r = runRenderer ({ "--preset", "fx: destroyed", out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("FX: Destroyed")) << r.output;
    const auto demo = readWav (out);
    EXPECT_EQ (demo.audio.getNumChannels(), 2);
    EXPECT_GT (demo.audio.getNumSamples(), 4 * 48000);
    EXPECT_GT (demo.audio.getMagnitude (0, demo.audio.getNumSamples()), 0.1f);

    const auto list = runRenderer ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("21  FX: Destroyed")) << list.output;
}

TEST_F (Renderer, RefusesBadRequestsWithOneClearLine)
{
    juce::AudioBuffer<float> input (2, 1000);
    input.clear();
    const auto in = dir.getChildFile ("in.wav");
    writeWav (in, input, 48000.0, 32);
    const auto inSize = in.getSize();
    const auto out = dir.getChildFile ("out.wav").getFullPathName();
    const auto notAudio = dir.getChildFile ("notes.wav");
    notAudio.replaceWithText ("not audio");

    struct Case { const char* what; juce::StringArray args; const char* says; };
    const Case cases[] = {
        { "missing input", { dir.getChildFile ("nope.wav").getFullPathName(), out }, "does not exist" },
        { "unreadable input", { notAudio.getFullPathName(), out }, "cannot read" },
        { "unwritable output", { in.getFullPathName(), dir.getChildFile ("no/such/dir/x.wav").getFullPathName() }, "cannot write" },
        { "unknown parameter", { "--set", "warmth=3", in.getFullPathName(), out }, "unknown parameter 'warmth'" },
        { "out of range", { "--set", "drive=11", in.getFullPathName(), out }, "from 0 to 10" },
        { "not a number", { "--set", "output=loud", in.getFullPathName(), out }, "from -24 to 24" },
        { "unknown preset", { "--preset", "Jazz: Smooth", in.getFullPathName(), out }, "no preset" },
        { "overwriting the input", { in.getFullPathName(), in.getFullPathName() }, "overwrite the input" },
        { "no files", {}, "no output file" },
        { "bad block size", { "--block", "0", out }, "--block" },
    };

    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        EXPECT_NE (r.exitCode, 0) << c.what;
        EXPECT_TRUE (r.output.contains (c.says)) << c.what << ": " << r.output;
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << c.what << " gives one line: " << r.output;
    }
    EXPECT_EQ (in.getSize(), inSize) << "the input is never overwritten";
    EXPECT_FALSE (juce::File (out).exists()) << "no output after a refusal";
}
