#include "AudioInput.h"

#include <sys/stat.h>

namespace
{
class FileInput final : public AudioInput
{
public:
    explicit FileInput (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}

    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override
    {
        jassert (start >= 0 && start + numSamples <= length);
        return reader->read (&dest, 0, numSamples, start, true, true);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

class MemoryInput final : public AudioInput
{
public:
    explicit MemoryInput (juce::AudioBuffer<float> a) : audio (std::move (a)) {}

    bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) override
    {
        jassert (start >= 0 && start + numSamples <= length);
        for (int c = 0; c < channels; ++c)
            dest.copyFrom (c, 0, audio, c, (int) start, numSamples);
        return true;
    }

private:
    juce::AudioBuffer<float> audio;
};

bool isRegularFile (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** Walks the chunks of a RIFF file (WAV: little-endian sizes) or an IFF file (AIFF: big-endian)
    after its 12-byte header, until `visit` returns false or the chunks run out. */
template <typename Visit>
void walkChunks (juce::InputStream& in, bool bigEndian, Visit&& visit)
{
    if (! in.setPosition (12))
        return;

    for (int guard = 0; guard < 10000 && in.getNumBytesRemaining() >= 8; ++guard)
    {
        char tag[4] {};
        in.read (tag, 4);
        const auto size = (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
        const auto body = in.getPosition();
        if (! visit (juce::String (tag, 4), body, size))
            return;
        if (! in.setPosition (body + size + (size & 1)))
            return;
    }
}

juce::String headerTag (juce::InputStream& in, int offset)
{
    char tag[4] {};
    return in.setPosition (offset) && in.read (tag, 4) == 4 ? juce::String (tag, 4) : juce::String();
}

bool isWav (juce::InputStream& in)
{
    const auto riff = headerTag (in, 0);
    return (riff == "RIFF" || riff == "RF64") && headerTag (in, 8) == "WAVE";
}

bool isAiff (juce::InputStream& in)
{
    const auto form = headerTag (in, 8);
    return headerTag (in, 0) == "FORM" && (form == "AIFF" || form == "AIFC");
}

/** Where a WAV's or AIFF's sample frames begin, found the way the framework's readers find it. */
std::optional<juce::int64> sampleDataStart (juce::InputStream& in)
{
    const bool aiff = isAiff (in);
    if (! aiff && ! isWav (in))
        return std::nullopt;

    std::optional<juce::int64> start;
    walkChunks (in, aiff,
                [&] (const juce::String& tag, juce::int64 body, juce::uint32)
                {
                    if (! aiff && tag == "data")
                        start = body;
                    else if (aiff && tag == "SSND")
                        start =
                            body + 8 + (juce::uint32) in.readIntBigEndian(); // after the offset and block-size fields
                    return ! start.has_value();
                });
    return start;
}

/** What a WAV's format chunk says about its samples. */
struct WavEncoding
{
    int formatCode = -1; // the format tag; for an extensible file, its sub-format's
    int channels = 0;
    juce::uint32 sampleRate = 0;
    int bitsPerSample = 0;
    bool hasData = false;
};

WavEncoding readWavEncoding (juce::InputStream& in)
{
    WavEncoding e;
    walkChunks (in, false,
                [&] (const juce::String& tag, juce::int64, juce::uint32 size)
                {
                    if (tag == "fmt " && size >= 16)
                    {
                        e.formatCode = (juce::uint16) in.readShort();
                        e.channels = (juce::uint16) in.readShort();
                        e.sampleRate = (juce::uint32) in.readInt();
                        in.skipNextBytes (6); // bytes per second, block align
                        e.bitsPerSample = (juce::uint16) in.readShort();
                        if (e.formatCode == 0xfffe && size >= 40)
                        {
                            in.skipNextBytes (8); // extension size, valid bits, channel mask
                            e.formatCode =
                                (int) ((juce::uint32) in.readInt() & 0xffff); // a sub-format GUID starts with its tag
                        }
                    }
                    else if (tag == "data")
                        e.hasData = true;
                    return true;
                });
    return e;
}

juce::String encodingName (const WavEncoding& e)
{
    switch (e.formatCode)
    {
        case 0x0001: return juce::String (e.bitsPerSample) + "-bit integer";
        case 0x0003: return juce::String (e.bitsPerSample) + "-bit float";
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MP3";
        default: return "format tag 0x" + juce::String::toHexString (e.formatCode).paddedLeft ('0', 4).toUpperCase();
    }
}

/** Why the framework's readers turned a file down, as far as the file tells. */
juce::String whyUnreadable (const juce::File& file)
{
    const auto path = "'" + file.getFullPathName() + "'";
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return "cannot open " + path + ": " + in.getStatus().getErrorMessage();
    if (! isWav (in))
        return "cannot read " + path + " as audio (WAV, AIFF, FLAC or Ogg)";

    // The WAV reader takes 8, 16, 24 and 32-bit integer and 32-bit float samples only.
    const auto e = readWavEncoding (in);
    if (e.formatCode < 0 || ! e.hasData)
        return "cannot read " + path + " as audio: its WAV header has no " + (e.formatCode < 0 ? "format" : "data")
            + " chunk";
    // A supported encoding with an impossible shape is a broken header, not a format to ask for.
    if (e.channels == 0 || e.sampleRate == 0)
        return "cannot read " + path + " as audio: its WAV header says " + (e.channels == 0 ? "0 channels" : "0 Hz")
            + " (the file is damaged)";
    return "cannot read " + path + " as audio: " + encodingName (e)
        + " WAV is not supported (WAV must be 8, 16, 24 or 32-bit integer or 32-bit float)";
}

/** The frames a WAV or AIFF really holds, which is fewer than its header promises when the
    file was cut short (a recorder that crashed, a copy that stopped). */
juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    if (bytesPerFrame <= 0 || ! isRegularFile (file))
        return reader.lengthInSamples;

    juce::FileInputStream in (file);
    const auto start = in.openedOk() ? sampleDataStart (in) : std::nullopt;
    if (! start)
        return reader.lengthInSamples; // FLAC and Ogg: their decoders know their own length

    const auto present = std::max ((juce::int64) 0, file.getSize() - *start) / bytesPerFrame;
    return std::min (reader.lengthInSamples, present);
}
} // namespace

std::unique_ptr<AudioInput> openAudioFile (const juce::File& file, juce::String& error)
{
    const auto path = "'" + file.getFullPathName() + "'";
    if (file.isDirectory())
    {
        error = "input " + path + " is a folder, not an audio file";
        return nullptr;
    }
    if (! file.existsAsFile())
    {
        error = "input file " + path + " does not exist";
        return nullptr;
    }
    // Audio files are read where they stand (their length first, then any part): a pipe, a
    // terminal or a device cannot be, and a pipe with no writer would wait for ever.
    struct stat info = {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        error = "input " + path + " is " + (S_ISFIFO (info.st_mode) ? "a pipe" : "not a regular file")
            + "; give an audio file (reading from a pipe or standard input is not supported)";
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = whyUnreadable (file);
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels) + " channels; mono or stereo only";
        return nullptr;
    }

    const auto present = framesPresent (file, *reader);
    const auto promised = reader->lengthInSamples;
    const auto rate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;

    auto input = std::make_unique<FileInput> (std::move (reader));
    input->name = file.getFullPathName();
    input->sampleRate = rate;
    input->channels = channels;
    input->length = present;
    input->promisedLength = promised;
    return input;
}

std::unique_ptr<AudioInput> memoryInput (juce::AudioBuffer<float> audio, double sampleRate, const juce::String& name)
{
    const auto channels = audio.getNumChannels();
    const auto length = (juce::int64) audio.getNumSamples();

    auto input = std::make_unique<MemoryInput> (std::move (audio));
    input->name = name;
    input->sampleRate = sampleRate;
    input->channels = channels;
    input->length = input->promisedLength = length;
    return input;
}
