/*
 * Drives the command-line renderer as a separate process and judges it by its exit code, its
 * messages and the files it leaves behind. A test puts its inputs into the fixture's folder `dir`,
 * starts the renderer through run(), or through juce::ChildProcess where it needs a mount
 * namespace, GNU time or a signal, and then reads the results back from disk. Expected audio comes
 * from a processor run in this process, from a plain render of the same frames, or from the input
 * itself. Helpers at the top supply what the framework does not: FIFO readers, bound sockets, WAV
 * headers in odd encodings and a file system small enough to fill. Where a run should fail or be
 * stopped, the state of the paths afterwards counts as much as the message.
 */
#include "tools/RendererHarness.h"
#include "common/Numbers.h"
#include "support/Fixtures.h"
#include "presets/UserPresets.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace renderer;

namespace
{
// Copies one channel out of the buffer, so the vector stays valid after the buffer has gone. The
// two pointers pick vector's range constructor; `c` must be a channel the buffer has.
std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

/** What a path names, without following a link. */
std::string kindOf (const juce::File& file)
{
    struct stat info = {};
    // lstat rather than stat, so a link is reported as a link even when its target is missing. A
    // failure of any kind counts as "nothing", not just a missing path.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    switch (info.st_mode & S_IFMT)
    {
        case S_IFREG: return "regular file";
        case S_IFLNK: return "symbolic link";
        case S_IFIFO: return "FIFO";
        case S_IFCHR: return "character device";
        case S_IFSOCK: return "socket";
        case S_IFDIR: return "folder";
        default: return "something else";
    }
}

/** Collects what is written into a FIFO, on a thread of its own. Its read end is open from
    the start, so whatever becomes of the path, collect() never waits for a writer that does
    not come. */
class FifoReader
{
public:
    explicit FifoReader (const juce::File& path)
    {
        ::mkfifo (path.getFullPathName().toRawUTF8(), 0600);
        // O_NONBLOCK lets the read end open at once although no writer exists yet. From then on a
        // writer's own open() finds a reader and does not block either, so the reader has to be
        // constructed before the renderer starts.
        fd = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        thread = std::thread (
            [this]
            {
                // Until a writer has come and gone, poll() waits; then read() finds the end.
                for (bool ended = false; fd >= 0 && ! ended;)
                {
                    pollfd ready { fd, POLLIN, 0 };
                    // `stop` is read before poll(), not after. Whatever was written before
                    // collect() set it is then already in the pipe when this round drains it, so
                    // the last round cannot miss bytes. The 20 ms timeout bounds how long a stop
                    // goes unnoticed when nothing arrives.
                    const bool stopping = stop;
                    // When stopping, the pipe is drained even if poll() timed out. Otherwise the
                    // end needs both a hang-up and an empty read: a hang-up can be reported while
                    // data still waits, so a round that read something is followed by another.
                    if (::poll (&ready, 1, 20) > 0 || stopping)
                        ended = ! drain() && (ready.revents & POLLHUP) != 0;
                    ended = ended || stopping;
                }
            });
    }

    ~FifoReader()
    {
        // After collect() the thread is no longer joinable and nothing is left to do. Without it,
        // the thread must still be ended here: it uses `fd`, which is closed next, and destroying
        // a joinable std::thread terminates the program.
        if (thread.joinable())
            collect();
        ::close (fd);
    }

    /** Everything received; call once the writer has finished. */
    juce::MemoryBlock collect()
    {
        stop = true;
        // Joining is also what makes `received` readable without a lock, since the thread has made
        // its last append by then. A second call would throw, because a joined thread cannot be
        // joined again.
        thread.join();
        return received;
    }

private:
    /** Reads what is waiting; false if nothing was. */
    bool drain()
    {
        char chunk[65536];
        bool any = false;
        // read() gives 0 when no writer has the pipe open and -1 when a writer has it open but
        // nothing is waiting; both end the loop. A return of false therefore does not tell the two
        // apart, which is why the caller looks at POLLHUP as well.
        for (ssize_t n; (n = ::read (fd, chunk, sizeof (chunk))) > 0; any = true)
            received.append (chunk, (size_t) n);
        return any;
    }

    int fd = -1;
    // Belongs to the thread until it is joined; `stop` is the one member both threads touch while
    // it runs.
    juce::MemoryBlock received;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A Unix socket bound at `path`, for as long as it lives. */
struct Socket
{
    juce::File path;
    int fd = -1;

