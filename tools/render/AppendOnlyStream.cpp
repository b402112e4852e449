#include "AppendOnlyStream.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
/** The framework writes a mono or stereo float WAV with a 16-byte "fmt " chunk and no "fact"
    chunk, which the format asks of every file that is not plain PCM (sox warns about it). This
    stream passes everything through but rewrites that header in the same bytes: the "JUNK"
    chunk the framework reserves for a later RF64 header gives up the room for an 18-byte "fmt "
    and a "fact" chunk, so the samples stay where they were. Any other header (RF64 past 4 GiB,
    more channels) passes unchanged. */
class StandardFloatWavHeader final : public juce::OutputStream
{
public:
    explicit StandardFloatWavHeader (juce::OutputStream* s) : target (s) {}

    /** Gives the stream back to whoever passed it in. */
    void releaseTarget() { (void) target.release(); }

    void flush() override { target->flush(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true; // applied to the target by the next write
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);
        if (position < headerSize)
        {
            const auto count = std::min ((juce::int64) numBytes, headerSize - position);
            std::memcpy (header.data() + position, bytes, (size_t) count);
            position += count;
            bytes += count;
            numBytes -= (size_t) count;
            if (position == headerSize && ! sendHeader())
                return false;
        }
        if (numBytes == 0)
            return true;
        if (target->getPosition() != position && ! target->setPosition (position))
            return false;
        position += (juce::int64) numBytes;
        return target->write (bytes, numBytes);
    }

private:
    // The framework's layout: RIFF header (12), JUNK (8 + 52), "fmt " (8 + 16), "data" (8).
    static constexpr juce::int64 headerSize = 104;

    bool sendHeader()
    {
        auto out = header;
        if (isPlainFloatLayout())
        {
            const auto blockAlign = juce::ByteOrder::littleEndianShort (header.data() + 92);
            const auto dataBytes = juce::ByteOrder::littleEndianInt (header.data() + 100);
            const auto frames = blockAlign > 0 ? dataBytes / blockAlign : 0u;
            auto* o = out.data();
            std::memset (o + 12, 0, (size_t) (headerSize - 12));
            std::memcpy (o + 12, "JUNK", 4);
            putInt (o + 16, 38); // 12 + 8 + 38 = 58
            std::memcpy (o + 58, "fmt ", 4);
            putInt (o + 62, 18);
            std::memcpy (o + 66, header.data() + 80, 16); // format, channels, rates, alignment, bits
            // o + 82: cbSize 0, already zero
            std::memcpy (o + 84, "fact", 4);
            putInt (o + 88, 4);
            putInt (o + 92, frames);
            std::memcpy (o + 96, header.data() + 96, 8); // "data" and its size
        }
        return target->setPosition (0) && target->write (out.data(), out.size());
    }

    bool isPlainFloatLayout() const
    {
        const auto* h = header.data();
        return std::memcmp (h, "RIFF", 4) == 0 && std::memcmp (h + 12, "JUNK", 4) == 0
            && juce::ByteOrder::littleEndianInt (h + 16) == 52 && std::memcmp (h + 72, "fmt ", 4) == 0
            && juce::ByteOrder::littleEndianInt (h + 76) == 16 && juce::ByteOrder::littleEndianShort (h + 80) == 3
            && std::memcmp (h + 96, "data", 4) == 0;
    }

    static void putInt (char* where, juce::uint32 value)
    {
        const auto little = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (where, &little, sizeof little);
    }

    std::unique_ptr<juce::OutputStream> target;
    std::array<char, (size_t) headerSize> header {};
    juce::int64 position = 0;
};

/** Keeps what a writer puts in the first bytes of its stream and counts the rest. */
class HeaderCapture final : public juce::OutputStream
{
public:
    explicit HeaderCapture (WavLayout& l) : layout (l) {}

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        position = p;
        return true;
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto end = position + (juce::int64) numBytes;
        if (position < keep)
        {
            const auto count = std::min (end, keep) - position;
            if ((juce::int64) layout.header.getSize() < position + count)
                layout.header.setSize ((size_t) (position + count), true);
            layout.header.copyFrom (data, (int) position, (size_t) count);
        }
        position = end;
        layout.fileSize = std::max (layout.fileSize, end);
        return true;
    }

private:
    static constexpr juce::int64 keep = 4096; // far more than any header the writer makes
    WavLayout& layout;
    juce::int64 position = 0;
};
} // namespace

juce::AudioFormatWriter* createWavWriter (juce::OutputStream* stream, double sampleRate, int channels)
{
    auto wrapped = std::make_unique<StandardFloatWavHeader> (stream);
    auto* writer = juce::WavAudioFormat().createWriterFor (wrapped.get(), sampleRate, (unsigned) channels, 32, {}, 0);
    if (writer != nullptr)
        wrapped.release(); // the writer owns it, and through it the stream
    else
        wrapped->releaseTarget(); // the caller still owns the stream
    return writer;
}

std::optional<WavLayout> finalWavLayout (double sampleRate, int channels, juce::int64 frames)
{
    WavLayout layout;
    auto* capture = new HeaderCapture (layout);
    std::unique_ptr<juce::AudioFormatWriter> writer (createWavWriter (capture, sampleRate, channels));
    if (writer == nullptr)
    {
        delete capture;
        return std::nullopt;
    }
    const auto headerSize = capture->getPosition();

    juce::AudioBuffer<float> silence (channels, 16384);
    silence.clear();
    for (juce::int64 done = 0; done < frames;)
    {
        const auto n = (int) std::min ((juce::int64) silence.getNumSamples(), frames - done);
        writer->writeFromAudioSampleBuffer (silence, 0, n);
        done += n;
    }
    writer.reset(); // writes the final header and deletes the capture

    layout.header.setSize ((size_t) headerSize);
    return layout;
}

AppendOnlyStream::AppendOnlyStream (int descriptor, juce::MemoryBlock finalHeader, juce::int64 size)
    : fd (descriptor), header (std::move (finalHeader)), expectedSize (size)
{
}

AppendOnlyStream::~AppendOnlyStream() { ::close (fd); }

bool AppendOnlyStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || newPosition > sent)
        return false;
    position = newPosition;
    return true;
}

bool AppendOnlyStream::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto end = position + (juce::int64) numBytes;
    const auto headerSize = (juce::int64) header.getSize();

    while (sent < end)
    {
        const bool inHeader = sent < headerSize;
        const auto upTo = inHeader ? std::min (end, headerSize) : end;
        const auto* from = inHeader ? static_cast<const char*> (header.getData()) + sent : bytes + (sent - position);
        if (! send (from, upTo - sent))
            return false;
    }
    position = end;
    return true;
}

std::optional<juce::String> AppendOnlyStream::problem() const
{
    if (error != 0)
        return juce::String::fromUTF8 (std::strerror (error));
    if (sent != expectedSize)
        return juce::String (sent) + " of " + juce::String (expectedSize) + " bytes were written";
    return std::nullopt;
}

bool AppendOnlyStream::send (const char* data, juce::int64 count)
{
    while (count > 0)
    {
        const auto n = ::write (fd, data, (size_t) std::min (count, (juce::int64) (1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        count -= n;
        sent += n;
    }
    return true;
}
