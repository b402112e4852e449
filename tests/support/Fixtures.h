#pragma once

#include "PluginProcessor.h"

#include "support/Printing.h"
#include "support/Signals.h"

#include <vector>

/** The processor as the tests host it; the signals and measurements are in Signals.h. */
namespace fixtures
{

/** A session-state blob in the framework's XML-in-binary layout around any text (which need
    not be valid XML), as a host hands it back. */
juce::MemoryBlock stateBlob (const std::string& text);

/** Records every value change and gesture the parameters report, as a host sees them. */
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    explicit HostRecorder (SatProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~HostRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { events.add (idOf (index) + " set"); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.add (idOf (index) + (starting ? " begin" : " end"));
    }

    juce::String idOf (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }

    SatProcessor& processor;
    juce::StringArray events;
};

/** Sets a parameter, in its own units, as a host would. */
void setParam (SatProcessor& p, const juce::String& id, float value);

/** Renders channels through the processor in blocks of `blockSize` (last block shorter), as a
    host does. The processor must already be prepared and have the matching layout. */
std::vector<std::vector<float>> render (SatProcessor& p, std::vector<std::vector<float>> channels, int blockSize);

/** Serves the message thread's queue (timers, async updates) for about this long; tests run
    on the message thread without its loop. */
void serveMessages (int milliseconds);

/** A prepared processor with the given layout (inputs, outputs: 1 or 2). */
std::unique_ptr<SatProcessor> makeProcessor (double sampleRate, int blockSize, int inputs = 2, int outputs = 2);

} // namespace fixtures
