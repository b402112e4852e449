#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Audio to render, read a block at a time so that memory does not grow with its length. */
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    /** Reads `numSamples` frames from `start` into the start of `dest`, which has `channels`
        channels. Reads stay within `length`. */
    virtual bool read (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples) = 0;

    juce::String name; // full path, or what the audio is
    double sampleRate = 48000.0;
    int channels = 0;
    juce::int64 length = 0;         // frames there are to render
    juce::int64 promisedLength = 0; // frames the file's header promises

    bool isTruncated() const { return promisedLength > length; }
};

/** Opens a mono or stereo audio file. A truncated WAV or AIFF reports only the frames it holds,
    so nothing is ever padded with silence. On failure returns nullptr and a one-line `error`
    that names the reason. */
std::unique_ptr<AudioInput> openAudioFile (const juce::File& file, juce::String& error);

/** Audio already in memory (the demonstration signal). */
std::unique_ptr<AudioInput> memoryInput (juce::AudioBuffer<float> audio, double sampleRate, const juce::String& name);
