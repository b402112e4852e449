#pragma once

#include "dsp/BlockDelay.h"
#include "dsp/GainMatch.h"
#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/Oversampler.h"
#include "dsp/Valve.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

struct RenderChainProbe; // the benchmarks' window on the chain's passes

namespace sat
{

/** How the valve stage is oversampled: Live 4x minimum-phase (IIR, a few samples of
    latency), Standard 4x linear-phase (FIR), High 8x linear-phase. */
enum Quality
{
    live = 0,
    standard = 1,
    high = 2
};

/** Everything the chain needs from the knobs for one block, in the parameters' own units
    except mix (0..1). */
struct ChainSettings
{
    Params valve;
    float mix = 1.0f;
    float outputDb = 0.0f;
    bool gainMatch = false;
    bool compare = false;
    int quality = standard;
    bool offlineHigh = false; // renders offline in High, playback padded to High's latency
    bool offline = false;     // the host renders faster than real time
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

/** The whole render chain at the host rate: input scrub, latency-aligned dry copy,
    oversampled valve pair, linear mix, gain match, compare crossfade and output trim.

    Latency: the quality's oversampler's (Live 6, Standard 61, High 65 samples, whole numbers
    at any rate), or High's for every quality when offline High is on, so an export lines up
    with playback; the dry path is delayed to match. Knob changes ramp over 30 ms (compare
    20 ms, the match gain 300 ms); the valve coefficients follow every 32 host samples. A
    change of mode, overdrive or filter crossfades from the old to the new valve
    configuration over 15 ms; a change of oversampling (quality, or going offline in High)
    fades the output out over 10 ms, switches, and fades back in; when the latency moves too
    (a change of quality while playing) it stays silent 200 ms before the fade in, so the
    host's move of its playback to the new latency is not heard. A host that prepares the
    plug-in again meanwhile (VST3 hosts do on a latency change) finds it still silent.

    prepare allocates; process never does unless a block is longer than announced. One
    channel in processes one channel; mono to stereo processes one and copies it.
*/
class RenderChain
{
public:
    RenderChain();
    ~RenderChain();

    /** Always ready for two channels: some hosts prepare before they set the layout they then
        play. A block with one input channel processes one channel. */
    void prepare (double sampleRate, int maxBlockSize, const ChainSettings& initial);

    /** Forgets all audio heard so far (oversampler, valves, dry delay, gain-match followers,
        meters); the smoothers jump to where they were heading. Parameters are untouched. */
    void reset() noexcept;

    /** Processes the buffer in place: numInputs channels in (1 or 2), numOutputs out. */
    void process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, const ChainSettings& settings) noexcept;

    /** The latency in samples at the host rate, as hosts are told; readable from any thread. */
    int latencySamples() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }

    /** The latency the chain will have once it plays with these settings. */
    int latencySamplesFor (const ChainSettings& settings) const noexcept;

    /** The oversampling that plays now. */
    int activeQuality() const noexcept { return activePath; }

    MeterFeed meters;

    static constexpr int maxOversamplingFactor = 8;
    static constexpr int chunkLength = 32;        // host samples per valve-coefficient update
    static constexpr double switchFadeSeconds = 0.015;
    static constexpr double qualityFadeSeconds = 0.01;
    // Silence between the fade out and the fade in when the latency moves while playing: a
    // host moves its playback to the new latency some tens of milliseconds after the change
    // (Ardour: 20 to 60 ms), and that jump must fall into silence, not into the sound.
    static constexpr double qualityHoldSeconds = 0.2;

private:
    void copyInputAndDelayDry (const juce::AudioBuffer<float>& buffer, int numInputs, int numChannels, int n) noexcept;
    void runValves (int numChannels, int n, const Params& p) noexcept;
    void mixMatchAndTrim (int numChannels, int n, const ChainSettings& settings) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int numChannels, int numOutputs, int n) const noexcept;
    void publishValveMeters (int numChannels) noexcept;

    bool switchesDiffer (const Params& a, const Params& b) const noexcept;
    int pathFor (const ChainSettings& settings) const noexcept;
    void followQualitySettings (const ChainSettings& settings) noexcept;
    void usePath (int path, int latency) noexcept;
    void applyQualityFade (juce::AudioBuffer<float>& buffer, int numOutputs, int n) noexcept;
    void processValves (std::array<Valve, 2>& pair, float* const* channels, int numChannels, int count, const Params& p,
                        const Curve& curve) noexcept;

    /** curveFor for the knobs of a chunk, worked out again only when one of them has moved
        (it takes three library calls, every 32 samples); the knobs rest far more than they move. */
    const Curve& curveOf (float drive, float bias, const Params& switches, float level) noexcept;

    /** One quality's oversampling: Live through minimum-phase IIR half-bands, Standard and
        High through polyphase FIR; both ours, each giving the framework's output for the same
        filters bit for bit at a fraction of its cost. */
    struct OversamplingPath
    {
        std::unique_ptr<MinimumPhaseOversampler> iir;
        std::unique_ptr<Oversampler> fir;

        void init (int maxBlock);
        void reset() noexcept;
        int latency() const noexcept;
        float* const* up (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;
        void down (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;
    };

    // One path per quality, all made in prepare so a switch never allocates.
    std::array<OversamplingPath, 3> paths;
    std::array<int, 3> pathLatency {};
    OversamplingPath* oversampler = nullptr;
    int oversamplingFactor = 4;
    int activePath = standard;

    // Lower-latency paths are padded to the reported latency when offline High is on.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> wetPadding { 256 };
    int padding = 0;
    std::atomic<int> reportedLatency { 0 };

    // The brief mute around a change of oversampling: gain, per-sample step, direction.
    float qualityGain = 1.0f, qualityStep = 1.0f;
    int qualityFade = 0; // -1 fading out, +1 fading in, 0 steady
    int qualityHold = 0, qualityHoldLength = 0; // silent samples left before the fade in

    std::array<Valve, 2> valves, fadingValves;
    BlockDelay dryDelay;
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
    float lastBias = 5.0f;

    struct CurveMemo
    {
        float drive = -1.0f, bias = -1.0f, level = -1.0f; // no knob's value: the first call fills it
        int mode = triode;
        bool overdrive = false;
        Curve curve;
    };
    CurveMemo curveMemo;

    friend struct ::RenderChainProbe; // the benchmarks time the chain's passes one by one
};

} // namespace sat
