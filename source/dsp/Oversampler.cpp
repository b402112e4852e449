#include "dsp/Oversampler.h"
#include "dsp/HalfBandDesign.h"
#include "dsp/SimdPath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__amd64__)) && (defined(__GNUC__) || defined(__clang__))
 #define NORVA_OVERSAMPLER_X86 1
 #include <immintrin.h>
#else
 #define NORVA_OVERSAMPLER_X86 0
#endif

namespace sat
{

/*  One path's arithmetic. Each output is the same sum, in the same order, as the framework's:
    starting from zero, the symmetric pairs of taps from the outermost inwards, each pair's two
    samples added, then multiplied by its coefficient; going down, the odd sample through the
    centre tap last. The paths differ only in how many outputs they compute at once, so their
    results are the same to the bit.

    Going up, history[0 .. 2p-2] holds the stage's previous inputs (doubled) and the block's n
    follow; output 2i is the pair sum over history[i .. i + 2p-1], output 2i+1 is
    history[i + p] times the centre tap (p: the number of distinct taps, pairs).
    Coming down, even[] has 2p-1 previous even samples before the block's, and odd[] the odd
    samples p behind, so output i is the pair sum over even[i .. i + 2p-1] plus odd[i] times
    the centre tap.
*/
struct Oversampler::Kernels
{
    void (*interpolate) (const float* history, float* out, int n, const float* taps, int pairs, float centre) noexcept;
    void (*split) (const float* in, float* even, float* odd, int n) noexcept; // 2n interleaved into n + n
    void (*decimate) (const float* even, const float* odd, float* out, int n, const float* taps, int pairs,
                      float centre) noexcept;
    const char* name;
};

namespace
{

//==============================================================================
// Plain C++: the whole path where there is no x86, and the last few outputs of the vector paths.
// Written as the framework writes its sums, so a compiler that fuses multiply and add does so
// for both alike.

void interpolatePlain (const float* history, float* out, int n, const float* taps, int pairs, float centre) noexcept
{
    const int span = 2 * pairs - 1;

    for (int i = 0; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < pairs; ++k)
            sum += (history[i + k] + history[i + span - k]) * taps[k];

        out[2 * i] = sum;
        out[2 * i + 1] = history[i + pairs] * centre;
    }
}

void splitPlain (const float* in, float* even, float* odd, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

void decimatePlain (const float* even, const float* odd, float* out, int n, const float* taps, int pairs,
                    float centre) noexcept
{
    const int span = 2 * pairs - 1;

    for (int i = 0; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < pairs; ++k)
            sum += (even[i + k] + even[i + span - k]) * taps[k];

        sum += odd[i] * centre;
        out[i] = sum;
    }
}

#if NORVA_OVERSAMPLER_X86
//==============================================================================
// SSE2: four outputs per vector, sixteen per pass over the taps, so each coefficient is
// loaded once for sixteen outputs and four independent sums hide the adder's latency.

/** Pair sums for 16 consecutive outputs: near[j] pairs with far[j], near moving out and far in. */
void pairSums16Sse2 (const float* near, const float* far, const float* taps, int pairs, __m128& s0, __m128& s1,
                     __m128& s2, __m128& s3) noexcept
{
    s0 = _mm_setzero_ps();
    s1 = s0;
    s2 = s0;
    s3 = s0;

    for (int k = 0; k < pairs; ++k)
    {
        const auto t = _mm_set1_ps (taps[k]);
        const auto* a = near + k;
        const auto* b = far - k;
        s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a), _mm_loadu_ps (b)), t));
        s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 4), _mm_loadu_ps (b + 4)), t));
        s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 8), _mm_loadu_ps (b + 8)), t));
        s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (a + 12), _mm_loadu_ps (b + 12)), t));
    }
}

__m128 pairSums4Sse2 (const float* near, const float* far, const float* taps, int pairs) noexcept
{
    auto s = _mm_setzero_ps();

    for (int k = 0; k < pairs; ++k)
        s = _mm_add_ps (
            s, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (near + k), _mm_loadu_ps (far - k)), _mm_set1_ps (taps[k])));

    return s;
}

/** Stores even[0..3] and odd[0..3] as e0 o0 e1 o1 ... */
void storeInterleavedSse2 (float* out, __m128 even, __m128 odd) noexcept
{
    _mm_storeu_ps (out, _mm_unpacklo_ps (even, odd));
    _mm_storeu_ps (out + 4, _mm_unpackhi_ps (even, odd));
}

