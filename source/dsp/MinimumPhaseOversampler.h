#pragma once

#include "dsp/LatencyAllpass.h"
#include "dsp/MinimumPhaseKernels.h"

#include <array>
#include <vector>

namespace sat
{

/** Minimum-phase oversampling by 2, 4, 8 or 16 (one to four 2x stages) for one or two channels,
    sample for sample the same as the framework's polyphase IIR oversampler at maximum quality
    with whole-number latency, at a fraction of its cost (the oversampler benchmarks compare them).

    Each stage is the framework's own half-band design: two cascades of first-order allpasses
    (a direct and a delayed path), with the same coefficients. The framework runs the four
    cascades of a stereo stage (two paths, two channels) one after another; here they run side
    by side in the four lanes of a 128-bit vector (MinimumPhaseKernels.cpp, on the instruction
    set the chain chose), each lane doing the framework's operations in its order, so the
    results are the same to the bit. Two stages for two channels (Live's 4x) run as one pass,
    sample by sample through both stages and the latency allpass, so that their chains of
    dependent operations overlap. One channel takes the plain path, written as the framework
    writes it.

    Latency: a few samples (Live's 4x: 6 at any rate), whole, as the framework reports it.
    Not thread-safe; processing allocates nothing and is real-time safe after initProcessing.
*/
class MinimumPhaseOversampler
{
public:
    /** numStages 2x stages, 1 to 4, for up to numChannels (1 or 2) channels. Designs the filters. */
    MinimumPhaseOversampler (int numChannels, int numStages);

    MinimumPhaseOversampler (const MinimumPhaseOversampler&) = delete;
    MinimumPhaseOversampler& operator= (const MinimumPhaseOversampler&) = delete;

    /** Sizes the buffers for blocks of up to maxBlockSize samples at the base rate, and resets.
        Allocates: call before processing, never on the audio thread. */
    void initProcessing (int maxBlockSize);

    /** Forgets all audio heard so far. */
    void reset() noexcept;

    /** Upsamples numSamples (at most the maximum block size) of each channel and returns one
        pointer per channel to numSamples * factor() samples, to be changed in place if wanted
        and read back by processSamplesDown; valid until the next call. */
    float* const* processSamplesUp (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Downsamples the oversampled block into numSamples of each output channel. */
    void processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept;

    int factor() const noexcept { return 1 << (int) stages.size(); }

    /** Delay from input to output in samples at the base rate: a whole number. */
    float getLatencyInSamples() const noexcept { return latency + wholeLatency.delay(); }

private:
    /** One direction of a 2x stage: its allpass cascades and their memories, four lanes per
        allpass: left direct, right direct, left delayed, right delayed. The delayed path has as
        many allpasses as the direct one, or one fewer (then its lanes of the last are unused). */
    struct Cascades
    {
        int direct = 0, delayed = 0;
        std::vector<float> coefficients; // 4 per allpass: direct, direct, delayed, delayed
        std::vector<float> memory;       // 4 per allpass, in the same lanes
    };

    struct Stage
    {
        Cascades up, down;
        std::array<float, 2> downDelay {};       // coming down: each channel's last delayed-path output
        std::array<std::vector<float>, 2> block; // the stage's oversampled output, per channel
    };

    void up (Stage&, const float* const* input, int channels, int n) noexcept;
    void down (Stage&, float* const* output, int channels, int n) noexcept;
    void downStageByStage (float* const* output, int channels, int n) noexcept;

    static allpass::StereoKernels::StageCascades cascadesOf (Cascades&) noexcept;

    const allpass::StereoKernels* stereo;

    // Two stages for two channels as one pass (allpass::StereoKernels::upTwo), chosen when the
    // stages are designed; null where there are not two of each or the instruction set has
    // no such pass.
    allpass::StereoKernels::UpTwo fusedUp = nullptr;
    allpass::StereoKernels::DownTwo fusedDown = nullptr;
    int numChannels;
    int maxBlock = 0;
    std::vector<Stage> stages;
    std::array<float*, 2> upOutput {}; // the last stage's blocks
    float latency = 0.0f;
    LatencyAllpass wholeLatency;
};

} // namespace sat
