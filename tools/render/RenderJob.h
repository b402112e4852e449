#pragma once

#include "PluginProcessor.h"

#include <functional>

/** One file through the processor: what to render and where to. */
struct RenderRequest
{
    juce::File input;     // none: the demonstration signal
    juce::File output;    // none: render without writing audio (for an editor snapshot alone)
    juce::File editorPng; // none: no snapshot
    float editorScale = 1.0f;
    int blockSize = 512;
    bool keepLatency = false;
    bool stereo = false;                                      // a mono input renders to stereo
    std::function<void (double done, double total)> progress; // seconds of input; from the rendering thread
};

/** What became of a request, for the summary. */
struct RenderResult
{
    juce::String error; // empty when everything was written
    juce::String inputName;
    double sampleRate = 0.0;
    int inputChannels = 0, outputChannels = 0, latency = 0;
    juce::int64 length = 0, promisedLength = 0; // frames rendered, frames the input's header promised
    float inputPeak = 0.0f, outputPeak = 0.0f;

    bool ok() const { return error.isEmpty(); }
    bool truncated() const { return promisedLength > length; }

    /** The warning for a truncated input. */
    juce::String truncationWarning() const;
};

/** Renders a request with a processor that already has its preset and settings. The audio and
    the snapshot are written both or neither: each goes to a temporary file beside its target,
    and both move into place only once both are complete. */
RenderResult renderFile (SatProcessor& processor, const RenderRequest& request);

/** Level in dBFS, as the summaries show it. */
juce::String dbfs (float peak);
