// The FIR oversampler's sums, written once with Highway's portable vectors and compiled for
// each instruction set the chain dispatches to (SimdPath.h); see ValveKernels.cpp.

#include "dsp/OversamplerKernels.h"

#include "dsp/SimdHighway.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/OversamplerKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace sat::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Internal to each instruction set's build; the dispatch below names them through it.
namespace
{

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
constexpr D d {};
constexpr int w = (int) hn::MaxLanes (d);

/*  Four vectors of outputs per pass over the taps, so each coefficient is loaded once for all
    of them and four independent sums hide the adder's latency; then one vector at a time; the
    last few outputs one by one, written as the framework writes its sums. */

/** The pair sum for one output: near[k] pairs with far[-k]. */
HWY_INLINE float pairSum (const float* near, const float* far, const float* taps, int pairs)
{
    auto sum = 0.0f;
    for (int k = 0; k < pairs; ++k)
        sum += (near[k] + far[-k]) * taps[k];
    return sum;
}

/** Pair sums for four vectors of consecutive outputs, near moving out and far in. */
HWY_INLINE void pairSums4 (const float* near, const float* far, const float* taps, int pairs, V& s0, V& s1, V& s2,
                           V& s3)
{
    s0 = hn::Zero (d);
    s1 = s0;
    s2 = s0;
    s3 = s0;

    for (int k = 0; k < pairs; ++k)
    {
        const V t = hn::Set (d, taps[k]);
        const float* a = near + k;
        const float* b = far - k;
        s0 = hn::Add (s0, hn::Mul (hn::Add (hn::LoadU (d, a), hn::LoadU (d, b)), t));
        s1 = hn::Add (s1, hn::Mul (hn::Add (hn::LoadU (d, a + w), hn::LoadU (d, b + w)), t));
        s2 = hn::Add (s2, hn::Mul (hn::Add (hn::LoadU (d, a + 2 * w), hn::LoadU (d, b + 2 * w)), t));
        s3 = hn::Add (s3, hn::Mul (hn::Add (hn::LoadU (d, a + 3 * w), hn::LoadU (d, b + 3 * w)), t));
    }
}

HWY_INLINE V pairSums1 (const float* near, const float* far, const float* taps, int pairs)
{
    V s = hn::Zero (d);
    for (int k = 0; k < pairs; ++k)
        s = hn::Add (s, hn::Mul (hn::Add (hn::LoadU (d, near + k), hn::LoadU (d, far - k)), hn::Set (d, taps[k])));
    return s;
}

void interpolate (const float* history, float* out, int n, const float* taps, int pairs, float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const V c = hn::Set (d, centre);
    int i = 0;

    for (; i + 4 * w <= n; i += 4 * w)
    {
        V s0, s1, s2, s3;
        pairSums4 (history + i, history + i + span, taps, pairs, s0, s1, s2, s3);
        const float* middle = history + i + pairs;
        hn::StoreInterleaved2 (s0, hn::Mul (hn::LoadU (d, middle), c), d, out + 2 * i);
        hn::StoreInterleaved2 (s1, hn::Mul (hn::LoadU (d, middle + w), c), d, out + 2 * i + 2 * w);
        hn::StoreInterleaved2 (s2, hn::Mul (hn::LoadU (d, middle + 2 * w), c), d, out + 2 * i + 4 * w);
        hn::StoreInterleaved2 (s3, hn::Mul (hn::LoadU (d, middle + 3 * w), c), d, out + 2 * i + 6 * w);
    }

    for (; i + w <= n; i += w)
    {
        const V s = pairSums1 (history + i, history + i + span, taps, pairs);
        hn::StoreInterleaved2 (s, hn::Mul (hn::LoadU (d, history + i + pairs), c), d, out + 2 * i);
    }

    for (; i < n; ++i)
    {
        out[2 * i] = pairSum (history + i, history + i + span, taps, pairs);
        out[2 * i + 1] = history[i + pairs] * centre;
    }
}

void split (const float* in, float* even, float* odd, int n) noexcept
{
    int i = 0;

    for (; i + w <= n; i += w)
    {
        V e, o;
        hn::LoadInterleaved2 (d, in + 2 * i, e, o);
        hn::StoreU (e, d, even + i);
        hn::StoreU (o, d, odd + i);
    }

    for (; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

void decimate (const float* even, const float* odd, float* out, int n, const float* taps, int pairs,
               float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const V c = hn::Set (d, centre);
    int i = 0;

    for (; i + 4 * w <= n; i += 4 * w)
    {
        V s0, s1, s2, s3;
        pairSums4 (even + i, even + i + span, taps, pairs, s0, s1, s2, s3);
        hn::StoreU (hn::Add (s0, hn::Mul (hn::LoadU (d, odd + i), c)), d, out + i);
        hn::StoreU (hn::Add (s1, hn::Mul (hn::LoadU (d, odd + i + w), c)), d, out + i + w);
        hn::StoreU (hn::Add (s2, hn::Mul (hn::LoadU (d, odd + i + 2 * w), c)), d, out + i + 2 * w);
        hn::StoreU (hn::Add (s3, hn::Mul (hn::LoadU (d, odd + i + 3 * w), c)), d, out + i + 3 * w);
    }

    for (; i + w <= n; i += w)
    {
        const V s = pairSums1 (even + i, even + i + span, taps, pairs);
        hn::StoreU (hn::Add (s, hn::Mul (hn::LoadU (d, odd + i), c)), d, out + i);
    }

    for (; i < n; ++i)
        out[i] = pairSum (even + i, even + i + span, taps, pairs) + odd[i] * centre;
}

const Oversampler::Kernels& oversamplerKernels() noexcept
{
    static const Oversampler::Kernels kernels { interpolate, split, decimate, simd::targetName (HWY_TARGET) };
    return kernels;
}

} // namespace
} // namespace sat::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sat
{
const Oversampler::Kernels& oversamplerKernelsFor (simd::Target target) noexcept
{
    return NORVA_SIMD_DISPATCH (oversamplerKernels, target)();
}
} // namespace sat
#endif
