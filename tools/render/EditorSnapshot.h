#pragma once

#include "PluginProcessor.h"

#include <optional>

/** Paints the processor's editor into a PNG at the given scale, without a display. The editor
    first follows `audio` for a moment (blocks processed, timer ticks), so its meters show
    what that audio does. Returns an error message on failure. */
std::optional<juce::String> writeEditorSnapshot (SatProcessor& processor, const juce::AudioBuffer<float>& audio,
                                                 const juce::File& png, float scale);
