/*
 * Runs the command-line renderer on several files at once and checks its exit code, its messages
 * and the bytes it writes. The RendererBatch fixture makes the inputs in the test's temporary
 * folder and renders single files as the reference for a batch. The tests cover equal results for
 * different job counts, a batch with one unreadable file, and batches refused before any output is
 * made.
 */
#include "tools/RendererHarness.h"

using namespace renderer;

namespace
{
int linesStartingWith (const juce::String& text, const juce::String& start)
{
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        count += line.startsWith (start) ? 1 : 0;
    return count;
}

class RendererBatch : public Folder
{
protected:
    /** Inputs of different shapes: mono 16-bit at 44.1 kHz, stereo 24-bit at 48 kHz, stereo
        float at 96 kHz. */
    juce::Array<juce::File> makeInputs()
    {
        struct Shape
        {
            const char* name;
            int channels;
            double rate;
            int bits;
        };
        const Shape shapes[] = { { "bass.wav", 1, 44100.0, 16 },
                                 { "keys.wav", 2, 48000.0, 24 },
                                 { "room.wav", 2, 96000.0, 32 } };

        juce::Array<juce::File> inputs;
        for (const auto& s : shapes)
        {
            const auto file = dir.getChildFile ("in").getChildFile (s.name);
            file.getParentDirectory().createDirectory();
            // Each file lasts 0.4 s at its own rate, so the lengths differ too: 17640, 19200 and
            // 38400 samples per channel.
            writeWav (file, tones (s.channels, (int) (0.4 * s.rate), s.rate), s.rate, s.bits);
            inputs.add (file);
        }
        return inputs;
    }

    /** Renders one input alone, for comparison. */
    juce::MemoryBlock renderedAlone (const juce::File& input, const juce::StringArray& settings)
    {
        // A folder of its own keeps the reference apart from the batch output, which uses the same
        // file names.
        const auto out = dir.getChildFile ("alone").getChildFile (input.getFileName());
        out.getParentDirectory().createDirectory();
        auto args = settings;
        args.addArray ({ input.getFullPathName(), out.getFullPathName() });
        // A failed run is reported here and the function carries on; the missing output then reads
        // as an empty block, so the caller's comparison fails as well.
        EXPECT_EQ (run (args).exitCode, 0) << input.getFileName();
        return bytesOf (out);
    }
};
} // namespace

