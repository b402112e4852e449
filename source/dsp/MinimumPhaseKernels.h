#pragma once

#include "dsp/LatencyAllpass.h"
#include "dsp/SimdPath.h"

#include <array>
#include <cstddef>

namespace sat
{

/*  The minimum-phase oversampler's allpass cascades. Each allpass y = a·x + m, then
    m = x - a·y, as the framework writes it; going up, the direct cascade gives the even output
    and the delayed one the odd; coming down, the output is half the sum of the direct path's
    output and the delayed path's previous one.

    The coefficient and memory lists hold four lanes per allpass: the direct path's for channel
    c at c, the delayed path's at 2 + c (zero where the delayed path is one allpass short). */
namespace allpass
{
constexpr int lanes = 4;
constexpr std::size_t mostAllpasses = 12; // per path; the framework's designs for 2x to 16x take at most 4

inline float cascade (float input, const float* coefficients, float* memory, int count, int lane) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto alpha = coefficients[lanes * k + lane];
        auto& m = memory[lanes * k + lane];
        const auto output = alpha * input + m;
        m = input - alpha * output;
        input = output;
    }

    return input;
}

/** One channel up: n samples in, 2n out. */
inline void upOne (const float* in, float* out, int n, const float* coefficients, float* memory, int direct,
                   int delayed, int channel) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = cascade (in[i], coefficients, memory, direct, channel);
        out[2 * i + 1] = cascade (in[i], coefficients, memory, delayed, 2 + channel);
    }
}

/** One channel down: 2n samples in, n out; delay holds the delayed path's last output. */
inline void downOne (const float* in, float* out, int n, const float* coefficients, float* memory, int direct,
                     int delayed, int channel, float& delay) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto directOut = cascade (in[2 * i], coefficients, memory, direct, channel);
        out[i] = (delay + directOut) * 0.5f;
        delay = cascade (in[2 * i + 1], coefficients, memory, delayed, 2 + channel);
    }
}

/** Both channels at once, for one instruction set: the four cascades side by side, each lane
    doing upOne's and downOne's operations in their order, so each channel gets the bits it
    would get alone. Indexed by the direct path's number of allpasses, less one; the delayed
    path has as many, or one fewer (delayedShort). */
struct StereoKernels
{
    using Up = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
                         float* memory, bool delayedShort) noexcept;
    using Down = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n,
                           const float* coefficients, float* memory, bool delayedShort,
                           std::array<float, 2>& delay) noexcept;

    std::array<Up, mostAllpasses> up;
    std::array<Down, mostAllpasses> down;

    /** Two 2x stages in one pass, sample by sample through both: the first stage's outputs go
        straight into the second (or, coming down, the second's into the first) without a block
        in between. Each cascade is bound by its chain from one sample to the next; run as one
        loop, the two stages' chains overlap instead of following each other. The same bits as
        the stages one after the other. Indexed by each stage's direct path's number of
        allpasses less one, up to fusedAllpasses; null where the instruction set has one lane.
        Coming down, the allpass that makes the latency whole runs in the same pass, where
        there is one (latency not null). */
    struct StageCascades
    {
        const float* coefficients;
        float* memory;
        bool delayedShort;
    };

    static constexpr std::size_t fusedAllpasses = 4;

    using UpTwo = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const StageCascades& first, const StageCascades& second) noexcept;
    using DownTwo = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n,
                              const StageCascades& first, const StageCascades& second, std::array<float, 2>& firstDelay,
                              std::array<float, 2>& secondDelay, LatencyAllpass::Pair* latency) noexcept;

    std::array<std::array<UpTwo, fusedAllpasses>, fusedAllpasses> upTwo;
    std::array<std::array<DownTwo, fusedAllpasses>, fusedAllpasses> downTwo;

    const char* name;
};

/** The kernels compiled for an instruction set (the baseline's where that one is not built). */
const StereoKernels& stereoKernelsFor (simd::Target target) noexcept;

} // namespace allpass
} // namespace sat