void interpolateSse2 (const float* history, float* out, int n, const float* taps, int pairs, float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const auto c = _mm_set1_ps (centre);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        __m128 s0, s1, s2, s3;
        pairSums16Sse2 (history + i, history + i + span, taps, pairs, s0, s1, s2, s3);
        const auto* middle = history + i + pairs;
        storeInterleavedSse2 (out + 2 * i, s0, _mm_mul_ps (_mm_loadu_ps (middle), c));
        storeInterleavedSse2 (out + 2 * i + 8, s1, _mm_mul_ps (_mm_loadu_ps (middle + 4), c));
        storeInterleavedSse2 (out + 2 * i + 16, s2, _mm_mul_ps (_mm_loadu_ps (middle + 8), c));
        storeInterleavedSse2 (out + 2 * i + 24, s3, _mm_mul_ps (_mm_loadu_ps (middle + 12), c));
    }

    for (; i + 4 <= n; i += 4)
    {
        const auto s = pairSums4Sse2 (history + i, history + i + span, taps, pairs);
        storeInterleavedSse2 (out + 2 * i, s, _mm_mul_ps (_mm_loadu_ps (history + i + pairs), c));
    }

    interpolatePlain (history + i, out + 2 * i, n - i, taps, pairs, centre);
}

void splitSse2 (const float* in, float* even, float* odd, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto a = _mm_loadu_ps (in + 2 * i);
        const auto b = _mm_loadu_ps (in + 2 * i + 4);
        _mm_storeu_ps (even + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (odd + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    splitPlain (in + 2 * i, even + i, odd + i, n - i);
}

void decimateSse2 (const float* even, const float* odd, float* out, int n, const float* taps, int pairs,
                   float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const auto c = _mm_set1_ps (centre);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        __m128 s0, s1, s2, s3;
        pairSums16Sse2 (even + i, even + i + span, taps, pairs, s0, s1, s2, s3);
        _mm_storeu_ps (out + i, _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (odd + i), c)));
        _mm_storeu_ps (out + i + 4, _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (odd + i + 4), c)));
        _mm_storeu_ps (out + i + 8, _mm_add_ps (s2, _mm_mul_ps (_mm_loadu_ps (odd + i + 8), c)));
        _mm_storeu_ps (out + i + 12, _mm_add_ps (s3, _mm_mul_ps (_mm_loadu_ps (odd + i + 12), c)));
    }

    for (; i + 4 <= n; i += 4)
    {
        const auto s = pairSums4Sse2 (even + i, even + i + span, taps, pairs);
        _mm_storeu_ps (out + i, _mm_add_ps (s, _mm_mul_ps (_mm_loadu_ps (odd + i), c)));
    }

    decimatePlain (even + i, odd + i, out + i, n - i, taps, pairs, centre);
}

const Oversampler::Kernels sse2Kernels { interpolateSse2, splitSse2, decimateSse2, "sse2" };

//==============================================================================
// AVX2: the same sums eight outputs per vector, thirty-two per pass over the taps. Everything
// here carries the target attribute and is called only from functions that do, so no AVX
// instruction can reach the baseline path. No FMA: fusing would round differently.

 #define NORVA_AVX2 __attribute__ ((target ("avx2")))

NORVA_AVX2 void pairSums32Avx2 (const float* near, const float* far, const float* taps, int pairs, __m256& s0,
                                __m256& s1, __m256& s2, __m256& s3) noexcept
{
    s0 = _mm256_setzero_ps();
    s1 = s0;
    s2 = s0;
    s3 = s0;

    for (int k = 0; k < pairs; ++k)
    {
        const auto t = _mm256_broadcast_ss (taps + k);
        const auto* a = near + k;
        const auto* b = far - k;
        s0 = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a), _mm256_loadu_ps (b)), t));
        s1 = _mm256_add_ps (s1, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 8), _mm256_loadu_ps (b + 8)), t));
        s2 = _mm256_add_ps (s2, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 16), _mm256_loadu_ps (b + 16)), t));
        s3 = _mm256_add_ps (s3, _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (a + 24), _mm256_loadu_ps (b + 24)), t));
    }
}

