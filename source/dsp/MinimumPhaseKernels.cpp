// The minimum-phase oversampler's two-channel cascades, written once with Highway's portable
// vectors and compiled for each instruction set the chain dispatches to (SimdPath.h); see
// ValveKernels.cpp. Four float lanes (one 128-bit vector) hold the four cascades; a build with
// a single lane runs the channels one after the other.

#include "dsp/MinimumPhaseKernels.h"

#include "dsp/SimdHighway.h"

#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/MinimumPhaseKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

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
    const int delayed = (int) K - (delayedShort ? 1 : 0);
    upOne (inL, outL, n, coefficients, memory, (int) K, delayed, 0);
    upOne (inR, outR, n, coefficients, memory, (int) K, delayed, 1);
}

template <std::size_t K>
void downBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
               float* memory, bool delayedShort, std::array<float, 2>& delay) noexcept
{
    const int delayed = (int) K - (delayedShort ? 1 : 0);
    downOne (inL, outL, n, coefficients, memory, (int) K, delayed, 0, delay[0]);
    downOne (inR, outR, n, coefficients, memory, (int) K, delayed, 1, delay[1]);
}

#else

using D = hn::Full128<float>;
using V = hn::Vec<D>;
constexpr D d {};
constexpr hn::Full64<float> pairOf {};

/** K allpasses on the four lanes; where the delayed path is one allpass short, its lanes of
    the last are computed and then dropped. K is a template argument so the memories stay in
    registers from sample to sample. */
template <std::size_t K>
struct Cascades
{
    Cascades (const float* coefficients, float* memoryToUse, bool delayedShort)
        : memory (memoryToUse), lastKeeps (hn::FirstN (d, delayedShort ? 2 : 4))
    {
        for (std::size_t k = 0; k < K; ++k)
        {
            c[k] = hn::LoadU (d, coefficients + lanes * (int) k);
            m[k] = hn::LoadU (d, memory + lanes * (int) k);
        }
    }

    ~Cascades()
    {
        for (std::size_t k = 0; k < K; ++k)
            hn::StoreU (m[k], d, memory + lanes * (int) k);
    }

    HWY_INLINE V operator() (V x)
    {
        for (std::size_t k = 0; k < K; ++k)
        {
            const V y = hn::Add (hn::Mul (c[k], x), m[k]);
            m[k] = hn::Sub (x, hn::Mul (c[k], y));
            x = k < K - 1 ? y : hn::IfThenElse (lastKeeps, y, x);
        }
        return x;
    }

    float* memory;
    hn::Mask<D> lastKeeps;
    V c[K], m[K];
};

template <std::size_t K>
void upBoth (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
             float* memory, bool delayedShort) noexcept
{
    Cascades<K> cascades (coefficients, memory, delayedShort);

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
    Cascades<K> cascades (coefficients, memory, delayedShort);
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
    static const StereoKernels kernels { upTable (std::make_index_sequence<mostAllpasses>()),
                                         downTable (std::make_index_sequence<mostAllpasses>()),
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
