// The minimum-phase oversampler's two-channel cascades: the cascades as AllpassCascades-inl.h
// writes them, on Highway's vectors, compiled for each instruction set the chain dispatches to
// (SimdPath.h); see ValveKernels.cpp. Four float lanes (one 128-bit vector) hold the four
// cascades; a build with a single lane runs the channels one after the other.

#include "dsp/MinimumPhaseKernels.h"

#include "dsp/SimdHighway.h"

#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/MinimumPhaseKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "dsp/HighwayLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace sat::allpass::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Internal to each instruction set's build; the dispatch below names them through it.
namespace
{

#if HWY_TARGET == HWY_SCALAR

template <std::size_t K>
void upBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
             float* memory, bool delayedShort) noexcept
{
    upOne<K> (inL, outL, n, coefficients, memory, delayedShort, 0);
    upOne<K> (inR, outR, n, coefficients, memory, delayedShort, 1);
}

template <std::size_t K>
void downBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
               float* memory, bool delayedShort, std::array<float, 2>& delay) noexcept
{
    downOne<K> (inL, outL, n, coefficients, memory, delayedShort, 0, delay[0]);
    downOne<K> (inR, outR, n, coefficients, memory, delayedShort, 1, delay[1]);
}

template <std::size_t K0, std::size_t K1>
constexpr StereoKernels::UpTwo upTwoStages = nullptr;

template <std::size_t K0, std::size_t K1>
constexpr StereoKernels::DownTwo downTwoStages = nullptr;

#else

using D = hn::Full128<float>;
using V = hn::Vec<D>;
constexpr D d {};
constexpr hn::Full64<float> pairOf {};

using FourLanes = sat::HWY_NAMESPACE::HighwayLanes<D>;

// The one text of the cascades and of the latency allpass, compiled here for this instruction set.
 #include "dsp/AllpassCascades-inl.h"
 #include "dsp/LatencyAllpass-inl.h"

/** The stage's four cascades (left and right, direct and delayed) side by side; where the
    delayed path is one allpass short, its lanes drop the last. */
template <std::size_t K>
struct FourCascades : Cascades<FourLanes, K>
{
    FourCascades (const float* coefficients, float* filterMemory, bool delayedShort) noexcept
        : Cascades<FourLanes, K> (coefficients, filterMemory, hn::FirstN (d, delayedShort ? 2 : 4))
    {
    }
};

template <std::size_t K>
void upBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
             float* memory, bool delayedShort) noexcept
{
    FourCascades<K> cascades (coefficients, memory, delayedShort);

    for (int i = 0; i < n; ++i)
    {
        const V x = cascades (hn::InterleaveLower (d, hn::Set (d, inL[i]), hn::Set (d, inR[i]))); // L R L R in
        const V out = hn::InterleaveLower (d, x, hn::Shuffle1032 (x)); // L even, L odd, R even, R odd
        hn::StoreU (hn::LowerHalf (pairOf, out), pairOf, outL + 2 * i);
        hn::StoreU (hn::UpperHalf (pairOf, out), pairOf, outR + 2 * i);
    }
}

template <std::size_t K>
void downBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
               float* memory, bool delayedShort, std::array<float, 2>& delay) noexcept
{
    FourCascades<K> cascades (coefficients, memory, delayedShort);
    const V half = hn::Set (d, 0.5f);
    HWY_ALIGN const float delays[lanes] = { delay[0], delay[1], 0.0f, 0.0f };
    V previous = hn::Load (d, delays); // the delayed paths' last outputs, in lanes 0 and 1

    for (int i = 0; i < n; ++i)
    {
        const V both = hn::Combine (d, hn::LoadU (pairOf, inR + 2 * i), hn::LoadU (pairOf, inL + 2 * i)); // L0 L1 R0 R1
        const V x = cascades (hn::InterleaveLower (d, both, hn::Shuffle1032 (both))); // L0 R0 L1 R1 in
        const V out = hn::Mul (hn::Add (previous, x), half);                          // lanes 0 and 1
        previous = hn::Shuffle1032 (x);
        outL[i] = hn::GetLane (out);
        outR[i] = hn::GetLane (hn::Shuffle2301 (out));
    }

    delay[0] = hn::GetLane (previous);
    delay[1] = hn::GetLane (hn::Shuffle2301 (previous));
}

/** Two stages up: each input sample through the first stage's cascades gives two samples,
    each of those through the second's gives two more. */
template <std::size_t K0, std::size_t K1>
void upTwoStagesFused (const float* inL, const float* inR, float* outL, float* outR, int n,
                       const StereoKernels::StageCascades& first, const StereoKernels::StageCascades& second) noexcept
{
    FourCascades<K0> one (first.coefficients, first.memory, first.delayedShort);
    FourCascades<K1> two (second.coefficients, second.memory, second.delayedShort);

    for (int i = 0; i < n; ++i)
    {
        const V x = one (hn::InterleaveLower (d, hn::Set (d, inL[i]), hn::Set (d, inR[i]))); // L R L R in
        const V even = two (hn::ConcatLowerLower (d, x, x)); // the first stage's even output, L R L R
        const V odd = two (hn::ConcatUpperUpper (d, x, x));  // and its odd
        hn::StoreU (hn::ConcatEven (d, odd, even), d, outL + 4 * i);
        hn::StoreU (hn::ConcatOdd (d, odd, even), d, outR + 4 * i);
    }
}

