#pragma once

#include "dsp/LatencyAllpass.h"

#include <vector>

namespace sat
{

/** Half-band FIR oversampling by 2, 4, 8 or 16 (one to four 2x stages), sample for sample the
    same as the framework's equiripple oversampler at maximum quality with whole-number latency
    (or, with the audio-band design, as the framework's built stage by stage with those
    designs), at a fraction of its cost.

    Each stage uses the framework's own half-band designer with the framework's transition
    widths and stopband gains per stage (or HalfBandDesign.h's audio-band ones), so the
    coefficients are identical; only the non-zero taps are computed, symmetric pairs are added
    before they are multiplied, and no zeros are stuffed. Every output
    sums its taps in the framework's order, so the results match bit for bit; several outputs are
    computed per vector instead of one at a time. After the last stage down, the same first-order
    allpass as the framework's rounds the latency up to a whole number of samples.

    The arithmetic runs on the instruction set the chain chose (SimdPath.h): written once in
    OversamplerKernels.cpp, compiled for each.

    Not thread-safe; processing allocates nothing and is real-time safe after initProcessing.
*/
class Oversampler
{
public:
    /** The filters of the stages after the first: the framework's (each as steep as the first),
        or only as steep as keeping the audio band clean needs (HalfBandDesign.h). */
    enum class Design
    {
        framework,
        audioBand
    };

    /** numStages 2x stages, 1 to 4, for up to numChannels channels. Designs the filters.
        processingDelay: what the processing between up and down delays, in oversampled samples;
        counted into the latency, which the allpass then makes whole. */
    Oversampler (int numChannels, int numStages, Design design = Design::framework, float processingDelay = 0.0f);
    ~Oversampler();

    Oversampler (const Oversampler&) = delete;
    Oversampler& operator= (const Oversampler&) = delete;

    /** Sizes the buffers for blocks of up to maxBlockSize samples at the base rate, and resets.
        Allocates: call before processing, never on the audio thread. */
    void initProcessing (int maxBlockSize);

    /** Forgets all audio heard so far: the filters' memories and the latency allpass. */
    void reset() noexcept;

    /** Upsamples numSamples (at most the maximum block size) of each channel and returns one
        pointer per channel to numSamples * factor() oversampled samples. They may be changed in
        place, and are what processSamplesDown reads; valid until the next call. */
    float* const* processSamplesUp (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Downsamples the oversampled block (as processSamplesUp returned it, usually processed
        in place) into numSamples of each output channel. The output may be the input that was
        upsampled. */
    void processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept;

    int factor() const noexcept { return 1 << (int) stages.size(); }

    /** Delay from input to output in samples at the base rate: a whole number, as the
        framework reports it (61 for two stages, 65 for three; 56 for three audio-band ones), with
        the processing delay. */
    float getLatencyInSamples() const noexcept { return latency + wholeLatency.delay(); }

    /** The arithmetic instances made from now on run: "avx2", "sse4", "neon", or the x86-64
        baseline ("sse2", or "scalar" where the vector library has no SSE2 build). */
    static const char* simdPath() noexcept;

    /** Makes instances created from now on use the baseline path, as
        NORVA_SIMD=baseline does; false returns to the processor's best. For tests and benchmarks. */
    static void forceBaseline (bool shouldForce) noexcept;

    /** The arithmetic of one path: plain functions, chosen once per instance. */
    struct Kernels;

private:
    /** One 2x stage: the distinct non-zero taps of each half-band filter and, per channel, the
        filters' memories and the stage's oversampled block. */
    struct Stage
    {
        std::vector<float> upTaps, downTaps; // outermost pair first, up to the one next to the centre
        float upCentre = 0.5f, downCentre = 0.5f;
        int upOrder = 0, downOrder = 0;

        struct Channel
        {
            float* upHistory = nullptr;   // the last inputs, doubled, then this block's
            float* block = nullptr;       // the stage's output going up, its input coming down
            float* evenHistory = nullptr; // coming down: the last even samples, then this block's
            float* oddHistory = nullptr;  // coming down: the odd samples, delayed to the centre tap
        };

        std::vector<Channel> channels;

        int upKeep() const noexcept { return 2 * (int) upTaps.size() - 1; }
        int evenKeep() const noexcept { return 2 * (int) downTaps.size() - 1; }
        int oddKeep() const noexcept { return (int) downTaps.size(); }
    };

    void upChannel (int channel, const float* input, int numSamples) noexcept;
    void downChannel (int channel, float* output, int numSamples, int start) noexcept;

    const Kernels* kernels;
    int numChannels;
    int maxBlock = 0;
    std::vector<Stage> stages;
    std::vector<float> memory;
    std::vector<float*> upOutput, downOutput;

    // The filters' latency, worked out as the framework does, and the allpass that makes it whole.
    float latency = 0.0f;
    LatencyAllpass wholeLatency;
};

} // namespace sat