NORVA_AVX2 __m256 pairSums8Avx2 (const float* near, const float* far, const float* taps, int pairs) noexcept
{
    auto s = _mm256_setzero_ps();

    for (int k = 0; k < pairs; ++k)
        s = _mm256_add_ps (s,
                           _mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (near + k), _mm256_loadu_ps (far - k)),
                                          _mm256_broadcast_ss (taps + k)));

    return s;
}

/** Stores even[0..7] and odd[0..7] as e0 o0 e1 o1 ... (the unpacks work within 128-bit lanes,
    the permutes put the lanes in order). */
NORVA_AVX2 void storeInterleavedAvx2 (float* out, __m256 even, __m256 odd) noexcept
{
    const auto low = _mm256_unpacklo_ps (even, odd);  // e0 o0 e1 o1 | e4 o4 e5 o5
    const auto high = _mm256_unpackhi_ps (even, odd); // e2 o2 e3 o3 | e6 o6 e7 o7
    _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
    _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
}

NORVA_AVX2 void interpolateAvx2 (const float* history, float* out, int n, const float* taps, int pairs,
                                 float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const auto c = _mm256_set1_ps (centre);
    int i = 0;

    for (; i + 32 <= n; i += 32)
    {
        __m256 s0, s1, s2, s3;
        pairSums32Avx2 (history + i, history + i + span, taps, pairs, s0, s1, s2, s3);
        const auto* middle = history + i + pairs;
        storeInterleavedAvx2 (out + 2 * i, s0, _mm256_mul_ps (_mm256_loadu_ps (middle), c));
        storeInterleavedAvx2 (out + 2 * i + 16, s1, _mm256_mul_ps (_mm256_loadu_ps (middle + 8), c));
        storeInterleavedAvx2 (out + 2 * i + 32, s2, _mm256_mul_ps (_mm256_loadu_ps (middle + 16), c));
        storeInterleavedAvx2 (out + 2 * i + 48, s3, _mm256_mul_ps (_mm256_loadu_ps (middle + 24), c));
    }

    for (; i + 8 <= n; i += 8)
    {
        const auto s = pairSums8Avx2 (history + i, history + i + span, taps, pairs);
        storeInterleavedAvx2 (out + 2 * i, s, _mm256_mul_ps (_mm256_loadu_ps (history + i + pairs), c));
    }

    for (; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < pairs; ++k)
            sum += (history[i + k] + history[i + span - k]) * taps[k];

        out[2 * i] = sum;
        out[2 * i + 1] = history[i + pairs] * centre;
    }
}

NORVA_AVX2 void splitAvx2 (const float* in, float* even, float* odd, int n) noexcept
{
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto a = _mm256_loadu_ps (in + 2 * i);
        const auto b = _mm256_loadu_ps (in + 2 * i + 8);
        // In-lane shuffles give x0 x2 x8 x10 | x4 x6 x12 x14; the 64-bit permute orders the pairs.
        const auto e = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        const auto o = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        _mm256_storeu_ps (even + i,
                          _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (e), _MM_SHUFFLE (3, 1, 2, 0))));
        _mm256_storeu_ps (odd + i,
                          _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (o), _MM_SHUFFLE (3, 1, 2, 0))));
    }

    for (; i < n; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }
}

NORVA_AVX2 void decimateAvx2 (const float* even, const float* odd, float* out, int n, const float* taps, int pairs,
                              float centre) noexcept
{
    const int span = 2 * pairs - 1;
    const auto c = _mm256_set1_ps (centre);
    int i = 0;

    for (; i + 32 <= n; i += 32)
    {
        __m256 s0, s1, s2, s3;
        pairSums32Avx2 (even + i, even + i + span, taps, pairs, s0, s1, s2, s3);
        _mm256_storeu_ps (out + i, _mm256_add_ps (s0, _mm256_mul_ps (_mm256_loadu_ps (odd + i), c)));
        _mm256_storeu_ps (out + i + 8, _mm256_add_ps (s1, _mm256_mul_ps (_mm256_loadu_ps (odd + i + 8), c)));
        _mm256_storeu_ps (out + i + 16, _mm256_add_ps (s2, _mm256_mul_ps (_mm256_loadu_ps (odd + i + 16), c)));
        _mm256_storeu_ps (out + i + 24, _mm256_add_ps (s3, _mm256_mul_ps (_mm256_loadu_ps (odd + i + 24), c)));
    }

    for (; i + 8 <= n; i += 8)
    {
        const auto s = pairSums8Avx2 (even + i, even + i + span, taps, pairs);
        _mm256_storeu_ps (out + i, _mm256_add_ps (s, _mm256_mul_ps (_mm256_loadu_ps (odd + i), c)));
    }

    for (; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < pairs; ++k)
            sum += (even[i + k] + even[i + span - k]) * taps[k];

        sum += odd[i] * centre;
        out[i] = sum;
    }
}

 #undef NORVA_AVX2

