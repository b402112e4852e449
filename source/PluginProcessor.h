#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

#include "params/ChainAdapter.h"
#include "dsp/RenderChain.h"
#include "host/RestoreAnnouncement.h"
#include "state/Session.h"

/** The host shell: what hosts talk to. The session (parameters, presets, A/B slots, undo,
    editor settings: state::Session) and the render chain are its parts; it forwards programs
    and state to the session, reports the chain's latency (its tail is 0 s), and plays each
    block as a settings snapshot through the chain.

    Threads: processBlock runs on the audio thread and never allocates. It takes locks, the
    framework's own, only in the first block after a session was restored or the A/B slots
    swapped, to announce the new values (host::RestoreAnnouncement). An A/B switch
    a host makes on the audio thread swaps the slots there (AbSlots: a try for their lock,
    never a wait, and the same listener locks as the host's own automation). A new
    latency is reported from the message thread. Program changes and restores may come from
    a host thread; everything else runs on the message thread. The parameter atomics and the
    chain's meter feed and latency are all that the audio thread shares.
*/
class SatProcessor final : public juce::AudioProcessor, private juce::Timer, private presets::Bank::Listener
{
public:
    SatProcessor();
    ~SatProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, saying whether the state was taken: one that cannot be read is
        refused and nothing changes. */
    bool restoreSession (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout() { return params::createLayout(); }

    /** The six valve-shaping knobs as one record; lock-free, callable from any thread. */
    sat::Params currentParams() const noexcept { return params::valveParams (session.parameterReader()); }

    /** Everything the chain reads for a block; lock-free, callable from any thread. */
    sat::ChainSettings currentSettings() const noexcept;

    /** What the editor's meters read (written by the audio thread; tests may write it too). */
    const sat::MeterFeed& meters() const noexcept { return chain.meters; }
    sat::MeterFeed& meters() noexcept { return chain.meters; }

    /** Everything a saved project holds: what the editor works on. */
    state::Session& sessionState() noexcept { return session; }
    const state::Session& sessionState() const noexcept { return session; }

private:
    void presetSelected (int index) override;
    void timerCallback() override;

    state::Session session;
    sat::RenderChain chain;

    host::RestoreAnnouncement announcement { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatProcessor)
};
