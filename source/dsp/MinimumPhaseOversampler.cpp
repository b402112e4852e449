#include "dsp/MinimumPhaseOversampler.h"
#include "dsp/HalfBandDesign.h"
#include "dsp/SimdPath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

#if NORVA_SIMD_X86
 #include <immintrin.h>
#endif

namespace sat
{
namespace
{
// Lanes of one allpass in Cascades: the direct path's for channel c at c, the delayed path's at 2 + c.
constexpr int lanes = 4;

/*  The plain path, one channel at a time, written as the framework writes it: each allpass
    y = a·x + m, then m = x - a·y, through the direct cascade for the even output and the
    delayed one for the odd; coming down, the output is half the sum of the direct path's
    output and the delayed path's previous one. */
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

void upPlain (const float* in, float* out, int n, const float* coefficients, float* memory, int direct, int delayed,
              int channel) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        out[2 * i] = cascade (in[i], coefficients, memory, direct, channel);
        out[2 * i + 1] = cascade (in[i], coefficients, memory, delayed, 2 + channel);
    }
}

void downPlain (const float* in, float* out, int n, const float* coefficients, float* memory, int direct, int delayed,
                int channel, float& delay) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto directOut = cascade (in[2 * i], coefficients, memory, direct, channel);
        out[i] = (delay + directOut) * 0.5f;
        delay = cascade (in[2 * i + 1], coefficients, memory, delayed, 2 + channel);
    }
}

#if NORVA_SIMD_X86
/** Which lanes of the last allpass go on: all, or where the delayed path is one allpass short,
    the direct path's only. */
inline __m128 lastKeepsFor (bool delayedShort) noexcept
{
    return delayedShort ? _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0)) : _mm_castsi128_ps (_mm_set1_epi32 (-1));
}

/*  SSE2, both channels: the four cascades in the four lanes, each lane doing the plain path's
    operations in its order (no fused multiply-add on the baseline, as in the framework's own
    code), so each lane's results are the plain path's to the bit. K, the number of allpasses,
    is a template argument so the memories stay in registers from sample to sample. Where the
    delayed path has one allpass fewer, its lanes of the last are computed and then dropped. */
template <std::size_t K>
void upSse2 (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
             float* memory, bool delayedShort) noexcept
{
    const auto lastKeeps = lastKeepsFor (delayedShort);
    __m128 c[K], m[K];
    for (std::size_t k = 0; k < K; ++k)
    {
        c[k] = _mm_loadu_ps (coefficients + lanes * (int) k);
        m[k] = _mm_loadu_ps (memory + lanes * (int) k);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto pair = _mm_unpacklo_ps (_mm_load_ss (inL + i), _mm_load_ss (inR + i)); // L R 0 0
        auto x = _mm_movelh_ps (pair, pair);                                              // L R L R

        for (std::size_t k = 0; k < K; ++k)
        {
            const auto y = _mm_add_ps (_mm_mul_ps (c[k], x), m[k]);
            m[k] = _mm_sub_ps (x, _mm_mul_ps (c[k], y));
            x = k < K - 1 ? y : _mm_or_ps (_mm_and_ps (lastKeeps, y), _mm_andnot_ps (lastKeeps, x));
        }

        const auto out = _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 1, 2, 0)); // L even, L odd, R even, R odd
        _mm_storel_pi (reinterpret_cast<__m64*> (outL + 2 * i), out);
        _mm_storeh_pi (reinterpret_cast<__m64*> (outR + 2 * i), out);
    }

    for (std::size_t k = 0; k < K; ++k)
        _mm_storeu_ps (memory + lanes * (int) k, m[k]);
}