    explicit Socket (const juce::File& where) : path (where)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // `sun_path` is a short array of fixed size and the copy is cut to fit it, so the path
        // must be short enough, or the socket would be bound under another name than `path`.
        path.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
        // bind() is what creates the entry in the folder. The socket never listens, because the
        // tests ask what kind of thing the path is and connect to nothing.
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    }
    ~Socket()
    {
        ::close (fd);
        ::unlink (path.getFullPathName().toRawUTF8()); // the folder's clean-up passes sockets by
    }
};

/** A WAV written byte by byte, in encodings the framework does not write. */
void writeHandmadeWav (const juce::File& file, int formatTag, int bits, int channels, int frames, int rate = 48000)
{
    // Bytes per frame: 2 channels of 64 bits give 16, 1 channel of 8 bits gives 1. With 0 channels
    // it is 0, so the data chunk comes out empty whatever `frames` says.
    const int blockAlign = channels * bits / 8;
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // The RIFF size counts all that follows it: "WAVE" (4), the fmt chunk (8 + 16), the data
    // header (8) and the samples. For 100 frames of 64-bit stereo that is 36 + 1600 = 1636.
    wav.writeInt (4 + 8 + 16 + 8 + frames * blockAlign);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort ((short) formatTag);
    wav.writeShort ((short) channels);
    wav.writeInt (rate);
    wav.writeInt (rate * blockAlign);
    wav.writeShort ((short) blockAlign);
    wav.writeShort ((short) bits);
    wav.write ("data", 4);
    wav.writeInt (frames * blockAlign);
    // Zero bytes will do for samples, since the tests that use these files are about what the
    // header says. The length still matches the data size above, so the file is not also a
    // truncated one.
    wav.writeRepeatedByte (0, (size_t) (frames * blockAlign));
    file.replaceWithData (wav.getData(), wav.getDataSize());
}

// Searches subfolders too, so a temporary beside an output in a batch folder is found. An empty
// result is the check for a clean finish; the stop-signal test also waits for a non-empty one as
// the sign that rendering has begun. A test must not give its own files names that match either
// pattern.
juce::Array<juce::File> leftoverTemporaries (const juce::File& dir)
{
    // Ours (".NAME.norva-tmp-XXXXXXXX") and the framework's ("NAME_tempXXXXXXXX") alike.
    auto found = dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*.norva-tmp-*");
    found.addArray (dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*_temp*"));
    return found;
}

// Adds nothing to Folder; it gives the tests their suite name, and they work in the `dir` they
// inherit.
class Renderer : public Folder
{
};

/** Runs a shell script in a mount namespace of its own (unshare: root, or a normal user where
    the system allows user namespaces), with $1 an empty folder to mount a small tmpfs on and $2
    the renderer. Its output, or nothing where no such namespace or mount can be had (exit 77). */
std::optional<juce::String> onASmallFileSystem (const juce::File& dir, const juce::String& script)
{
    const auto mountPoint = dir.getChildFile ("small");
    mountPoint.createDirectory();
    juce::ChildProcess process;
    // --map-root-user makes the caller root inside the new namespace, which is what allows the
    // script to mount. After `-c script`, the shell takes the next word as $0, so the "sh" has to
    // be there for the folder to become $1 and the renderer $2.
    if (! process.start (juce::StringArray { "unshare", "--mount", "--map-root-user", "/bin/sh", "-c", script, "sh",
                                             mountPoint.getFullPathName(), rendererPath() }))
        return std::nullopt;
    // Output is read to its end before waiting. The other way round, a script that fills the pipe
    // would block on writing while this process waited for it to exit.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // Two ways of having no namespace: the script exits with 77 when its mount fails, and unshare
    // prefixes its own errors with its name. Both let the caller skip instead of fail.
    if (process.getExitCode() == 77 || output.contains ("unshare: "))
        return std::nullopt;
    // The script's status is that of its last command. Both callers end with a `cat` of the file
    // that should have survived, so a missing file fails here as well.
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    return output;
}
} // namespace

// Renders the same input twice, once by the program and once by a processor in this process with
// the same parameters and block size, and compares sample by sample.
TEST_F (Renderer, OutputEqualsAnInProcessRenderAlignedWithTheInput)
{
    // A 16-bit mono file at 44.1 kHz: mono out, 32-bit float, latency removed.
    juce::AudioBuffer<float> input (1, 20000);
    auto tone = fixtures::sine (110.0, 44100.0, 20000, 0.7f);
    input.copyFrom (0, 0, tone.data(), 20000);
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    writeWav (in, input, 44100.0, 16);

    const auto r =
        run ({ "--set", "drive=6", "--set", "mode=1", "--block", "300", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.out.contains ("latency:")) << r.output;

    // The source is read back from disk rather than taken from `input`: writing 16 bits rounded
    // the samples, and both renders have to start from the same rounded values.
    const auto rendered = readWav (out), source = readWav (in);
    EXPECT_EQ (rendered.rate, 44100.0);
    EXPECT_EQ (rendered.bits, 32);
    EXPECT_TRUE (rendered.isFloat);
    ASSERT_EQ (rendered.audio.getNumChannels(), 1);
    // Asserted, not just expected, because the comparison below indexes by the length of the
    // rendered file.
    ASSERT_EQ (rendered.audio.getNumSamples(), 20000);

    auto p = fixtures::makeProcessor (44100.0, 300, 1, 1);
    fixtures::setParam (*p, "drive", 6.0f);
    fixtures::setParam (*p, "mode", 1.0f);
    p->prepareToPlay (44100.0, 300);
    auto padded = channel (source.audio, 0);
    // Read after prepareToPlay(), with the parameters already set, so it belongs to the
    // configuration that renders.
    const int latency = p->getLatencySamples();
    // Silence of the latency's length pushes the delayed tail out, and the same number of samples
    // is then dropped from the front. With a latency of L, 20000 + L go in and 20000 aligned ones
    // remain, which is the length the program must write.
    padded.resize (padded.size() + (size_t) latency, 0.0f);
    auto expected = fixtures::render (*p, { padded }, 300)[0];
    expected.erase (expected.begin(), expected.begin() + latency);

    const auto got = channel (rendered.audio, 0);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR (got[i], expected[i], 1e-6f) << "sample " << i;
}

// With compare=1 the input passes through unchanged, so a single click shows exactly where the
// output sits in time. Its mono source must reach both channels at the same place.
TEST_F (Renderer, KeepsLatencyOnRequestAndRendersMonoToStereo)
{
    juce::AudioBuffer<float> input (1, 4000);
    input.clear();
    // 0.5 is exact in 24 bits, so the file adds no rounding to the tolerance checked below.
    input.setSample (0, 1000, 0.5f);
    const auto in = dir.getChildFile ("click.wav"), out = dir.getChildFile ("wide.wav");
    writeWav (in, input, 96000.0, 24);

    const auto r =
        run ({ "--keep-latency", "--stereo", "--set", "compare=1", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rendered = readWav (out);
    ASSERT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.rate, 96000.0);
    // Asked of a processor at the file's rate, 96 kHz, so the test does not fix the latency as a
    // number. If L were removed despite the option, the click would be at 1000 and the sample at
    // 1000 + L would be silent.
    const int latency = fixtures::makeProcessor (96000.0, 512)->getLatencySamples();
    EXPECT_NEAR (rendered.audio.getSample (0, 1000 + latency), 0.5f, 1e-6f) << "the click arrives after the latency";
    EXPECT_NEAR (rendered.audio.getSample (1, 1000 + latency), 0.5f, 1e-6f);
}

TEST_F (Renderer, RendersTheDemonstrationWithoutAnInput)
{
    const auto out = dir.getChildFile ("demo.wav");
    // A single path is taken as the output, and the renderer supplies its own material. The preset
    // is asked for in lower case and reported as "FX: Destroyed", so names are matched without
    // regard to case.
    const auto r = run ({ "--preset", "fx: destroyed", out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.out.contains ("FX: Destroyed")) << r.output;
    const auto demo = readWav (out);
    EXPECT_EQ (demo.audio.getNumChannels(), 2);
    // More than 192000 frames, four seconds at 48 kHz; with the level check below, this rules out
    // an output that is valid but short or silent.
    EXPECT_GT (demo.audio.getNumSamples(), 4 * 48000);
    EXPECT_GT (demo.audio.getMagnitude (0, demo.audio.getNumSamples()), 0.1f);

    const auto list = run ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.out.contains ("21  FX: Destroyed")) << list.output;
}

TEST_F (Renderer, WritesFloatWavsWithTheFmtAndFactChunksTheFormatAsksFor)
{
    // A float WAV needs the extended "fmt " (with its cbSize) and a "fact" chunk with the frame
    // count; without them sox and other strict readers warn or refuse.
    const auto le32 = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at); };
    const auto le16 = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + at); };
    const auto tag = [] (const juce::MemoryBlock& b, size_t at)
    { return std::string (static_cast<const char*> (b.getData()) + at, 4); };

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
        writeWav (in, tones (channels, 12345, 44100.0), 44100.0, 16);
        ASSERT_EQ (run ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);

        const auto bytes = bytesOf (out);
        // 104 is where the samples begin. The chunks follow each other: "fmt " at 58 with 8 + 18
        // bytes ends at 84, "fact" with 8 + 4 ends at 96, and the "data" header takes the last 8.
        ASSERT_GT (bytes.getSize(), 104u);
        EXPECT_EQ (tag (bytes, 0), "RIFF");
        // The RIFF size leaves out the eight bytes of its own tag and size field.
        EXPECT_EQ (le32 (bytes, 4), bytes.getSize() - 8);
        EXPECT_EQ (tag (bytes, 58), "fmt ");
        EXPECT_EQ (le32 (bytes, 62), 18u);
        EXPECT_EQ (le16 (bytes, 66), 3) << "IEEE float";
        EXPECT_EQ (le16 (bytes, 68), channels);
        EXPECT_EQ (le16 (bytes, 78), 4 * channels) << "the bytes per frame";
        EXPECT_EQ (le16 (bytes, 80), 32);
        EXPECT_EQ (le16 (bytes, 82), 0) << "cbSize";
        EXPECT_EQ (tag (bytes, 84), "fact");
        EXPECT_EQ (le32 (bytes, 92), 12345u) << "the frame count";
        EXPECT_EQ (tag (bytes, 96), "data");
        // Four bytes per sample: 49380 for mono and 98760 for stereo.
        EXPECT_EQ (le32 (bytes, 100), 12345u * 4u * (juce::uint32) channels);

        const auto back = readWav (out);
        EXPECT_EQ (back.audio.getNumSamples(), 12345);
        EXPECT_EQ (back.audio.getNumChannels(), channels);
    }
}

