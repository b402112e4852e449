#include "PluginProcessor.h"
#include "PluginEditor.h"

SatProcessor::SatProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      session (*this)
{
    session.presetBank().addListener (this);

    // The framework's report of a new latency takes the processor's listener lock and, in a
    // VST3 host, posts a message: neither belongs on the audio thread, where a quality change
    // happens. The message thread looks 25 times a second instead.
    startTimer (40);
}

SatProcessor::~SatProcessor()
{
    stopTimer();
    session.presetBank().removeListener (this);
}

void SatProcessor::presetSelected (int)
{
    // Every load, from the editor's bar too, reaches the host's program list.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String SatProcessor::getName() const { return "NORVA Saturator"; }

double SatProcessor::getTailLengthSeconds() const { return 0.0; }
bool SatProcessor::acceptsMidi() const { return false; }
bool SatProcessor::producesMidi() const { return false; }
bool SatProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SatProcessor::createEditor() { return new SatEditor (*this); }
bool SatProcessor::hasEditor() const { return true; }

//==============================================================================
int SatProcessor::getNumPrograms() { return std::max (1, (int) session.presetBank().presets().size()); }

int SatProcessor::getCurrentProgram()
{
    // A foreign or hand-edited session may hold an index past the list: hosts get 0 for it.
    const auto& bank = session.presetBank();
    const auto current = bank.current();
    return bank.isValid (current) ? current : 0;
}

void SatProcessor::setCurrentProgram (int index)
{
    // Hosts set the program they saved after restoring a session; when it is already the
    // current one, the restored edits stay (reloading would throw them away).
    auto& bank = session.presetBank();
    if (index == bank.current())
        return;
    bank.load (index);
}

const juce::String SatProcessor::getProgramName (int index) { return session.presetBank().displayName (index); }
void SatProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
bool SatProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void SatProcessor::getStateInformation (juce::MemoryBlock& destData) { destData = session.save(); }

void SatProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreSession (data, sizeInBytes); }

bool SatProcessor::restoreSession (const void* data, int sizeInBytes)
{
    if (! session.restore (data, sizeInBytes))
        return false;
    announcePending.store (true);
    return true;
}

void SatProcessor::announceParameters() noexcept
{
    // Not to an LV2 host: there each value would go out as a patch:Set event, which the
    // framework's own LV2 host queues in a growing buffer on the audio thread (an allocation
    // while processing, seen in pluginval) and Ardour ignores. LV2 hosts keep their own values.
    if (wrapperType == wrapperType_LV2)
        return;
    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

//==============================================================================
sat::ChainSettings SatProcessor::currentSettings() const noexcept
{
    return params::chainSettings (session.parameterReader(), isNonRealtime());
}

void SatProcessor::reportLatency (int samples)
{
    // Hosts are told only when it changes: some restart the plug-in on every report.
    if (samples != getLatencySamples())
        setLatencySamples (samples);
}

void SatProcessor::timerCallback()
{
    reportLatency (chain.latencySamples());
    session.abSlots().follow(); // an A/B switch that found the slots busy, while no audio plays
}

void SatProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    chain.prepare (sampleRate, samplesPerBlock, currentSettings());
    reportLatency (chain.latencySamples());
}

void SatProcessor::releaseResources() {}

void SatProcessor::reset() { chain.reset(); }

void SatProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto& slots = session.abSlots();
    slots.followOnAudioThread(); // a switch that found the slots busy when the host made it
    const bool restored = announcePending.load (std::memory_order_relaxed) && announcePending.exchange (false);
    if (slots.takeUnannouncedSwap() || restored)
        announceParameters();

    chain.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), currentSettings());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SatProcessor(); }
