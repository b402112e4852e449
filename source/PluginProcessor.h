#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "dsp/Valve.h"
#include "presets/Presets.h"

#include <array>
#include <atomic>
#include <memory>

/** The processor hosts talk to: ten parameters, 22 factory programs, session state and the
    render chain (4x oversampled valve stage, latency-aligned dry mix, gain match, compare
    and trim). Its latency is the oversampler's; its tail is 0 s.

    Threads: processBlock runs on the audio thread and takes no locks; everything else runs
    on the message thread. The parameter atomics and the five meter values below are all
    that the two share.
*/
class SatProcessor final : public juce::AudioProcessor
{
public:
    SatProcessor();
    ~SatProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The six valve-shaping knobs as one record; lock-free, callable from any thread. */
    sat::Params currentParams() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

private:
    // Raw-value atomics of the parameters, looked up once so the audio thread never searches.
    std::atomic<float>* rawDrive;
    std::atomic<float>* rawBias;
    std::atomic<float>* rawMode;
    std::atomic<float>* rawOverdrive;
    std::atomic<float>* rawFilter;
    std::atomic<float>* rawOutLevel;
    std::atomic<float>* rawMix;
    std::atomic<float>* rawOutput;
    std::atomic<float>* rawGainMatch;
    std::atomic<float>* rawCompare;

public:
    presets::Bank bank;

    // Meter feed, written once per processed block, read by the editor at any time.
    std::atomic<float> valveCurrent { 0.55f };
    std::atomic<float> valveActivity { 0.0f };
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<float> matchGainDb { 0.0f };

private:
    void copyInputAndDelayDry (const juce::AudioBuffer<float>& buffer, int numInputs, int n) noexcept;
    void runValves (int n, const sat::Params& p) noexcept;
    void mixMatchAndTrim (int n) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int numOutputs, int n) const noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<sat::Valve, 2> valves;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay { 4096 };
    juce::AudioBuffer<float> dryBuffer, wetBuffer;

    juce::SmoothedValue<float> mixSmooth, outputSmooth, compareSmooth;
    juce::SmoothedValue<float> driveSmooth, biasSmooth, outLevelSmooth;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> matchSmooth { 1.0f };

    double dryPower = 0.0, wetPower = 0.0, powerCoef = 0.0;
    float oversamplingLatency = 0.0f;
    float lastBias = 5.0f;

    friend struct RenderChainProbe; // the benchmarks time the chain's passes one by one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatProcessor)
};
