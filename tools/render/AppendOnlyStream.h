#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** A 32-bit float WAV writer on `stream` (which it then owns); nullptr if none can be made. */
juce::AudioFormatWriter* createWavWriter (juce::OutputStream* stream, double sampleRate, int channels);

/** The bytes before the samples of a WAV of `frames` frames, exactly as createWavWriter ends
    such a file, and the size of the whole file. */
struct WavLayout
{
    juce::MemoryBlock header;
    juce::int64 fileSize = 0;
};

/** The writer puts a provisional header first and the real one at the end, by seeking back; a
    stream cannot seek, so a dry run that keeps only the header works it out beforehand. */
std::optional<WavLayout> finalWavLayout (double sampleRate, int channels, juce::int64 frames);

/** A pipe or a device, on an open descriptor (closed with the stream): bytes go out once and in
    order. The first `header` bytes sent are the given final header, in place of whatever the
    writer puts there first; writes over bytes already sent (the writer's header rewrite) are
    dropped. */
class AppendOnlyStream final : public juce::OutputStream
{
public:
    AppendOnlyStream (int descriptor, juce::MemoryBlock finalHeader, juce::int64 expectedSize);
    ~AppendOnlyStream() override;

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

    /** What went wrong, if anything: a failed write, or fewer bytes than expected. */
    std::optional<juce::String> problem() const;

private:
    bool send (const char* data, juce::int64 count);

    const int fd;
    const juce::MemoryBlock header;
    const juce::int64 expectedSize;
    juce::int64 position = 0, sent = 0;
    int error = 0;
};
