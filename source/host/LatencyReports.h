#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace host
{

/** Tells the host a latency only when it differs from the one reported: some hosts restart the
    plug-in on every report. Message thread: the framework's report takes the processor's
    listener lock and, in a VST3 host, posts a message. */
inline void reportLatency (juce::AudioProcessor& processor, int samples)
{
    if (samples != processor.getLatencySamples())
        processor.setLatencySamples (samples);
}

} // namespace host