TEST_F (Renderer, ReadsFlacAndOggInputs)
{
    // The codecs are linked in differently from the rest (FLAC statically): each must decode.
    struct Case
    {
        const char* name;
        // Held as a function so that each case makes its own format object when its turn comes.
        std::function<std::unique_ptr<juce::AudioFormat>()> format;
        // `quality` goes to the encoder and also tells the cases apart below: 0 stands for the
        // lossless one, which gets the tight tolerance.
        int bits, quality;
    };
    const Case cases[] = {
        { "in.flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 16, 0 },
        { "in.ogg", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, 16, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = dir.getChildFile (c.name), out = dir.getChildFile ("out.wav");
        const auto audio = tones (2, 24000, 48000.0);
        {
            // The inner scope matters: the writer finishes the file when it is destroyed, and that
            // must happen before the renderer opens it. A writer that was made also owns the
            // stream handed to it.
            auto format = c.format();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (new juce::FileOutputStream (in), 48000.0, 2, c.bits, {}, c.quality));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
        }
        const auto r = run ({ "--set", "compare=1", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto rendered = readWav (out);
        ASSERT_EQ (rendered.audio.getNumSamples(), audio.getNumSamples());
        // Compare plays the input untouched: what comes out is the decoded file.
        const float tolerance = c.quality == 0 ? 1.0e-4f : 0.05f;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (rendered.audio.getSample (ch, i) - audio.getSample (ch, i)));
        EXPECT_LT (worst, tolerance);
    }
}

// Sets up each kind of wrong input and destination once, runs the cases against them, and then
// checks that none was altered. The later checks cover all cases together, so a failure there does
// not tell which request did the damage.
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
    const auto doubles = dir.getChildFile ("doubles.wav"), alaw = dir.getChildFile ("alaw.wav");
    // Format tag 3 is IEEE float and 6 is A-law. Both headers are consistent in themselves, so the
    // refusal has to come from the encoding and not from damage.
    writeHandmadeWav (doubles, 3, 64, 2, 100);
    writeHandmadeWav (alaw, 6, 8, 1, 100);
    const auto noChannels = dir.getChildFile ("no-channels.wav"), noRate = dir.getChildFile ("no-rate.wav");
    // Here one field each is impossible, no channels and then a rate of 0, while the rest stays
    // ordinary 16-bit PCM.
    writeHandmadeWav (noChannels, 1, 16, 0, 100);
    writeHandmadeWav (noRate, 1, 16, 2, 100, 0);
    const auto folder = dir.getChildFile ("takes");
    folder.createDirectory();
    const auto linkToInput = dir.getChildFile ("link.wav");
    in.createSymbolicLink (linkToInput, true);
    // Lives to the end of the test, as its destructor removes the path and the check after the
    // loop still looks for it.
    const Socket socket (dir.getChildFile ("socket"));
    // Opening a FIFO for reading normally waits for a writer, and none comes. The renderer must
    // therefore judge the path by its kind before opening it, or the case would hang instead of
    // being refused.
    const auto pipePreset = dir.getChildFile ("pipe.norvapreset");
    ::mkfifo (pipePreset.getFullPathName().toRawUTF8(), 0600);
    const auto pipeInput = dir.getChildFile ("pipe.wav"); // nothing ever writes into it
    ::mkfifo (pipeInput.getFullPathName().toRawUTF8(), 0600);
    const auto brokenPreset = dir.getChildFile ("broken.norvapreset");
    // 1e999 is beyond the range of a double, so the XML is well formed but the value cannot be a
    // setting.
    brokenPreset.replaceWithText (R"(<NORVA_PRESET format="1"><PARAM id="drive" value="1e999"/></NORVA_PRESET>)");

    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    struct Case
    {
        const char* what;
        juce::StringArray args;
        // Has to appear in what goes to stderr; the exit code and the single line are checked
        // apart from it.
        const char* says;
    };
    // Each case is wrong in one respect, with the other arguments usable, so the message can be
    // tied to its cause. For the two names with escapes, the expected text has doubled
    // backslashes: the renderer must print the four characters \x1b, not the byte itself. The
    // preset "that is none" is notes.norvapreset, a name derived from notes.wav that nothing
    // creates.
    const Case cases[] = {
        { "missing input", { path (dir.getChildFile ("nope.wav")), out }, "does not exist" },
        { "a folder as input", { path (folder), out }, "is a folder" },
        { "a pipe with no writer as input", { path (pipeInput), out }, "is a pipe" },
        { "standard input", { "-", out }, "'-' (standard input or output) is not supported" },
        { "a terminal escape in a name", { "--save-preset", "x\x1b]0;pwned\x07y" }, "x\\x1b]0;pwned\\x07y" },
        { "a terminal escape in a path", { path (dir.getChildFile ("in\x1b[31mred.wav")), out }, "in\\x1b[31mred.wav" },
        { "unreadable input", { path (notAudio), out }, "cannot read" },
        { "64-bit float WAV", { path (doubles), out }, "64-bit float WAV is not supported" },
        { "A-law WAV", { path (alaw), out }, "A-law WAV is not supported" },
        { "a WAV of no channels", { path (noChannels), out }, "its WAV header says 0 channels (the file is damaged)" },
        { "a WAV at 0 Hz", { path (noRate), out }, "its WAV header says 0 Hz (the file is damaged)" },
        { "unwritable output", { path (in), path (dir.getChildFile ("no/such/dir/x.wav")) }, "cannot write" },
        { "a folder as output", { path (in), path (folder) }, "is a folder" },
        { "a socket as output", { path (in), path (dir.getChildFile ("socket")) }, "is a socket" },
        { "unknown parameter", { "--set", "warmth=3", path (in), out }, "unknown parameter 'warmth'" },
        { "out of range", { "--set", "drive=11", path (in), out }, "from 0 to 10" },
        { "not a number", { "--set", "output=loud", path (in), out }, "from -24 to 24" },
        { "a mode between two modes", { "--set", "mode=1.5", path (in), out }, "is not a value of mode" },
        { "a switch half on", { "--set", "filter=0.5", path (in), out }, "is not a value of filter" },
        { "unknown preset", { "--preset", "Jazz: Smooth", path (in), out }, "no preset" },
        { "a broken preset file",
          { "--preset", path (brokenPreset), path (in), out },
          "is not a value drive can take" },
        { "a preset file that is none",
          { "--preset", path (notAudio.withFileExtension ("norvapreset")), path (in), out },
          "no such file" },
        { "a device as preset file", { "--preset", "/dev/zero", path (in), out }, "not a regular file" },
        { "a pipe as preset file", { "--preset", path (pipePreset), path (in), out }, "not a regular file" },
        { "a pipe to save a preset in", { "--save-preset", path (pipePreset) }, "not a regular file" },
        { "a device name as preset name",
          { "--set", "drive=2", "--save-preset", "CON", path (in), out },
          "keep for devices" },
        { "a preset path of another kind", { "--save-preset", "presets/x.xml" }, "ending in .norvapreset" },
        { "overwriting the input", { path (in), path (in) }, "overwrite the input" },
        { "overwriting the input through a link", { path (in), path (linkToInput) }, "overwrite the input" },
        { "no files", {}, "no output file" },
        { "three files", { path (in), path (in), out }, "--output-dir" },
        { "bad block size", { "--block", "0", out }, "--block" },
        { "no jobs", { "-j", "0", path (in), "-o", path (folder) }, "-j takes" },
        { "a snapshot of a batch",
          { "--editor-png", "x.png", path (in), "-o", path (folder) },
          "--editor-png takes one input" },
    };

    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_NE (r.exitCode, 0) << c.what;
        EXPECT_TRUE (r.err.contains (c.says)) << c.what << ": " << r.output;
        // Trimming removes the final newline, so a newline still found means a second line, such
        // as a usage text after the error.
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << c.what << " gives one line: " << r.output;
        EXPECT_FALSE (r.output.trim().containsAnyOf ("\x1b\x07\r\t"))
            << c.what << ": control characters reach the terminal";
    }
    // Size stands in for content here; the input was written as 1000 frames of 32-bit stereo, and
    // a render written over it would have to match that size to go unnoticed.
    EXPECT_EQ (in.getSize(), inSize) << "the input is never overwritten";
    EXPECT_TRUE (linkToInput.isSymbolicLink()) << "a link to the input stays a link";
    // Nearly all cases name this same output, and none creates it beforehand, so its existence
    // would mean that a refused request had already begun to write.
    EXPECT_FALSE (juce::File (out).exists()) << "no output after a refusal";
    EXPECT_EQ (kindOf (dir.getChildFile ("socket")), "socket") << "the socket is left alone";
    EXPECT_EQ (kindOf (pipePreset), "FIFO") << "a pipe named like a preset is left alone";
    EXPECT_TRUE (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        << "the folder is left alone and empty";
    EXPECT_TRUE (leftoverTemporaries (dir).isEmpty()) << "no temporary files are left behind";
}

// The names must be relative, since a full path begins with a slash and never with a dash. That is
// why the run is given `dir` as its working folder; without the "--" both names would look like
// options.
TEST_F (Renderer, NamesAfterADoubleDashAreFilesEvenWithADash)
{
    juce::AudioBuffer<float> input (1, 4800);
    input.clear();
    writeWav (dir.getChildFile ("-dash.wav"), input, 48000.0, 16);
    const auto r =
        run ({ "--set", "drive=2", "--", "-dash.wav", "-out.wav" }, 120000, dir); // relative names, in the folder
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (dir.getChildFile ("-out.wav").existsAsFile()) << r.output;
}

TEST_F (Renderer, AReplacedOutputKeepsItsPermissions)
{
    juce::AudioBuffer<float> input (1, 4800);
    input.clear();
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    writeWav (in, input, 48000.0, 16);
    // With the common umask of 022 a newly created file gets 0644, which is none of these. A
    // renderer that replaced the file without carrying its mode over would therefore fail, and
    // 0664 also needs the group's write bit, which that umask takes away.
    for (mode_t mode : { mode_t (0600), mode_t (0640), mode_t (0664) })
    {
        ASSERT_TRUE (out.replaceWithText ("an older render"));
        // Set anew in each round and after the text is written, because writing the text may
        // itself replace the file.
        ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), mode), 0);
        const auto r = run ({ in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        struct stat info = {};
        ASSERT_EQ (::stat (out.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file type, which st_mode carries in its upper bits.
        EXPECT_EQ (info.st_mode & 0777, mode) << "permissions of the replaced output";
        EXPECT_NE (out.loadFileAsString(), "an older render");
    }
}

// A plain render gives the reference bytes; each case then renders the same input to another kind
// of destination. Two things must hold: the path is still what it was, and the bytes arrived where
// it leads.
TEST_F (Renderer, WritesIntoWhatTheOutputPathNames)
{
    const auto in = dir.getChildFile ("in.wav");
    writeWav (in, tones (2, 30000, 48000.0), 48000.0, 16);
    const auto reference = dir.getChildFile ("reference.wav");
    ASSERT_EQ (run ({ in.getFullPathName(), reference.getFullPathName() }).exitCode, 0);
    const auto expected = bytesOf (reference);

    const auto oldTake = [] (const juce::File& f)
    {
        f.replaceWithText ("an old take");
        return f;
    };
    // Returns the link, not its target, because the link is the path to hand to the renderer. The
    // target need not exist, which the case of a link to nothing yet relies on.
    const auto link = [this] (const char* name, const juce::File& target)
    {
        const auto f = dir.getChildFile (name);
        target.createSymbolicLink (f, true);
        return f;
    };
    const auto pipe = dir.getChildFile ("pipe");

    // Each case makes what the output path names. The audio should arrive in `holder`, a
    // regular file, or through `fifo`, read as it is written; a device keeps it.
    struct Case
    {
        const char* what;
        // Deferred to the loop, so a path is prepared right before its own run. Building the table
        // touches nothing on disk.
        std::function<juce::File()> make;
        std::string kindAfter;
        // A default File means not used. At most one of the two is set, and for /dev/null neither.
        juce::File holder, fifo;
    };
    const Case cases[] = {
        { "a new file",
          [&] { return dir.getChildFile ("new.wav"); },
          "regular file",
          dir.getChildFile ("new.wav"),
          {} },
        { "an existing file",
          [&] { return oldTake (dir.getChildFile ("old.wav")); },
          "regular file",
          dir.getChildFile ("old.wav"),
          {} },
        { "a link to a file",
          [&] { return link ("to-take.wav", oldTake (dir.getChildFile ("take.wav"))); },
          "symbolic link",
          dir.getChildFile ("take.wav"),
          {} },
        { "a link to nothing yet",
          [&] { return link ("to-fresh.wav", dir.getChildFile ("fresh.wav")); },
          "symbolic link",
          dir.getChildFile ("fresh.wav"),
          {} },
        { "a FIFO", [&] { return pipe; }, "FIFO", {}, pipe },
        { "a link to a FIFO", [&] { return link ("to-pipe", pipe); }, "symbolic link", {}, pipe },
        { "/dev/null", [] { return juce::File ("/dev/null"); }, "character device", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The FIFO cases share this path, so it is removed first and FifoReader makes a fresh one.
        pipe.deleteFile();
        std::unique_ptr<FifoReader> fifo;
        if (c.fifo != juce::File())
            fifo = std::make_unique<FifoReader> (c.fifo);
        // Comes after the reader, so that a link to the FIFO finds its target in place. The reader
        // must be there before the run too: with no read end open, the renderer's open for writing
        // would wait.
        const auto target = c.make();

        const auto r = run ({ in.getFullPathName(), target.getFullPathName() });
        // For a FIFO this ends the reading thread and takes what it got. If the renderer had
        // replaced the FIFO by a regular file, nothing would have gone through it and the
        // comparison below would fail on an empty block.
        const auto received = fifo != nullptr ? fifo->collect()
            : c.holder.exists()               ? bytesOf (c.holder)
                                              : juce::MemoryBlock();

        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (kindOf (target), c.kindAfter) << "what " << target.getFullPathName() << " is afterwards";
        // /dev/null keeps nothing to compare, so for it the exit code and the kind of path are the
        // whole check.
        if (fifo != nullptr || c.holder != juce::File())
        {
            EXPECT_TRUE (received == expected) << received.getSize() << " bytes arrived where " << expected.getSize()
                                               << " were due, or they differ from a plain render";
        }
    }

    struct stat null = {};
    ASSERT_EQ (::stat ("/dev/null", &null), 0);
    // On Linux the null device is the character device with major 1 and minor 3; another device
    // under that name would not pass.
    const bool nullIsIntact = S_ISCHR (null.st_mode) && major (null.st_rdev) == 1 && minor (null.st_rdev) == 3;
    // Creating a device node takes root, and so would replacing this one. chmod follows mknod
    // because the umask reduces the mode given there: 0666 would become 0644 under 022. The repair
    // does not hide the failure, since `nullIsIntact` keeps what was found before it.
    if (! nullIsIntact && ::getuid() == 0)
    {
        // Put it back before anything else on the machine writes to a regular file there.
        ::unlink ("/dev/null");
        ::mknod ("/dev/null", S_IFCHR | 0666, makedev (1, 3));
        ::chmod ("/dev/null", 0666);
    }
    EXPECT_TRUE (nullIsIntact) << "/dev/null is still the null device";
    EXPECT_TRUE (leftoverTemporaries (dir).isEmpty()) << "no temporary files are left behind";
}

TEST_F (Renderer, RendersATruncatedFileAsFarAsItGoesAndSaysSo)
{
    // A file cut short (a recorder that crashed) renders exactly like a whole file holding the
    // same frames: nothing is made up to fill what its header promises.
    struct Case
    {
        const char* what;
        bool aiff;
        // `framesKept` whole frames stay in the cut file, plus `extraBytes` of the next one. In
        // the first case a frame is 4 bytes, so 3 extra bytes are an unfinished frame that must be
        // dropped.
        int channels, bits, framesKept, extraBytes;
    };
    const Case cases[] = {
        { "16-bit stereo WAV cut inside a frame", false, 2, 16, 30000, 3 },
        { "24-bit mono AIFF cut between frames", true, 1, 24, 17000, 0 },
        { "WAV cut where its samples begin", false, 2, 24, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto write = [&c] (const juce::File& file, int frames)
        {
            // juce::FileOutputStream continues at the end of an existing file, and two of the
            // cases use the same names, so the old file has to go first.
            file.deleteFile();
            std::unique_ptr<juce::AudioFormat> format;
            if (c.aiff)
                format = std::make_unique<juce::AiffAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
                new juce::FileOutputStream (file), 48000.0, (unsigned) c.channels, c.bits, {}, 0));
            // When the lambda returns, the writer is destroyed and completes the file's header, so
            // the caller can read or cut it at once. The test needs tones() to give the same
            // opening frames whatever length is asked for, as the shorter file must equal the
            // start of the longer.
            writer->writeFromAudioSampleBuffer (tones (c.channels, frames, 48000.0), 0, frames);
        };

        const int promised = 48000;
        const juce::String extension (c.aiff ? ".aiff" : ".wav");
        const auto whole = dir.getChildFile ("whole" + extension), cut = dir.getChildFile ("cut" + extension),
                   exact = dir.getChildFile ("exact" + extension);
        write (whole, promised);
        write (exact, c.framesKept);
        const auto bytes = bytesOf (whole);
        // Takes the samples to be the last thing in the file and finds their start from the end,
        // which works for WAV and AIFF alike. For 16-bit stereo, 48000 frames are 192000 bytes,
        // and the rest of the size is header.
        const auto dataStart = (size_t) whole.getSize() - (size_t) (promised * c.channels * c.bits / 8);
        // Keeps the header as written, still promising 48000 frames. The first case keeps 30000 *
        // 4 + 3 = 120003 bytes after it, the second 17000 * 3 = 51000, and the third none.
        cut.replaceWithData (bytes.getData(),
                             dataStart + (size_t) (c.framesKept * c.channels * c.bits / 8 + c.extraBytes));

        const auto fromCut = dir.getChildFile ("from-cut.wav"), fromExact = dir.getChildFile ("from-exact.wav");
        const auto r = run ({ cut.getFullPathName(), fromCut.getFullPathName() });
        ASSERT_EQ (run ({ exact.getFullPathName(), fromExact.getFullPathName() }).exitCode, 0);

        EXPECT_EQ (r.exitCode, 0) << r.output;
        // The warning is wanted in both streams: on stdout with the full path and on stderr too.
        // Truncation is not a failure, so the exit code stays 0.
        EXPECT_TRUE (r.out.contains ("warning:  '" + cut.getFullPathName() + "' is truncated")) << r.output;
        EXPECT_TRUE (r.err.contains ("is truncated")) << r.output;
        // In the third case this is 0: a file without samples still has to give a valid, empty
        // output.
        EXPECT_EQ (readWav (fromCut).audio.getNumSamples(), c.framesKept)
            << "frames rendered from a file holding " << c.framesKept << " of " << promised;
        EXPECT_TRUE (bytesOf (fromCut) == bytesOf (fromExact))
            << "the render equals that of a whole file of the same frames";
    }
}

TEST_F (Renderer, WritesTheAudioAndTheEditorSnapshotBothOrNeither)
{
    const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
    writeWav (in, tones (2, 24000, 48000.0), 48000.0, 16);
    // A folder under the snapshot's own name: its parent exists and can be written, so this
    // failure comes from the final name and not from a missing directory.
    dir.getChildFile ("a-folder.png").createDirectory();

    struct Case
    {
        const char* what;
        const char* png;
        // Covers the exit code, the audio and the snapshot at once, as they have to succeed or
        // fail together.
        bool written;
    };
    const Case cases[] = {
        { "the snapshot's folder does not exist", "no/such/folder/editor.png", false },
        { "the snapshot would replace a folder", "a-folder.png", false },
        { "both can be written", "editor.png", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Put back for each case, so the text still being there proves that this run left the
        // audio alone.
        out.replaceWithText ("the previous take");
        const auto png = dir.getChildFile (c.png);
        const auto r = run (
            { "--editor-png", png.getFullPathName(), "--scale", "0.5", in.getFullPathName(), out.getFullPathName() });

        EXPECT_EQ (r.exitCode == 0, c.written) << r.output;
        if (c.written)
        {
            EXPECT_EQ (readWav (out).audio.getNumSamples(), 24000) << "frames in the audio written with the snapshot";
            const auto picture = bytesOf (png);
            // The first four bytes of the PNG signature; the size is tested first so that memcmp
            // stays inside the block.
            EXPECT_TRUE (picture.getSize() > 8 && std::memcmp (picture.getData(), "\x89PNG", 4) == 0)
                << "the snapshot is a PNG";
        }
        else
            EXPECT_EQ (out.loadFileAsString().toStdString(), "the previous take")
                << "a failed snapshot leaves the audio as it was";
        EXPECT_TRUE (leftoverTemporaries (dir).isEmpty()) << "no temporary files are left behind";
    }
}

TEST_F (Renderer, PeakMemoryDoesNotGrowWithTheLength)
{
    // Ten minutes of 16-bit stereo at 48 kHz: 115 MB in, 230 MB out. Read whole, it took about
    // 700 MB; streamed, the renderer's size is its own, whatever the length.
    if (NORVA_SANITIZED)
        GTEST_SKIP() << "a sanitizer's allocator says nothing of the renderer's own size, and ten minutes take too "
                        "long under it";
    const double rate = 48000.0;
    const int minutes = 10;
    const auto in = dir.getChildFile ("long.wav"), out = dir.getChildFile ("long-out.wav");
    {
        // One second is made once and written 600 times, so the test never holds the ten minutes
        // itself. The inner scope closes the writer, and with it completes the header, before the
        // renderer starts.
        const auto second = tones (2, (int) rate, rate);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (in), rate, 2, 16, {}, 0));
        for (int s = 0; s < minutes * 60; ++s)
            writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples());
    }

    // Measured by GNU time, not by getrusage here: a child started from this process takes this
    // process's high-water mark with it through exec, so it would report the test's own size.
    const juce::File time ("/usr/bin/time");
    ASSERT_TRUE (time.existsAsFile()) << "the measurement needs GNU time (Debian package 'time')";
    const auto peakFile = dir.getChildFile ("peak.txt");
    juce::ChildProcess process;
    // GNU time's %M is the peak resident size in kilobytes. With -o it goes into a file of its
    // own, where the renderer's messages cannot mix with it.
    ASSERT_TRUE (
        process.start (juce::StringArray { time.getFullPathName(), "-f", "%M", "-o", peakFile.getFullPathName(),
                                           rendererPath(), in.getFullPathName(), out.getFullPathName() }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (300000));
    // Checked before the file is parsed: GNU time passes on the renderer's exit code, and after a
    // failure it writes an extra line that would not read as a number.
    ASSERT_EQ (process.getExitCode(), 0u) << output;

    const auto peakKb = common::parseInteger (peakFile.loadFileAsString().trim());
    ASSERT_TRUE (peakKb.has_value()) << "GNU time wrote '" << peakFile.loadFileAsString() << "'";
    // The limit is 102400 KB. The input alone is 115200000 bytes, or 112500 KB, so a renderer that
    // held even one copy of it would already exceed this.
    EXPECT_LE (*peakKb, 100 * 1024) << "peak resident size in KB of a " << minutes << "-minute stereo render";

    // A reader takes the length from the header, whereas loading the output would cost this
    // process 230 MB. The `true` has the stream deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (minutes * 60 * rate)) << "frames in the rendered file";
}

// XDG_CONFIG_HOME puts the user presets on the small mount. The second run's output goes to a file
// in the parent folder, outside that mount, because nothing more fits inside. The drive values
// tell the presets apart: 6.5 was saved while there was room, and 1 is the replacement that must
// fail.
TEST_F (Renderer, APresetReplacedOnAFullDiskFailsAndTheOldOneStillLoads)
{
    // A real full disk: a 32 KB tmpfs in a mount namespace of the test's own (unshare, which a
    // normal user may use where the system allows user namespaces), filled to the last byte
    // after the first save.
    const auto script = juce::String (R"(
        cfg="$1"; render="$2"
        mount -t tmpfs -o size=32k tmpfs "$cfg" 2>/dev/null || exit 77
        export XDG_CONFIG_HOME="$cfg"
        "$render" --set drive=6.5 --save-preset "My Bass" >/dev/null 2>&1 || { echo "first save failed"; exit 1; }
        head -c 10000000 /dev/zero > "$cfg/filler" 2>/dev/null
        "$render" --set drive=1 --save-preset "My Bass" >"$cfg/../out.txt" 2>&1
        echo "replace exit $?"
        cat "$cfg/../out.txt"
        echo "--- listed:"
        "$render" --list-presets 2>&1 | grep "User:"
        echo "--- in the folder:"
        ls -A "$cfg/NORVA Saturator/Presets"
        echo "--- the preset:"
        cat "$cfg/NORVA Saturator/Presets/My Bass.norvapreset"
    )");
    // Runs everything in one script, since the mount exists only inside that namespace and is gone
    // for this process once the script ends.
    const auto output = onASmallFileSystem (dir, script);
    if (! output)
        GTEST_SKIP() << "no tmpfs could be mounted here (a mount namespace needs root or user namespaces)";

    EXPECT_TRUE (output->contains ("replace exit 1")) << "the failed replace is a failure\n" << *output;
    EXPECT_TRUE (output->contains ("No space left on device")) << "and says why\n" << *output;
    EXPECT_FALSE (output->contains ("saved \"My Bass\"")) << *output;
    EXPECT_TRUE (output->contains ("User: My Bass")) << "still listed\n" << *output;
    EXPECT_TRUE (output->contains ("value=\"6.5\"")) << "the old preset, whole\n" << *output;
    // Cuts out the lines between this heading and the next. `ls -A` lists names with a leading dot
    // too, so a hidden temporary would show, and the comparison demands that the preset be the one
    // entry.
    EXPECT_TRUE (output->fromFirstOccurrenceOf ("--- in the folder:", false, false)
                     .upToFirstOccurrenceOf ("---", false, false)
                     .trim()
                 == "My Bass.norvapreset")
        << "no temporary left behind\n"
        << *output;
}

// The sole path is the output, so the renderer writes its demonstration. At over 192000 stereo
// frames of 8 bytes, more than 1.5 MB, it cannot fit in 200 KB and must fail midway, after the
// disk has taken a part of it.
TEST_F (Renderer, ARenderOntoAFullDiskSaysWhyAndLeavesTheOldOutput)
{
    const auto output = onASmallFileSystem (dir, R"(
        cfg="$1"; render="$2"
        mount -t tmpfs -o size=200k tmpfs "$cfg" 2>/dev/null || exit 77
        echo "an older render" > "$cfg/out.wav"
        "$render" "$cfg/out.wav" 2>&1
        echo "render exit $?"
        echo "--- in the folder:"
        ls -A "$cfg"
        echo "--- the output:"
        cat "$cfg/out.wav"
    )");
    if (! output)
        GTEST_SKIP() << "no tmpfs could be mounted here (a mount namespace needs root or user namespaces)";
    EXPECT_TRUE (output->contains ("render exit 1")) << *output;
    EXPECT_TRUE (output->contains ("No space left on device")) << "the message names the reason\n" << *output;
    EXPECT_TRUE (output->fromFirstOccurrenceOf ("--- in the folder:", false, false)
                     .upToFirstOccurrenceOf ("---", false, false)
                     .trim()
                 == "out.wav")
        << "no temporary left behind\n"
        << *output;
    // The last heading in the script, so the rest of the output is the file's content and nothing
    // more.
    EXPECT_TRUE (output->fromFirstOccurrenceOf ("--- the output:", false, false).trim() == "an older render")
        << *output;
}

TEST_F (Renderer, AStopSignalLeavesNothingButWhatWasThereBefore)
{
    // A minute of audio in one-sample blocks takes seconds: long enough to be stopped once the
    // first temporary file shows that rendering has begun.
    const double rate = 48000.0;
    const auto in = dir.getChildFile ("in.wav"), second = dir.getChildFile ("second.wav");
    writeWav (in, tones (2, (int) (60 * rate), rate), rate, 16);
    ASSERT_TRUE (in.copyFileTo (second));
    // Each case runs with this older file and the empty folder in place, and both are checked
    // after each stop, although a case writes to just one of them.
    const auto existing = dir.getChildFile ("out.wav");
    ASSERT_TRUE (existing.replaceWithText ("an older render"));
    const auto folder = dir.getChildFile ("stems");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case
    {
        int signal;
        juce::StringArray args;
    };
    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    for (const auto& c :
         { Case { SIGINT, { "--block", "1", path (in), path (existing) } },
           Case { SIGTERM, { "--block", "1", "-j", "2", path (in), path (second), "-o", path (folder) } } })
    {
        SCOPED_TRACE (c.signal == SIGINT ? "SIGINT, one file" : "SIGTERM, a batch of two");
        const auto pidFile = dir.getChildFile ("pid");
        // The shell writes its own process id and then replaces itself by the renderer through
        // exec, which keeps the id. juce::ChildProcess does not give the id out, and a signal sent
        // to a shell that stayed in between would not test the renderer. $0 is the renderer and
        // "$@" its arguments.
        juce::StringArray command { "/bin/sh", "-c",
                                    "echo $$ > '" + pidFile.getFullPathName() + "'; exec \"$0\" \"$@\" 2>&1",
                                    rendererPath() };
        command.addArray (c.args);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (command));
        // Waits in steps of 5 ms, for up to 10 seconds. The loop relies on the folder being free
        // of temporaries at the start of the round, which the end of the previous round checks.
        for (int waited = 0; leftoverTemporaries (dir).isEmpty() && waited < 10000; waited += 5)
            juce::Thread::sleep (5);
        ASSERT_FALSE (leftoverTemporaries (dir).isEmpty()) << "rendering began";
        // Complete by now, because the shell writes it before exec and a temporary can appear only
        // after. That also rules out reading the previous round's id.
        const auto pid = common::parseInteger (pidFile.loadFileAsString().trim());
        ASSERT_TRUE (pid.has_value());
        ::kill ((pid_t) *pid, c.signal);
        const auto output = process.readAllProcessOutput();
        ASSERT_TRUE (process.waitForProcessToFinish (20000));

        // The shell convention for an end by signal: 128 + 2 = 130 for SIGINT and 128 + 15 = 143
        // for SIGTERM.
        EXPECT_EQ ((int) process.getExitCode(), 128 + c.signal) << output;
        // A batch has said its settings before it began; the stop itself is one line, and no
        // file is reported as failed.
        EXPECT_EQ (juce::StringArray::fromLines (output.trim()).size(), c.signal == SIGINT ? 1 : 2) << output;
        EXPECT_TRUE (output.trim().fromLastOccurrenceOf ("\n", false, false).startsWith ("norva-render: stopped by"))
            << output;
        EXPECT_FALSE (output.contains ("failed") || output.contains ("error")) << output;
        EXPECT_TRUE (leftoverTemporaries (dir).isEmpty()) << "no temporary file left behind";
        EXPECT_EQ (existing.loadFileAsString(), "an older render") << "the existing destination is as it was";
        // Temporaries were ruled out above, so this looks for finished names: a stem cut short
        // must not have been moved into place.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "no half-rendered stem";
    }
}

