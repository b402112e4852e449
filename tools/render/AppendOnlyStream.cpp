#include "AppendOnlyStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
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
    return juce::WavAudioFormat().createWriterFor (stream, sampleRate, (unsigned) channels, 32, {}, 0);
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