template <std::size_t K>
void downSse2 (const float* inL, const float* inR, float* outL, float* outR, int n, const float* coefficients,
               float* memory, bool delayedShort, std::array<float, 2>& delay) noexcept
{
    const auto lastKeeps = lastKeepsFor (delayedShort);
    __m128 c[K], m[K];
    for (std::size_t k = 0; k < K; ++k)
    {
        c[k] = _mm_loadu_ps (coefficients + lanes * (int) k);
        m[k] = _mm_loadu_ps (memory + lanes * (int) k);
    }

    const auto half = _mm_set1_ps (0.5f);
    auto previous = _mm_setr_ps (delay[0], delay[1], 0.0f, 0.0f); // the delayed paths' last outputs

    for (int i = 0; i < n; ++i)
    {
        auto both = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (inL + 2 * i)); // L0 L1 . .
        both = _mm_loadh_pi (both, reinterpret_cast<const __m64*> (inR + 2 * i));                  // L0 L1 R0 R1
        auto x = _mm_shuffle_ps (both, both, _MM_SHUFFLE (3, 1, 2, 0));                            // L0 R0 L1 R1

        for (std::size_t k = 0; k < K; ++k)
        {
            const auto y = _mm_add_ps (_mm_mul_ps (c[k], x), m[k]);
            m[k] = _mm_sub_ps (x, _mm_mul_ps (c[k], y));
            x = k < K - 1 ? y : _mm_or_ps (_mm_and_ps (lastKeeps, y), _mm_andnot_ps (lastKeeps, x));
        }

        const auto out = _mm_mul_ps (_mm_add_ps (previous, x), half); // lanes 0 and 1
        previous = _mm_movehl_ps (x, x);
        _mm_store_ss (outL + i, out);
        _mm_store_ss (outR + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    delay[0] = _mm_cvtss_f32 (previous);
    delay[1] = _mm_cvtss_f32 (_mm_shuffle_ps (previous, previous, _MM_SHUFFLE (1, 1, 1, 1)));

    for (std::size_t k = 0; k < K; ++k)
        _mm_storeu_ps (memory + lanes * (int) k, m[k]);
}

constexpr std::size_t mostAllpasses = 12; // per path; the framework's designs for 2x to 16x take at most 4

using UpKernel = void (*) (const float*, const float*, float*, float*, int, const float*, float*, bool) noexcept;
using DownKernel = void (*) (const float*, const float*, float*, float*, int, const float*, float*, bool,
                             std::array<float, 2>&) noexcept;

template <std::size_t... Ks>
constexpr std::array<UpKernel, sizeof...(Ks)> upKernels (std::index_sequence<Ks...>)
{
    return { &upSse2<Ks + 1>... };
}

template <std::size_t... Ks>
constexpr std::array<DownKernel, sizeof...(Ks)> downKernels (std::index_sequence<Ks...>)
{
    return { &downSse2<Ks + 1>... };
}

constexpr auto upSse2Kernels = upKernels (std::make_index_sequence<mostAllpasses>());
constexpr auto downSse2Kernels = downKernels (std::make_index_sequence<mostAllpasses>());
#endif

/** The allpasses of one half-band design, as the framework's stage takes them: the direct
    path's coefficients, then the delayed path's after its pure delay; the first half (rounded
    up) of that list is the direct cascade. */
void design (float transitionWidth, float stopbandDecibels, std::vector<float>& coefficients, int& direct, int& delayed)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                     stopbandDecibels);
    std::vector<float> list;

    for (int i = 0; i < structure.directPath.size(); ++i)
        list.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

    for (int i = 1; i < structure.delayedPath.size(); ++i)
        list.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const auto total = (int) list.size();
    delayed = total / 2;
    direct = total - delayed;
    coefficients.assign ((size_t) (lanes * direct), 0.0f);

    for (int k = 0; k < direct; ++k)
    {
        coefficients[(size_t) (lanes * k)] = coefficients[(size_t) (lanes * k + 1)] = list[(size_t) k];
        if (k < delayed)
            coefficients[(size_t) (lanes * k + 2)] = coefficients[(size_t) (lanes * k + 3)] =
                list[(size_t) (direct + k)];
    }
}

void snapToZero (std::vector<float>& memory) noexcept
{
#if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    for (auto& m : memory)
        juce::dsp::util::snapToZero (m);
#else
    juce::ignoreUnused (memory);
#endif
}
} // namespace

