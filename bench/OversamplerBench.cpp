/*
 * Measures what upsampling and downsampling cost by running each in-house oversampler and its
 * framework counterpart through the same kind of loop. The benchmark functions near the end choose
 * the filter and stage count, then hand over to runFramework or runOurs, which hold the timed
 * loops. StereoBlocks supplies the noise and perFrame turns the measured time into a cost per
 * frame. Output goes to separate buffers, so each iteration reads the same untouched input.
 */
#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/Oversampler.h"
#include "dsp/MinimumPhaseKernels.h"
#include "dsp/SimdPath.h"

#include <juce_dsp/juce_dsp.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// The oversamplers alone, ours against the framework's: one stereo 512-frame block up and
// straight back down (no valve in between); FIR at 4x (two stages) and 8x (three), and Live's
// minimum-phase IIR at 4x.
namespace
{
constexpr int blockFrames = 512;

/** A stereo block of noise to feed in and one to receive the output. */
struct StereoBlocks
{
    StereoBlocks()
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> level (-0.5f, 0.5f);
        for (auto* ch : { &left, &right })
            for (auto& x : *ch)
                x = level (rng);
    }

    // Parentheses matter here: they make 512 zeroed floats, where braces would make a vector
    // holding the single value 512.
    std::vector<float> left = std::vector<float> (blockFrames), right = std::vector<float> (blockFrames);
    std::vector<float> outLeft = std::vector<float> (blockFrames), outRight = std::vector<float> (blockFrames);
    // These point into this object's own vectors, so they must be declared after them, and a copy
    // of the struct would still point at the original's samples.
    const float* in[2] = { left.data(), right.data() };
    float* out[2] = { outLeft.data(), outRight.data() };
};

/** CPU time per stereo frame, shown as e.g. "per_frame=12ns". */
void perFrame (benchmark::State& state)
{
    // The rate is frames per CPU second and kInvert flips it to seconds per frame: 6144 ns per
    // iteration over 512 frames shows as 12 ns.
    state.counters["per_frame"] =
        benchmark::Counter (blockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

using Framework = juce::dsp::Oversampling<float>;

void runFramework (benchmark::State& state, Framework::FilterType type, int stages)
{
    Framework o (2, (size_t) stages, type, true, true);
    o.initProcessing (blockFrames);
    StereoBlocks blocks;
    const juce::dsp::AudioBlock<const float> input (blocks.in, 2, blockFrames);
    juce::dsp::AudioBlock<float> output (blocks.out, 2, blockFrames);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        // Up has to run before down in each pass, because down filters the oversampled samples
        // that up left inside the object.
        auto up = o.processSamplesUp (input);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        o.processSamplesDown (output);
        benchmark::DoNotOptimize (blocks.out[0]);
        benchmark::ClobberMemory();
    }

    state.SetLabel ("framework");
    perFrame (state);
}

// Serves both in-house classes through their common interface. The caller constructs the
// oversampler and sets the label; preparation happens here, outside the timed loop.
template <typename Ours>
void runOurs (benchmark::State& state, Ours& o)
{
    o.initProcessing (blockFrames);
    StereoBlocks blocks;
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        float* up = o.processSamplesUp (blocks.in, 2, blockFrames)[0];
        benchmark::DoNotOptimize (up);
        o.processSamplesDown (blocks.out, 2, blockFrames);
        benchmark::DoNotOptimize (blocks.out[0]);
        benchmark::ClobberMemory();
    }

    perFrame (state);
}

void OversamplerFramework (benchmark::State& state)
{
    runFramework (state, Framework::filterHalfBandFIREquiripple, (int) state.range (0));
}

void OversamplerOurs (benchmark::State& state)
{
    // The flag is set before construction and still holds when the label is read, then it is
    // cleared ahead of the timed loop so that later benchmarks start unforced.
    sat::Oversampler::forceBaseline (state.range (1) != 0);
    sat::Oversampler o (2, (int) state.range (0));
    state.SetLabel (sat::Oversampler::simdPath());
    sat::Oversampler::forceBaseline (false);
    runOurs (state, o);
}

void OversamplerLiveFramework (benchmark::State& state)
{
    runFramework (state, Framework::filterHalfBandPolyphaseIIR, 2);
}

void OversamplerLiveOurs (benchmark::State& state)
{
    sat::MinimumPhaseOversampler o (2, 2);
    state.SetLabel (sat::allpass::stereoKernelsFor (sat::simd::chosenTarget()).name);
    runOurs (state, o);
}
} // namespace

BENCHMARK (OversamplerFramework)->ArgNames ({ "stages" })->Arg (2)->Arg (3)->MinTime (0.2);
// The product gives four runs: two and three stages, each with the baseline flag off and on.
BENCHMARK (OversamplerOurs)->ArgNames ({ "stages", "baseline" })->ArgsProduct ({ { 2, 3 }, { 0, 1 } })->MinTime (0.2);
BENCHMARK (OversamplerLiveFramework)->MinTime (0.2);
BENCHMARK (OversamplerLiveOurs)->MinTime (0.2);
