#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds of music made in code, for hearing the plug-in with nothing to hand:
    a bass line under a plucked chord, stereo. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
