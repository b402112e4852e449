#pragma once

#include "PluginProcessor.h"

#include <optional>

/** The part of the audio the editor follows before its snapshot: about a second around the
    loudest moment (`loudest`, a frame index), within `length` frames. */
juce::Range<juce::int64> snapshotStretch (juce::int64 loudest, juce::int64 length, double sampleRate);

/** Paints the processor's editor as a PNG at the given scale, without a display. The editor
    first follows `stretch` (the audio from snapshotStretch) block by block, its timer ticked
    by hand, so its meters show what that audio does. Returns an error message on failure. */
std::optional<juce::String> paintEditorSnapshot (SatProcessor& processor, const juce::AudioBuffer<float>& stretch,
                                                 float scale, juce::MemoryBlock& png);
