#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SatProcessor;

/** The plug-in window. For now the framework's generic parameter editor. */
class SatEditor final : public juce::GenericAudioProcessorEditor
{
public:
    explicit SatEditor (SatProcessor&);
};