/** Two stages down: four samples of each channel through the second stage's cascades give two,
    those through the first's give one. */
template <std::size_t K0, std::size_t K1>
void downTwoStagesFused (const float* inL, const float* inR, float* outL, float* outR, int n,
                         const StereoKernels::StageCascades& first, const StereoKernels::StageCascades& second,
                         std::array<float, 2>& firstDelay, std::array<float, 2>& secondDelay,
                         LatencyAllpass::Pair* latency) noexcept
{
    FourCascades<K0> one (first.coefficients, first.memory, first.delayedShort);
    FourCascades<K1> two (second.coefficients, second.memory, second.delayedShort);
    const V half = hn::Set (d, 0.5f);
    HWY_ALIGN const float delays[lanes] = { firstDelay[0], firstDelay[1], secondDelay[0], secondDelay[1] };
    const V both = hn::Load (d, delays);
    V previousOne = both;                                 // lanes 0 and 1
    V previousTwo = hn::ConcatUpperUpper (d, both, both); // lanes 0 and 1

    // The latency allpass, LatencyAllpass's filter in lanes 0 and 1.
    const bool whole = latency != nullptr;
    const auto inLanes01 = [] (const float (&values)[2])
    {
        HWY_ALIGN const float v[lanes] = { values[0], values[1], 0.0f, 0.0f };
        return hn::Load (d, v);
    };
    const V allpassCoefficient = hn::Set (d, whole ? latency->coefficient : 0.0f);
    V lastIn = whole ? inLanes01 (latency->lastIn) : hn::Zero (d);
    V lastOut = whole ? inLanes01 (latency->lastOut) : hn::Zero (d);

    for (int i = 0; i < n; ++i)
    {
        const V left = hn::LoadU (d, inL + 4 * i);
        const V right = hn::LoadU (d, inR + 4 * i);

        const V early = two (hn::InterleaveLower (d, left, right)); // L0 R0 L1 R1 in
        const V evenOut = hn::Mul (hn::Add (previousTwo, early), half);
        previousTwo = hn::Shuffle1032 (early);
        const V late = two (hn::InterleaveUpper (d, left, right)); // L2 R2 L3 R3 in
        const V oddOut = hn::Mul (hn::Add (previousTwo, late), half);
        previousTwo = hn::Shuffle1032 (late);

        const V x = one (hn::ConcatLowerLower (d, oddOut, evenOut));
        V out = hn::Mul (hn::Add (previousOne, x), half);
        previousOne = hn::Shuffle1032 (x);

        if (whole)
            out = latencyAllpassStep<FourLanes> (allpassCoefficient, out, lastIn, lastOut);

        outL[i] = hn::GetLane (out);
        outR[i] = hn::GetLane (hn::Shuffle2301 (out));
    }

    firstDelay[0] = hn::GetLane (previousOne);
    firstDelay[1] = hn::GetLane (hn::Shuffle2301 (previousOne));
    secondDelay[0] = hn::GetLane (previousTwo);
    secondDelay[1] = hn::GetLane (hn::Shuffle2301 (previousTwo));

    if (whole)
    {
        latency->lastIn[0] = hn::GetLane (lastIn);
        latency->lastIn[1] = hn::GetLane (hn::Shuffle2301 (lastIn));
        latency->lastOut[0] = hn::GetLane (lastOut);
        latency->lastOut[1] = hn::GetLane (hn::Shuffle2301 (lastOut));
    }
}

template <std::size_t K0, std::size_t K1>
constexpr StereoKernels::UpTwo upTwoStages = &upTwoStagesFused<K0, K1>;

template <std::size_t K0, std::size_t K1>
constexpr StereoKernels::DownTwo downTwoStages = &downTwoStagesFused<K0, K1>;

#endif

template <std::size_t... Ks>
constexpr std::array<StereoKernels::Up, sizeof...(Ks)> upTable (std::index_sequence<Ks...>)
{
    return { &upBoth<Ks + 1>... };
}

template <std::size_t... Ks>
constexpr std::array<StereoKernels::Down, sizeof...(Ks)> downTable (std::index_sequence<Ks...>)
{
    return { &downBoth<Ks + 1>... };
}

const StereoKernels& stereoKernels() noexcept
{
    constexpr auto& up = StereoKernels::fusedUp;
    constexpr auto& down = StereoKernels::fusedDown;
    static const StereoKernels kernels { upTable (std::make_index_sequence<mostAllpasses>()),
                                         downTable (std::make_index_sequence<mostAllpasses>()),
                                         upTwoStages<up[0], up[1]>, downTwoStages<down[0], down[1]>,
                                         simd::targetName (HWY_TARGET) };
    return kernels;
}

} // namespace
} // namespace sat::allpass::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sat::allpass
{
const StereoKernels& stereoKernelsFor (simd::Target target) noexcept
{
    return NORVA_SIMD_DISPATCH (stereoKernels, target)();
}
} // namespace sat::allpass
#endif
