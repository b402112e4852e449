#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <optional>

/** Which file a path leads to, after symbolic links: two paths with the same identity are the
    same file, however they are spelt. */
struct FileIdentity
{
    unsigned long long device = 0, inode = 0;

    bool operator== (const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

/** The identity of what `file` leads to; none when nothing is there. */
std::optional<FileIdentity> identityOf (const juce::File& file);

/** The identity of the file an open descriptor refers to (1: standard output). */
std::optional<FileIdentity> identityOf (int descriptor);

/** Where a rendered file goes.

    A regular file, a name not taken yet, or what a symbolic link points at is written as a
    temporary file beside it and moved into place by commit(): a failure never leaves half a file
    and a link stays a link. A FIFO or a character device (a pipe, /dev/null, a terminal) is
    written in place, as a stream. Anything else (a folder, a socket, a block device) is refused:
    nothing but a regular file is ever removed or replaced. */
class Destination
{
public:
    /** Looks at what `path` is; nullptr and a one-line `error` when it cannot take a file. */
    static std::unique_ptr<Destination> resolve (const juce::File& path, juce::String& error);

    ~Destination();

    const juce::File& path() const { return given; }
    bool isStream() const { return replacement == nullptr; }

    /** Makes the temporary file, so that a place that cannot be written shows before any work
        is done. A stream is opened only when written: opening a FIFO waits for its reader. */
    std::optional<juce::String> prepare();

    /** A 32-bit float WAV writer for exactly `frames` frames (a stream cannot seek back to fix
        its header, so the length is promised up front). nullptr and `error` on failure. */
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (double sampleRate, int channels, juce::int64 frames,
                                                              juce::String& error);

    /** Closes a writer from createWavWriter, checking that every byte reached the file. */
    std::optional<juce::String> finishWav (std::unique_ptr<juce::AudioFormatWriter> writer);

    /** Keeps the whole content of a small file: written to the temporary now, or to a stream at
        commit, after everything else has succeeded. */
    std::optional<juce::String> stage (const juce::MemoryBlock& bytes);

    /** Moves the temporary into place, or sends staged bytes to the stream. */
    std::optional<juce::String> commit();

private:
    Destination() = default;

    std::optional<juce::String> failure (const juce::String& what) const;

    juce::File given;                                         // the path as asked for
    std::unique_ptr<juce::TemporaryFile> replacement;         // beside the file that is replaced; none for a stream
    std::function<std::optional<juce::String>()> checkStream; // after a WAV: whether it all arrived
    juce::MemoryBlock staged;
    bool hasStaged = false;
};