//==============================================================================
MinimumPhaseOversampler::MinimumPhaseOversampler (int channels, int numStages)
    : numChannels (juce::jlimit (1, 2, channels))
{
    jassert (channels >= 1 && channels <= 2 && numStages >= 1 && numStages <= 4);
    numStages = juce::jlimit (1, 4, numStages);
    stages.resize ((size_t) numStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto wanted = maximumQualityStage (n);
        auto& stage = stages[(size_t) n];
        design (wanted.widthUp, wanted.stopUp, stage.up.coefficients, stage.up.direct, stage.up.delayed);
        design (wanted.widthDown, wanted.stopDown, stage.down.coefficients, stage.down.direct, stage.down.delayed);
        stage.up.memory.assign (stage.up.coefficients.size(), 0.0f);
        stage.down.memory.assign (stage.down.coefficients.size(), 0.0f);
    }

    // The latency of minimum-phase filters is their group delay at low frequencies, which the
    // framework works out from the combined filters' phase; taken from it rather than redone.
    using Framework = juce::dsp::Oversampling<float>;
    const Framework designs ((size_t) numChannels, (size_t) numStages, Framework::filterHalfBandPolyphaseIIR, true,
                             false);
    latency = designs.getLatencyInSamples();
    wholeLatency.design (latency, numChannels);
}

void MinimumPhaseOversampler::initProcessing (int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);

    for (size_t s = 0; s < stages.size(); ++s)
        for (auto& block : stages[s].block)
            block.assign ((size_t) (maxBlock << (s + 1)), 0.0f);

    for (size_t c = 0; c < 2; ++c)
        upOutput[c] = stages.back().block[c].data();

    reset();
}

void MinimumPhaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill (stage.up.memory.begin(), stage.up.memory.end(), 0.0f);
        std::fill (stage.down.memory.begin(), stage.down.memory.end(), 0.0f);
        stage.downDelay = {};
    }

    wholeLatency.reset();
}

float* const* MinimumPhaseOversampler::processSamplesUp (const float* const* input, int channels,
                                                         int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return upOutput.data();

    channels = std::min (channels, numChannels);
    auto n = juce::jlimit (0, maxBlock, numSamples);

    std::array<const float*, 2> in {};
    for (int c = 0; c < channels; ++c)
        in[(size_t) c] = input[c];

    for (auto& stage : stages)
    {
        up (stage, in.data(), channels, n);

        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = stage.block[(size_t) c].data();

        n *= 2;
    }

    return upOutput.data();
}

void MinimumPhaseOversampler::processSamplesDown (float* const* output, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return;

    channels = std::min (channels, numChannels);
    const auto n = juce::jlimit (0, maxBlock, numSamples);

    // Each stage down writes into the block of the stage before it, the first into the output.
    for (auto s = (int) stages.size() - 1; s >= 0; --s)
    {
        std::array<float*, 2> out {};
        for (int c = 0; c < channels; ++c)
            out[(size_t) c] = s > 0 ? stages[(size_t) s - 1].block[(size_t) c].data() : output[c];

        down (stages[(size_t) s], out.data(), channels, n << s);
    }

    if (wholeLatency.delay() > 0.0f)
        wholeLatency.process (output, channels, n);
}

void MinimumPhaseOversampler::up (Stage& stage, const float* const* input, int channels, int n) noexcept
{
    auto& k = stage.up;

#if NORVA_SIMD_X86
    if (channels == 2 && k.direct >= 1 && k.direct <= (int) mostAllpasses)
    {
        upSse2Kernels[(size_t) k.direct - 1](input[0], input[1], stage.block[0].data(), stage.block[1].data(), n,
                                             k.coefficients.data(), k.memory.data(), k.delayed < k.direct);
        snapToZero (k.memory);
        return;
    }
#endif

    for (int c = 0; c < channels; ++c)
        upPlain (input[c], stage.block[(size_t) c].data(), n, k.coefficients.data(), k.memory.data(), k.direct,
                 k.delayed, c);

    snapToZero (k.memory);
}

void MinimumPhaseOversampler::down (Stage& stage, float* const* output, int channels, int n) noexcept
{
    auto& k = stage.down;

#if NORVA_SIMD_X86
    if (channels == 2 && k.direct >= 1 && k.direct <= (int) mostAllpasses)
    {
        downSse2Kernels[(size_t) k.direct - 1](stage.block[0].data(), stage.block[1].data(), output[0], output[1], n,
                                               k.coefficients.data(), k.memory.data(), k.delayed < k.direct,
                                               stage.downDelay);
        snapToZero (k.memory);
        return;
    }
#endif

    for (int c = 0; c < channels; ++c)
        downPlain (stage.block[(size_t) c].data(), output[c], n, k.coefficients.data(), k.memory.data(), k.direct,
                   k.delayed, c, stage.downDelay[(size_t) c]);

    snapToZero (k.memory);
}

} // namespace sat
