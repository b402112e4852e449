#pragma once

#include "dsp/Lanes.h"
#include "dsp/LatencyAllpass.h"
#include "dsp/SimdPath.h"

#include <array>
#include <cstddef>
#include <utility>

namespace sat
{

/*  The minimum-phase oversampler's allpass cascades. Each allpass y = a·x + m, then
    m = x - a·y, as the framework writes it (AllpassCascades-inl.h, the one text for one lane and
    for every instruction set's vectors); going up, the direct cascade gives the even output
    and the delayed one the odd; coming down, the output is half the sum of the direct path's
    output and the delayed path's previous one.

    The coefficient and memory lists hold four lanes per allpass: the direct path's for channel
    c at c, the delayed path's at 2 + c (zero where the delayed path is one allpass short). */
namespace allpass
{
constexpr int lanes = 4;
constexpr std::size_t mostAllpasses = 4; // per path: the framework's designs for 2x to 16x take at most 4

#include "dsp/AllpassCascades-inl.h"

/** One channel up through the stage's K-allpass cascades: n samples in, 2n out. */
template <std::size_t K>
void upOne (const float* in, float* out, int n, const float* coefficients, float* memory, bool delayedShort,
            int channel) noexcept
{
    using L = ScalarLanes<float>;
    Cascades<L, K> direct (coefficients + channel, memory + channel, true);
    Cascades<L, K> delayed (coefficients + 2 + channel, memory + 2 + channel, ! delayedShort);

    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = direct (in[i]);
        out[2 * i + 1] = delayed (in[i]);
    }
}

/** One channel down: 2n samples in, n out; delay holds the delayed path's last output. */
template <std::size_t K>
void downOne (const float* in, float* out, int n, const float* coefficients, float* memory, bool delayedShort,
              int channel, float& delay) noexcept
{
    using L = ScalarLanes<float>;
    Cascades<L, K> direct (coefficients + channel, memory + channel, true);
    Cascades<L, K> delayed (coefficients + 2 + channel, memory + 2 + channel, ! delayedShort);

    for (int i = 0; i < n; ++i)
    {
        const auto directOut = direct (in[2 * i]);
        out[i] = (delay + directOut) * 0.5f;
        delay = delayed (in[2 * i + 1]);
    }
}

/** upOne and downOne for each number of allpasses, indexed by it less one. */
using UpOne = void (*) (const float*, float*, int, const float*, float*, bool, int) noexcept;
using DownOne = void (*) (const float*, float*, int, const float*, float*, bool, int, float&) noexcept;

template <std::size_t... Ks>
constexpr std::array<UpOne, sizeof...(Ks)> upOneTable (std::index_sequence<Ks...>)
{
    return { &upOne<Ks + 1>... };
}

template <std::size_t... Ks>
constexpr std::array<DownOne, sizeof...(Ks)> downOneTable (std::index_sequence<Ks...>)
{
    return { &downOne<Ks + 1>... };
}

inline constexpr auto upOnes = upOneTable (std::make_index_sequence<mostAllpasses>());
inline constexpr auto downOnes = downOneTable (std::make_index_sequence<mostAllpasses>());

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
        the stages one after the other. Built for Live's two stages only (their direct paths'
        numbers of allpasses, first stage first: fusedUp and fusedDown); null where the
        instruction set has one lane. Coming down, the allpass that makes the latency whole
        runs in the same pass, where there is one (latency not null). */
    struct StageCascades
    {
        const float* coefficients;
        float* memory;
        bool delayedShort;
    };

    static constexpr std::array<std::size_t, 2> fusedUp { 4, 3 }, fusedDown { 3, 2 };

    using UpTwo = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const StageCascades& first, const StageCascades& second) noexcept;
    using DownTwo = void (*) (const float* inL, const float* inR, float* outL, float* outR, int n,
                              const StageCascades& first, const StageCascades& second, std::array<float, 2>& firstDelay,
                              std::array<float, 2>& secondDelay, LatencyAllpass::Pair* latency) noexcept;

    UpTwo upTwo;
    DownTwo downTwo;

    const char* name;
};

/** The kernels compiled for an instruction set (the baseline's where that one is not built). */
const StereoKernels& stereoKernelsFor (simd::Target target) noexcept;

} // namespace allpass
} // namespace sat
