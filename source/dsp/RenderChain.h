#pragma once

#include "dsp/GainMatch.h"
#include "dsp/Valve.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

struct RenderChainProbe; // the benchmarks' window on the chain's passes

namespace sat
{

/** Everything the chain needs from the knobs for one block, in the parameters' own units
    except mix (0..1). */
struct ChainSettings
{
    Params valve;
    float mix = 1.0f;
    float outputDb = 0.0f;
    bool gainMatch = false;
    bool compare = false;
};

/** What the chain publishes for the editor's meters, written once per block by the audio
    thread and read by the message thread at any time. */
struct MeterFeed
{
    std::atomic<float> valveCurrent { 0.55f };
    std::atomic<float> valveActivity { 0.0f };
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<float> matchGainDb { 0.0f };

    void reset() noexcept;
};

/** The valve current the meter shows, 0..1: the idle current rises with the bias
    (0.22 + 0.065 per bias unit) and sags by up to 27 % under a hot signal. */
double valveCurrentFor (double bias, double envelope) noexcept;

/** The whole render chain at the host rate: input scrub, latency-aligned dry copy, 4x
    oversampled valve pair, linear mix, gain match, compare crossfade and output trim.

    Latency: the oversampler's (61 samples at maximum quality, any rate); the dry path is
    delayed by the same fractional amount. Knob changes ramp over 30 ms (compare 20 ms, the
    match gain 300 ms); the valve coefficients follow every 32 host samples. A change of mode,
    overdrive or filter crossfades from the old to the new valve configuration over 15 ms.

    prepare allocates; process never does unless a block is longer than announced. One
    channel in processes one channel; mono to stereo processes one and copies it.
*/
class RenderChain
{
public:
    RenderChain();
    ~RenderChain();

    /** numChannels: how many channels the host will send in (1 or 2). */
    void prepare (double sampleRate, int maxBlockSize, int numChannels, const ChainSettings& initial);

    /** Forgets all audio heard so far (oversampler, valves, dry delay, gain-match followers,
        meters); the smoothers jump to where they were heading. Parameters are untouched. */
    void reset() noexcept;

    /** Processes the buffer in place: numInputs channels in (1 or 2), numOutputs out. */
    void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept;

    /** The latency in samples at the host rate, fractional, and rounded as hosts are told. */
    float latency() const noexcept { return oversamplingLatency; }
    int latencySamples() const noexcept { return (int) std::lround (oversamplingLatency); }

    MeterFeed meters;

    static constexpr int oversamplingStages = 2; // 2 x 2x = 4x
    static constexpr int oversamplingFactor = 1 << oversamplingStages;
    static constexpr int chunkLength = 32;        // host samples per valve-coefficient update
    static constexpr double switchFadeSeconds = 0.015;

private:
    void copyInputAndDelayDry (const juce::AudioBuffer<float>& buffer, int numInputs, int numChannels, int n) noexcept;
    void runValves (int numChannels, int n, const Params& p) noexcept;
    void mixMatchAndTrim (int numChannels, int n, const ChainSettings& settings) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int numChannels, int numOutputs, int n) const noexcept;
    void publishValveMeters (int numChannels) noexcept;

    bool switchesDiffer (const Params& a, const Params& b) const noexcept;
    void processValves (std::array<Valve, 2>& pair, float* const* channels, int numChannels, int count, const Params& p,
                        const Curve& curve) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<Valve, 2> valves, fadingValves;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay { 4096 };
    juce::AudioBuffer<float> dryBuffer, wetBuffer, fadeBuffer;

    juce::SmoothedValue<float> mixSmooth, outputSmooth, compareSmooth;
    juce::SmoothedValue<float> driveSmooth, biasSmooth, outLevelSmooth;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> matchSmooth { 1.0f };
    GainMatch gainMatch;

    // The valve configuration (mode, overdrive, filter) playing now, the one fading out, and
    // how far the crossfade between them has come (oversampled samples left, per-sample step).
    Params active, fadingFrom;
    int fadeRemaining = 0, fadeLength = 1;

    double sampleRate = 48000.0;
    int preparedChannels = 2;
    float oversamplingLatency = 0.0f;
    float lastBias = 5.0f;

    friend struct ::RenderChainProbe; // the benchmarks time the chain's passes one by one
};

} // namespace sat