TEST_F (RendererBatch, EveryFileMatchesItsRenderAloneWhateverTheNumberOfJobs)
{
    const auto inputs = makeInputs();
    // Both kinds of render get exactly these settings, so the way the files are run is the only
    // difference left to compare.
    const juce::StringArray settings { "--set", "drive=7", "--set", "mode=Pentode", "--stereo", "--block", "300" };
    std::vector<juce::MemoryBlock> alone;
    for (const auto& in : inputs)
        alone.push_back (renderedAlone (in, settings));

    for (const auto* jobs : { "1", "2", "3" })
    {
        SCOPED_TRACE (juce::String ("-j ") + jobs);
        // Each job count writes to a new folder, otherwise files left by the run before could
        // satisfy the comparison.
        const auto folder = dir.getChildFile (juce::String ("out-") + jobs);
        auto args = settings;
        args.addArray ({ "-j", jobs, "--output-dir", folder.getFullPathName() });
        for (const auto& in : inputs)
            args.add (in.getFullPathName());

        const auto r = run (args);
        // Stops the test here, since comparing files after a failed run would only add misleading
        // errors.
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (linesStartingWith (r.out, "rendered: "), inputs.size()) << "one line per file: " << r.out;
        // The count of 3 and the spacing are part of the expected text, so adding a shape to
        // makeInputs() means changing this line too.
        EXPECT_EQ (linesStartingWith (r.out, "total:    3 files: 3 rendered, 0 failed"), 1) << r.out;

        for (int i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE (bytesOf (folder.getChildFile (inputs[i].getFileName())) == alone[(size_t) i])
                << inputs[i].getFileName() << " rendered in the batch differs from its render alone";
    }
}

TEST_F (RendererBatch, AFailingFileDoesNotStopTheOthers)
{
    auto inputs = makeInputs();
    const auto broken = dir.getChildFile ("in").getChildFile ("broken.wav");
    broken.replaceWithText ("a text file, not audio");
    // Second place puts good files on both sides of the broken one, so the test sees that work
    // before and after the failure is kept.
    inputs.insert (1, broken);

    const auto folder = dir.getChildFile ("out");
    juce::StringArray args { "-j", "2", "-o", folder.getFullPathName() };
    for (const auto& in : inputs)
        args.add (in.getFullPathName());

    const auto r = run (args);
    EXPECT_NE (r.exitCode, 0) << "a failed file makes the batch fail: " << r.output;
    EXPECT_TRUE (r.out.contains ("failed:   " + broken.getFullPathName())) << r.out;
    EXPECT_TRUE (r.err.contains ("cannot read '" + broken.getFullPathName() + "'")) << r.err;
    EXPECT_TRUE (r.out.contains ("total:    4 files: 3 rendered, 1 failed")) << r.out;
    EXPECT_FALSE (folder.getChildFile ("broken.wav").exists()) << "nothing is written for the failed file";
    for (const auto& in : inputs)
    {
        // The broken file has no render to compare with. The others are compared with a render
        // without settings, because the batch was given none.
        if (in != broken)
        {
            EXPECT_TRUE (bytesOf (folder.getChildFile (in.getFileName())) == renderedAlone (in, {}))
                << in.getFileName() << " is rendered in full despite the failure before it";
        }
    }
}

TEST_F (RendererBatch, RefusesTheWholeBatchBeforeRendering)
{
    const auto inputs = makeInputs();
    const auto twin = dir.getChildFile ("other").getChildFile ("keys.aiff");
    twin.getParentDirectory().createDirectory();
    // The copy differs from keys.wav in folder and extension, yet the first case expects both to
    // claim one output name. Its bytes are still those of the WAV file.
    inputs[1].copyFileTo (twin);
    const auto notAFolder = dir.getChildFile ("notes.txt");
    notAFolder.replaceWithText ("notes");
    const auto fresh = dir.getChildFile ("fresh");

    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    // Each case breaks one rule: `says` is a fragment its error message must contain, and
    // `untouched` is a path whose bytes must be the same before and after the run.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* says;
        juce::File untouched;
    };
    const Case cases[] = {
        { "two inputs with one output name",
          { path (inputs[0]), path (inputs[1]), path (twin), "-o", path (fresh) },
          "would both be written to",
          fresh },
        { "an output over an input",
          { path (inputs[0]), path (inputs[1]), "-o", path (inputs[0].getParentDirectory()) },
          "would overwrite the input",
          inputs[0] },
        { "an output folder that is a file",
          { path (inputs[0]), "-o", path (notAFolder) },
          "is not a folder",
          notAFolder },
        { "a bad setting",
          { "--set", "mode=1.5", path (inputs[0]), "-o", path (fresh) },
          "is not a value of mode",
          fresh },
    };

    for (const auto& c : cases)
    {
        // For `fresh`, which does not exist, this is an empty block, and sameBytes() accepts two
        // empty blocks as equal.
        const auto before = bytesOf (c.untouched);
        const auto r = run (c.args);
        EXPECT_NE (r.exitCode, 0) << c.what;
        EXPECT_TRUE (r.err.contains (c.says)) << c.what << ": " << r.output;
        // Trimming drops the final line break, so any other one means extra output. The text joins
        // stdout and stderr, so a progress line next to the error would fail this too.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << c.what << " gives one line: " << r.output;
        EXPECT_TRUE (sameBytes (bytesOf (c.untouched), before))
            << c.what << ": " << c.untouched.getFileName() << " is left as it was";
    }
    // The byte comparison cannot show this: a folder reads as an empty block just as a missing
    // path does, so its existence is checked separately.
    EXPECT_FALSE (fresh.exists()) << "a refused batch makes no output folder";
}
