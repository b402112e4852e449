#pragma once

#include "dsp/BlockDelay.h"
#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/Oversampler.h"
#include "dsp/Valve.h"
#include "dsp/chain/ChainSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace sat
{

/** The oversampled valve pair: up-sampling by the playing quality's oversampler, the valves,
    down-sampling, and the padding that brings a lower quality to a higher one's latency (offline
    High's playback).

    The drive, bias and output-valve knobs ramp over 30 ms and the valves' coefficients follow
    every 32 host samples. A change of mode, overdrive or filter crossfades from the old to the
    new valve configuration over 15 ms. Latency: the playing oversampler's (a whole number of
    samples at any rate) plus the padding. prepare allocates all three
    qualities' oversamplers, so a switch never does.
*/
class ValveStage
{
public:
    static constexpr int maxOversamplingFactor = 8;
    static constexpr int chunkLength = 32; // host samples per valve-coefficient update
    static constexpr double switchFadeSeconds = 0.015;

    ValveStage();
    ~ValveStage();

    void prepare (double sampleRate, int maxBlockSize, const Params& initial);

    /** Makes room for blocks of blockSize frames (see DryPath::growTo). */
    void growTo (int blockSize);

    /** Forgets all audio heard: oversampler, valves, padding; the ramps jump to their targets. */
    void reset() noexcept;

    /** Plays through the quality's oversampler from now on, padded to latency samples when that
        is more than the oversampler's own; forgets the oversampler's and the padding's past. */
    void use (Quality quality, int latency) noexcept;

    /** Processes numChannels channels of wet in place. */
    void process (juce::AudioBuffer<float>& wet, int numChannels, int n, const Params& knobs) noexcept;

    int latency() const noexcept { return latencyOf (playing) + padding.getDelay(); }

    /** A quality's oversampler latency at the prepared rate (0 before prepare). */
    int latencyOf (Quality quality) const noexcept { return oversamplerLatency[(size_t) quality]; }

    Quality quality() const noexcept { return playing; }

    /** The valves' input envelope (the channels' mean) and the bias now playing, for the meter. */
    double envelope (int numChannels) const noexcept;
    float bias() const noexcept { return lastBias; }

private:
    /** One quality's oversampling: Live through minimum-phase IIR half-bands, Standard and
        High through polyphase FIR (High's later stages the short audio-band designs); both
        ours, each giving the framework's output for the same filters bit for bit at a fraction
        of its cost. */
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

    void followSwitches (const Params& knobs) noexcept;
    void runValves (float* const* up, int numChannels, int n, const Params& knobs) noexcept;
    void processPair (std::array<Valve, 2>& pair, float* const* channels, int numChannels, int count,
                      const Curve& curve, bool lowPass) noexcept;

    /** curveFor for the knobs of a chunk, worked out again only when one of them has moved
        (it takes three library calls, every 32 samples); the knobs rest far more than they move. */
    const Curve& curveOf (float drive, float bias, const Params& switches, float level) noexcept;

    std::array<OversamplingPath, 3> paths;
    std::array<int, 3> oversamplerLatency {};
    OversamplingPath* oversampler = nullptr;
    Quality playing = Quality::standard;
    int oversamplingFactor = 4;
    double sampleRate = 48000.0;

    BlockDelay padding;
    juce::AudioBuffer<float> unpadded;

    juce::SmoothedValue<float> driveSmooth, biasSmooth, outLevelSmooth;
    float lastBias = 5.0f;

    // The valve configuration (mode, overdrive, filter) playing now, the one fading out, and
    // how far the crossfade between them has come (oversampled samples left of fadeLength).
    std::array<Valve, 2> valves, fadingValves;
    Params active, fadingFrom;
    int fadeRemaining = 0, fadeLength = 1;
    juce::AudioBuffer<float> fadeBuffer;

    struct CurveMemo
    {
        float drive = -1.0f, bias = -1.0f, level = -1.0f; // no knob's value: the first call fills it
        Mode mode = Mode::triode;
        bool overdrive = false;
        Curve curve;
    };
    CurveMemo curveMemo;
};

} // namespace sat