const Oversampler::Kernels avx2Kernels { interpolateAvx2, splitAvx2, decimateAvx2, "avx2" };

const Oversampler::Kernels& baselineKernels() noexcept { return sse2Kernels; }
#else
const Oversampler::Kernels plainKernels { interpolatePlain, splitPlain, decimatePlain, "scalar" };

const Oversampler::Kernels& baselineKernels() noexcept { return plainKernels; }
#endif

/** The processor's best path, or the baseline if NORVA_SIMD=baseline (see SimdPath.h). */
const Oversampler::Kernels& bestKernels() noexcept
{
#if NORVA_OVERSAMPLER_X86
    if (simd::avx2Chosen())
        return avx2Kernels;
#endif

    return baselineKernels();
}

std::atomic<bool> baselineForced { false };

const Oversampler::Kernels& chosenKernels() noexcept
{
    return baselineForced.load (std::memory_order_relaxed) ? baselineKernels() : bestKernels();
}

/** The framework's half-band design, as its maximum-quality oversampler asks for it. */
juce::dsp::FIR::Coefficients<float>::Ptr halfBand (float transitionWidth, float stopbandDecibels)
{
    return juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDecibels);
}

/** The distinct non-zero taps left of the centre, outermost first; the centre tap; the order. */
void takeTaps (const juce::dsp::FIR::Coefficients<float>& design, std::vector<float>& taps, float& centre, int& order)
{
    // Length 4p - 1: nonzero taps at 0, 2, ... 2p - 2, the centre at 2p - 1, the mirror image after.
    const auto* c = design.getRawCoefficients();
    const auto length = (int) design.getFilterOrder() + 1;
    const auto middle = length / 2;
    jassert (length % 4 == 3);

    taps.clear();
    for (int k = 0; k < middle; k += 2)
        taps.push_back (c[k]);

    centre = c[middle];
    order = length - 1;
}

constexpr int floatsPerVector = 8; // the widest vector: each buffer starts on a 32-byte boundary

int roundedToVectors (int n) noexcept { return (n + floatsPerVector - 1) / floatsPerVector * floatsPerVector; }
} // namespace

//==============================================================================
Oversampler::Oversampler (int channels, int numStages)
    : kernels (&chosenKernels()), numChannels (std::max (1, channels))
{
    jassert (channels >= 1 && numStages >= 1 && numStages <= 4);
    numStages = juce::jlimit (1, 4, numStages);
    stages.resize ((size_t) numStages);

    for (int n = 0; n < numStages; ++n)
    {
        const auto wanted = maximumQualityStage (n);
        auto& stage = stages[(size_t) n];
        takeTaps (*halfBand (wanted.widthUp, wanted.stopUp), stage.upTaps, stage.upCentre, stage.upOrder);
        takeTaps (*halfBand (wanted.widthDown, wanted.stopDown), stage.downTaps, stage.downCentre, stage.downOrder);
        stage.channels.resize ((size_t) numChannels);
    }

    // Latency as the framework adds it up, stage by stage at each stage's rate, and the fraction
    // its delay line adds to make it whole.
    int rateFactor = 1;

    for (const auto& stage : stages)
    {
        rateFactor *= 2;
        latency += (float) (stage.upOrder + stage.downOrder) * 0.5f / (float) rateFactor;
    }

    wholeLatency.design (latency, numChannels);
    upOutput.assign ((size_t) numChannels, nullptr);
    downOutput.assign ((size_t) numChannels, nullptr);
}

Oversampler::~Oversampler() = default;

