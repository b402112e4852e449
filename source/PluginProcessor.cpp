/*
 * Connects the host's calls to a session and a render chain. Saved state and program requests go
 * to the session, while each audio block goes through the chain with settings read from the
 * session's parameters just before it. A 40 ms timer covers what the audio callback leaves over:
 * it reports the chain's latency and lets the A/B slots catch up. A successful restore only arms
 * an announcement, which a later block delivers.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "host/LatencyReports.h"
#include "host/ProgramRequests.h"

SatProcessor::SatProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      session (*this)
{
    session.presetBank().addListener (this);

    // A quality change happens on the audio thread, where no latency may be reported
    // (host::reportLatency): the message thread looks 25 times a second instead.
    startTimer (40);
}

SatProcessor::~SatProcessor()
{
    // The timer stops first because its callback uses both the chain and the session, which are
    // destroyed before the timer base class is.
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
    auto& bank = session.presetBank();
    if (host::loadsProgram (index, bank.current()))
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

    // Equal layouts pass, and so does mono into stereo. Stereo into mono is refused, as is a
    // disabled input, since it matches neither allowed output.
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
    // A refused state returns before arming, so no announcement is prepared for values that did
    // not change.
    if (! session.restore (data, sizeInBytes))
        return false;
    announcement.arm();
    return true;
}

//==============================================================================
sat::ChainSettings SatProcessor::currentSettings() const noexcept
{
    return params::chainSettings (session.parameterReader(), isNonRealtime());
}

void SatProcessor::timerCallback()
{
    host::reportLatency (*this, chain.latencySamples());
    session.abSlots().follow(); // an A/B switch that found the slots busy, while no audio plays
}

void SatProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The chain is prepared with the current settings first, so the latency reported next belongs
    // to them and the host need not wait up to 40 ms for the timer.
    chain.prepare (sampleRate, samplesPerBlock, currentSettings());
    host::reportLatency (*this, chain.latencySamples());
}

void SatProcessor::releaseResources() {}

void SatProcessor::reset() { chain.reset(); }

void SatProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto& slots = session.abSlots();
    slots.followOnAudioThread(); // a switch that found the slots busy when the host made it
    // Comes after the follow, so a swap completed just above can be announced in this same block.
    // The swap query is an argument and so runs every block, whether or not a restore is armed.
    announcement.announceIfDue (slots.takeUnannouncedSwap());

    // Settings are read last, after any slot swap, so this block already plays the new slot's
    // values. The channel counts can differ: a mono to stereo layout passes 1 and 2.
    chain.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels(), currentSettings());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SatProcessor(); }