TEST_F (Renderer, SavesTheSettingsAsAPresetAndRendersWithItByNameOrFile)
{
    const auto userFolder = presets::defaultUserFolder();
    // Cleared at the start as well as at the end, because an assertion that fails midway leaves
    // the test before its clean-up. The renderer has to resolve the user folder to the same place
    // as this process, as the checks look for its presets here.
    userFolder.deleteRecursively();
    juce::AudioBuffer<float> input (2, 24000);
    // The second channel runs seven samples ahead, so the two differ.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.5f * std::sin (0.031f * (float) (i + 7 * c)));
    const auto in = dir.getChildFile ("in.wav");
    writeWav (in, input, 48000.0, 32);
    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };

    // No audio path is given: saving a preset is a complete request by itself. The two --set
    // values go on top of the named preset, and the saved file has to hold the combined result.
    const auto saved =
        run ({ "--preset", "Bass: Growl", "--set", "drive=7.25", "--set", "output=-2.5", "--save-preset", "My Bass" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    EXPECT_TRUE (saved.out.contains ("saved \"My Bass\"")) << saved.output;
    EXPECT_TRUE (userFolder.getChildFile ("My Bass.norvapreset").existsAsFile());

    const auto file = dir.getChildFile ("shared.norvapreset");
    // Loads the preset just saved, again in lower case, and writes it to a path. A value ending in
    // .norvapreset is taken as a file, a bare name as an entry in the user folder.
    ASSERT_EQ (run ({ "--preset", "my bass", "--save-preset", path (file) }).exitCode, 0)
        << "a user preset saved on as a file";
    ASSERT_TRUE (file.existsAsFile());

    const auto listed = run ({ "--list-presets" });
    // The exact text fixes the order as well: user presets come after the last numbered one,
    // without a number of their own but in the same column.
    EXPECT_TRUE (listed.out.contains ("21  FX: Destroyed\n    User: My Bass\n")) << listed.output;

    // The same settings by every route give the same bytes.
    const auto direct = dir.getChildFile ("direct.wav"), byName = dir.getChildFile ("by-name.wav"),
               byFile = dir.getChildFile ("by-file.wav");
    // The yardstick for the two routes below: the same preset and overrides, without any saved
    // file between. A value lost or rounded on saving would change the bytes.
    ASSERT_EQ (
        run ({ "--preset", "Bass: Growl", "--set", "drive=7.25", "--set", "output=-2.5", path (in), path (direct) })
            .exitCode,
        0);
    const auto named = run ({ "--preset", "My Bass", path (in), path (byName) });
    ASSERT_EQ (named.exitCode, 0) << named.output;
    EXPECT_TRUE (named.out.contains ("preset \"User: My Bass\"")) << named.output;
    ASSERT_EQ (run ({ "--preset", path (file), path (in), path (byFile) }).exitCode, 0);
    EXPECT_EQ (bytesOf (byName), bytesOf (direct));
    EXPECT_EQ (bytesOf (byFile), bytesOf (direct));

    // A broken file in the folder is named when listing, and the listing goes on.
    userFolder.getChildFile ("Broken.norvapreset").replaceWithText ("<NORVA_PRESET format=\"1\">");
    const auto withBroken = run ({ "--list-presets" });
    EXPECT_EQ (withBroken.exitCode, 0);
    EXPECT_TRUE (withBroken.out.contains ("User: My Bass"));
    // The notice belongs on stderr, so the list on stdout stays clear of it, and the exit code
    // remains 0.
    EXPECT_TRUE (withBroken.err.contains ("skipped") && withBroken.err.contains ("Broken.norvapreset"))
        << withBroken.output;
    userFolder.deleteRecursively();
}