void Oversampler::initProcessing (int maxBlockSize)
{
    maxBlock = std::max (1, maxBlockSize);

    // One allocation, every buffer on a vector boundary: per channel and stage the up history,
    // the oversampled block and the two histories coming down.
    std::vector<int> sizes;

    for (int c = 0; c < numChannels; ++c)
        for (size_t s = 0; s < stages.size(); ++s)
        {
            const auto n = maxBlock << s;
            const auto& stage = stages[s];
            sizes.insert (sizes.end(),
                          { roundedToVectors (stage.upKeep() + n), roundedToVectors (2 * n),
                            roundedToVectors (stage.evenKeep() + n), roundedToVectors (stage.oddKeep() + n) });
        }

    size_t total = 0;
    for (auto size : sizes)
        total += (size_t) size;

    memory.assign (total + floatsPerVector, 0.0f);
    const auto misalignment = (reinterpret_cast<std::uintptr_t> (memory.data()) / sizeof (float)) % floatsPerVector;
    auto* next = memory.data() + (floatsPerVector - misalignment) % floatsPerVector;
    auto size = sizes.begin();

    auto take = [&]
    {
        auto* p = next;
        next += *size++;
        return p;
    };

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        for (auto& stage : stages)
        {
            auto& ch = stage.channels[c];
            ch.upHistory = take();
            ch.block = take();
            ch.evenHistory = take();
            ch.oddHistory = take();
        }

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        upOutput[c] = stages.back().channels[c].block;

    reset();
}

void Oversampler::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    wholeLatency.reset();
}

float* const* Oversampler::processSamplesUp (const float* const* input, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock > 0)
        for (int c = 0; c < std::min (channels, numChannels); ++c)
            upChannel (c, input[c], juce::jlimit (0, maxBlock, numSamples));

    return upOutput.data();
}

void Oversampler::processSamplesDown (float* const* output, int channels, int numSamples) noexcept
{
    jassert (channels <= numChannels && numSamples <= maxBlock);

    if (maxBlock == 0)
        return;

    channels = std::min (channels, numChannels);
    numSamples = juce::jlimit (0, maxBlock, numSamples);

    // In short stretches, so the allpass's chain of dependent operations runs while the next
    // stretch's filters are already being computed.
    constexpr int stretch = 128;

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = std::min (stretch, numSamples - start);

        for (int c = 0; c < channels; ++c)
        {
            downOutput[(size_t) c] = output[c] + start;
            downChannel (c, downOutput[(size_t) c], n, start);
        }

        if (wholeLatency.delay() > 0.0f)
            wholeLatency.process (downOutput.data(), channels, n);
    }
}

void Oversampler::upChannel (int channel, const float* input, int numSamples) noexcept
{
    const auto* source = input;
    auto n = numSamples;

    for (auto& stage : stages)
    {
        auto& ch = stage.channels[(size_t) channel];
        const auto keep = stage.upKeep();

        // Doubled, as the framework does: stuffing zeros between the samples halves their level.
        for (int i = 0; i < n; ++i)
            ch.upHistory[keep + i] = 2 * source[i];

        kernels->interpolate (ch.upHistory, ch.block, n, stage.upTaps.data(), (int) stage.upTaps.size(),
                              stage.upCentre);
        std::memmove (ch.upHistory, ch.upHistory + n, (size_t) keep * sizeof (float));

        source = ch.block;
        n *= 2;
    }
}

void Oversampler::downChannel (int channel, float* output, int numSamples, int start) noexcept
{
    for (auto s = (int) stages.size() - 1; s >= 0; --s)
    {
        auto& stage = stages[(size_t) s];
        auto& ch = stage.channels[(size_t) channel];
        auto* destination = s > 0 ? stages[(size_t) s - 1].channels[(size_t) channel].block + (start << s) : output;
        const auto n = numSamples << s;
        const auto evenKeep = stage.evenKeep();
        const auto oddKeep = stage.oddKeep();

        kernels->split (ch.block + (start << (s + 1)), ch.evenHistory + evenKeep, ch.oddHistory + oddKeep, n);
        kernels->decimate (ch.evenHistory, ch.oddHistory, destination, n, stage.downTaps.data(),
                           (int) stage.downTaps.size(), stage.downCentre);
        std::memmove (ch.evenHistory, ch.evenHistory + n, (size_t) evenKeep * sizeof (float));
        std::memmove (ch.oddHistory, ch.oddHistory + n, (size_t) oddKeep * sizeof (float));
    }
}

const char* Oversampler::simdPath() noexcept { return chosenKernels().name; }

void Oversampler::forceBaseline (bool shouldForce) noexcept
{
    baselineForced.store (shouldForce, std::memory_order_relaxed);
}

} // namespace sat
