#include "dsp/Valve.h"
#include "dsp/SimdPath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <complex>

#if NORVA_SIMD_X86
 #include <immintrin.h>
#endif

namespace sat
{

namespace
{
constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }
} // namespace

Curve curveFor (float drive, float bias, Mode mode, bool overdrive, float outLevel) noexcept
{
    const double d = drive, level = outLevel;
    const double od = overdrive ? 20.0 : 0.0;

    Curve c;
    c.inGain = dbToGain (2.6 * d + od);
    c.outGain = std::pow (10.0, (0.6 * (2.6 * d) + 0.5 * od) / -20.0);

    const double biasNorm = ((double) bias - 5.0) / 5.0;
    c.gate = biasNorm < 0.0 ? 0.12 * biasNorm * biasNorm * std::min (c.inGain, 1.0) : 0.0;

    const double bp = std::max (biasNorm, 0.0);
    switch (mode)
    {
        case Mode::pentode: c.bias = 0.22 * bp + 0.02; break;
        case Mode::wild: c.bias = 0.3 * bp + 0.1; break;
        case Mode::triode: c.bias = 0.4 * bp + 0.18; break;
    }

    c.asym = (biasNorm + 1.0) * 0.35 * 0.5 + 0.45;
    c.outScale = dbToGain ((level - 8.0) * 4.0);
    c.outDrive = std::max (level - 8.0, 0.0) * 1.3 + 0.35;
    c.mode = mode;
    return c;
}

void Valve::prepare (double rate) noexcept
{
    dcY = dcX = lpState = env = s1 = s2 = 0.0;
    gateOpen = true;

    dcCoef = std::exp (-(twoPi * dcBlockerHz) / rate);
    lpCoef = 1.0 - std::exp (-(twoPi * smootherHz) / rate);
    envRelease = std::exp (-1.0 / (envelopeReleaseSeconds * rate));

    // The gate moves a fixed share of the way per sample; scaled with the rate so it opens and
    // closes in the same time at every rate (the step is small enough that scaling it linearly
    // stays within 0.2 % of the exact exponential time constant).
    gateStep = gateStepAtReference * (gateReferenceRate / rate);

    const double fc = std::min (0.45 * rate, lowPassHz);
    const double w = twoPi * fc / rate;
    const double cosw = std::cos (w);
    const double alpha = std::sin (w) / lowPassDamping;
    const double a0 = 1.0 + alpha;
    b0 = 0.5 * (1.0 - cosw) / a0;
    b1 = (1.0 - cosw) / a0;
    b2 = 0.5 * (1.0 - cosw) / a0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;
}

void Valve::reset() noexcept
{
    dcY = dcX = lpState = env = s1 = s2 = 0.0;
    gate = 1.0;
    gateOpen = true;
}

double Valve::lowPassMagnitude (double hz, double rate) const noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -twoPi * hz / rate);
    return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1));
}

namespace
{
/** The memoryless passes of one instruction set: plain functions, chosen once. The shapes
    are indexed by mode. */
struct ValveKernels
{
    using Shape = void (*) (const float*, double*, int, const Curve&, const TransferConstants&) noexcept;
    using Output = void (*) (const double*, float*, int, const Curve&) noexcept;

    Shape shape[3];
    Output output;
    const char* name;
};

#if NORVA_SIMD_X86

/*  SSE2, the baseline of every x86-64: two doubles per vector. */
namespace sse2
{
 #define NORVA_LANES

struct Lanes
{
    using V = __m128d;
    static constexpr int width = 2;
    static constexpr const char* name = "sse2";

    static V set (double x) noexcept { return _mm_set1_pd (x); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_pd (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_pd (a, b); }
    static V sqrt (V a) noexcept { return _mm_sqrt_pd (a); }
    static V min (V a, V b) noexcept { return _mm_min_pd (a, b); } // a < b ? a : b
    static V max (V a, V b) noexcept { return _mm_max_pd (a, b); } // a > b ? a : b
    static V abs (V x) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), x); }

    static V copySign (V magnitude, V sign) noexcept
    {
        const V signBit = _mm_set1_pd (-0.0);
        return _mm_or_pd (_mm_andnot_pd (signBit, magnitude), _mm_and_pd (signBit, sign));
    }

    static V atLeastZero (V x) noexcept { return _mm_cmpge_pd (x, _mm_setzero_pd()); }
    static V select (V mask, V a, V b) noexcept { return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b)); }

    /** x with the sign bit of sign or-ed in: copysign where x is not negative. */
    static V orSign (V x, V sign) noexcept { return _mm_or_pd (x, _mm_and_pd (_mm_set1_pd (-0.0), sign)); }

    /** 2^k from k · 1 + fast::roundingShift, as fast::expPositive makes its scale. */
    static V powerOfTwo (V shifted) noexcept
    {
        return _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted), 52));
    }

    static V load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static void store (double* p, V x) noexcept { _mm_storeu_pd (p, x); }
    static V loadFloats (const float* p) noexcept { return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadu_si64 (p))); }
    static void storeFloats (float* p, V x) noexcept { _mm_storeu_si64 (p, _mm_castps_si128 (_mm_cvtpd_ps (x))); }
};

 #include "dsp/ValveLaneKernels.h"
 #undef NORVA_LANES
} // namespace sse2

/*  AVX2: four doubles per vector (the exponent's integer shift needs AVX2, not just AVX).
    FMA is deliberately not among the target's features, so no multiply and add can be fused. */
namespace avx2
{
 #define NORVA_LANES __attribute__ ((target ("avx2")))

struct Lanes
{
    using V = __m256d;
    static constexpr int width = 4;
    static constexpr const char* name = "avx2";

    NORVA_LANES static V set (double x) noexcept { return _mm256_set1_pd (x); }
    NORVA_LANES static V add (V a, V b) noexcept { return _mm256_add_pd (a, b); }
    NORVA_LANES static V sub (V a, V b) noexcept { return _mm256_sub_pd (a, b); }
    NORVA_LANES static V mul (V a, V b) noexcept { return _mm256_mul_pd (a, b); }
    NORVA_LANES static V div (V a, V b) noexcept { return _mm256_div_pd (a, b); }
    NORVA_LANES static V sqrt (V a) noexcept { return _mm256_sqrt_pd (a); }
    NORVA_LANES static V min (V a, V b) noexcept { return _mm256_min_pd (a, b); } // a < b ? a : b
    NORVA_LANES static V max (V a, V b) noexcept { return _mm256_max_pd (a, b); } // a > b ? a : b
    NORVA_LANES static V abs (V x) noexcept { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), x); }

    NORVA_LANES static V copySign (V magnitude, V sign) noexcept
    {
        const V signBit = _mm256_set1_pd (-0.0);
        return _mm256_or_pd (_mm256_andnot_pd (signBit, magnitude), _mm256_and_pd (signBit, sign));
    }

    NORVA_LANES static V atLeastZero (V x) noexcept { return _mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_GE_OQ); }
    NORVA_LANES static V select (V mask, V a, V b) noexcept { return _mm256_blendv_pd (b, a, mask); }

    NORVA_LANES static V orSign (V x, V sign) noexcept
    {
        return _mm256_or_pd (x, _mm256_and_pd (_mm256_set1_pd (-0.0), sign));
    }

    NORVA_LANES static V powerOfTwo (V shifted) noexcept
    {
        return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (shifted), 52));
    }

    NORVA_LANES static V load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    NORVA_LANES static void store (double* p, V x) noexcept { _mm256_storeu_pd (p, x); }
    NORVA_LANES static V loadFloats (const float* p) noexcept { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
    NORVA_LANES static void storeFloats (float* p, V x) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (x)); }
};

 #include "dsp/ValveLaneKernels.h"
 #undef NORVA_LANES
} // namespace avx2

const ValveKernels& baselineKernels() noexcept { return sse2::kernels; }
const ValveKernels& bestKernels() noexcept { return simd::avx2Chosen() ? avx2::kernels : sse2::kernels; }

#else

/** Elsewhere, plain loops the compiler may vectorise itself: gain, dead zone, transfer curve and
    make-up gain, one loop per mode to keep the mode out of it. */
template <Mode mode>
void shapePlain (const float* in, double* out, int n, const Curve& c, const TransferConstants& k) noexcept
{
    Curve fixed = c;
    fixed.mode = mode;
    for (int i = 0; i < n; ++i)
        out[i] = transfer (deadZone ((double) in[i] * c.inGain, c.gate), fixed, k) * c.outGain;
}

void outputPlain (const double* in, float* out, int n, const Curve& c) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (float) outputValve (in[i], c);
}

const ValveKernels plainKernels { { shapePlain<Mode::triode>, shapePlain<Mode::pentode>, shapePlain<Mode::wild> },
                                  outputPlain,
                                  "scalar" };

const ValveKernels& baselineKernels() noexcept { return plainKernels; }
const ValveKernels& bestKernels() noexcept { return plainKernels; }

#endif

std::atomic<bool> baselineForced { false };

const ValveKernels& chosenKernels() noexcept
{
    return baselineForced.load (std::memory_order_relaxed) ? baselineKernels() : bestKernels();
}

size_t modeIndex (Mode mode) noexcept { return (size_t) mode; }

} // namespace

const char* Valve::simdPath() noexcept { return chosenKernels().name; }

void Valve::forceBaseline (bool shouldForce) noexcept { baselineForced.store (shouldForce, std::memory_order_relaxed); }

void Valve::memorylessPasses (const float* in, double* shaped, float* out, int count, const Curve& curve) noexcept
{
    const auto& kernels = chosenKernels();
    const TransferConstants k (curve);
    kernels.shape[modeIndex (curve.mode)](in, shaped, count, curve, k);
    kernels.output (shaped, out, count, curve);
}

const TransferConstants& Valve::constantsFor (const Curve& curve) noexcept
{
    if (! fast::exactlyEqual (curve.bias, constantsBias))
    {
        constants = TransferConstants (curve);
        constantsBias = curve.bias;
    }
    return constants;
}

/** The per-sample coefficients of the stateful part, fixed for a call.

    The recursions run sample after sample, so what bounds them is the chain of dependent
    operations from one sample's state to the next. Each is written so that chain is one
    multiplication and one addition: the smoother as keep · state + coef · d instead of
    state + (d - state) · coef, the DC blocker adding its feedback last, and the low-pass's
    first state updated from the old one directly (its output e = b0 · d + s1 substituted
    into s1' = b1 · d - a1 · e + s2 and s2' = b2 · d - a2 · e), rather than through e. The
    same filters, rounded differently by a few units in the last place of a double; about
    4.5 ns less per stereo frame (Valves benchmark, Triode, AVX2). */
struct Valve::Filters
{
    Filters (const Valve& v, const Curve& curve, bool lowPass) noexcept
        : inGain (curve.inGain), dcCoef (v.dcCoef), lpCoef (v.lpCoef), lpKeep (1.0 - v.lpCoef),
          envRelease (v.envRelease), b0 (v.b0), a1 (v.a1), a2 (v.a2), c1 (v.b1 - v.a1 * v.b0), c2 (v.b2 - v.a2 * v.b0),
          closeBelow (0.6 * curve.gate), openAbove (1.2 * curve.gate), gateStep (v.gateStep),
          isWild (curve.mode == Mode::wild), gating (isWild && curve.gate > 0.0), filter (lowPass)
    {
    }

    double inGain, dcCoef, lpCoef, lpKeep, envRelease, b0, a1, a2, c1, c2, closeBelow, openAbove, gateStep;
    bool isWild, gating, filter;
};

/** A valve's memory, held in locals through a block so it can live in registers. */
struct Valve::Memory
{
    explicit Memory (const Valve& v) noexcept
        : dcY (v.dcY), dcX (v.dcX), lpState (v.lpState), env (v.env), gateGain (v.gate), s1 (v.s1), s2 (v.s2),
          gateOpen (v.gateOpen)
    {
    }

    void storeTo (Valve& v) const noexcept
    {
        v.dcY = dcY;
        v.dcX = dcX;
        v.lpState = lpState;
        v.env = env;
        v.gate = gateGain;
        v.s1 = s1;
        v.s2 = s2;
        v.gateOpen = gateOpen;
    }

    /** Envelope, starvation gate, DC blocker, 14 kHz smoother and low-pass for one sample, in
        the stage's order; returns what feeds the output valve. */
    double step (const Filters& f, float input, double shaped) noexcept
    {
        const double ax = std::abs ((double) input * f.inGain);
        env = ax > env ? ax : env * f.envRelease;

        double y = shaped;
        if (f.gating)
        {
            if (gateOpen && f.closeBelow > env)
                gateOpen = false;
            else if (! gateOpen && env > f.openAbove)
                gateOpen = true;

            gateGain += ((gateOpen ? 1.0 : 0.0) - gateGain) * f.gateStep;
            y *= gateGain;
        }

        double d = (y - dcX) + f.dcCoef * dcY;
        dcX = y;
        dcY = d;

        if (! f.isWild)
        {
            lpState = f.lpKeep * lpState + f.lpCoef * d;
            d = lpState;
        }

        const double e = f.b0 * d + s1;
        const double s1Next = (f.c1 * d + s2) - f.a1 * s1;
        s2 = f.c2 * d - f.a2 * s1;
        s1 = s1Next;

        return f.filter ? e : d;
    }

    double dcY, dcX, lpState, env, gateGain, s1, s2;
    bool gateOpen;
};

#if NORVA_SIMD_X86
/** Both channels' filter recursions in one SSE2 register, the left channel in the low lane:
    Memory::step's operations in the same order on each lane, so each channel gets the bits it
    would get alone. The switches are shared (one set of parameters), the coefficients and the
    memory are each valve's own. */
struct Valve::PairMemory
{
    PairMemory (const Filters& left, const Filters& right, const Memory& l, const Memory& r) noexcept
        : inGain (pair (left.inGain, right.inGain)), dcCoef (pair (left.dcCoef, right.dcCoef)),
          lpCoef (pair (left.lpCoef, right.lpCoef)), lpKeep (pair (left.lpKeep, right.lpKeep)),
          envRelease (pair (left.envRelease, right.envRelease)), b0 (pair (left.b0, right.b0)),
          a1 (pair (left.a1, right.a1)), a2 (pair (left.a2, right.a2)), c1 (pair (left.c1, right.c1)),
          c2 (pair (left.c2, right.c2)), closeBelow (pair (left.closeBelow, right.closeBelow)),
          openAbove (pair (left.openAbove, right.openAbove)), gateStep (pair (left.gateStep, right.gateStep)),
          dcY (pair (l.dcY, r.dcY)), dcX (pair (l.dcX, r.dcX)), lpState (pair (l.lpState, r.lpState)),
          env (pair (l.env, r.env)), gateGain (pair (l.gateGain, r.gateGain)), s1 (pair (l.s1, r.s1)),
          s2 (pair (l.s2, r.s2)),
          gateOpen (_mm_castsi128_pd (_mm_set_epi64x (r.gateOpen ? -1 : 0, l.gateOpen ? -1 : 0))), isWild (left.isWild),
          gating (left.gating), filter (left.filter)
    {
    }

    static __m128d pair (double left, double right) noexcept { return _mm_set_pd (right, left); }

    void storeTo (Memory& l, Memory& r) const noexcept
    {
        const auto store = [] (__m128d v, double& left, double& right)
        {
            _mm_storel_pd (&left, v);
            _mm_storeh_pd (&right, v);
        };

        store (dcY, l.dcY, r.dcY);
        store (dcX, l.dcX, r.dcX);
        store (lpState, l.lpState, r.lpState);
        store (env, l.env, r.env);
        store (gateGain, l.gateGain, r.gateGain);
        store (s1, l.s1, r.s1);
        store (s2, l.s2, r.s2);
        const int open = _mm_movemask_pd (gateOpen);
        l.gateOpen = (open & 1) != 0;
        r.gateOpen = (open & 2) != 0;
    }

    /** Memory::step for both channels. */
    __m128d step (__m128d input, __m128d shaped) noexcept
    {
        const auto ax = _mm_andnot_pd (_mm_set1_pd (-0.0), _mm_mul_pd (input, inGain));
        const auto rising = _mm_cmpgt_pd (ax, env);
        env = _mm_or_pd (_mm_and_pd (rising, ax), _mm_andnot_pd (rising, _mm_mul_pd (env, envRelease)));

        auto y = shaped;
        if (gating)
        {
            const auto closing = _mm_and_pd (gateOpen, _mm_cmpgt_pd (closeBelow, env));
            const auto opening = _mm_andnot_pd (gateOpen, _mm_cmpgt_pd (env, openAbove));
            gateOpen = _mm_or_pd (_mm_andnot_pd (closing, gateOpen), opening);

            const auto target = _mm_and_pd (gateOpen, _mm_set1_pd (1.0));
            gateGain = _mm_add_pd (gateGain, _mm_mul_pd (_mm_sub_pd (target, gateGain), gateStep));
            y = _mm_mul_pd (y, gateGain);
        }

        auto d = _mm_add_pd (_mm_sub_pd (y, dcX), _mm_mul_pd (dcCoef, dcY));
        dcX = y;
        dcY = d;

        if (! isWild)
        {
            lpState = _mm_add_pd (_mm_mul_pd (lpKeep, lpState), _mm_mul_pd (lpCoef, d));
            d = lpState;
        }

        const auto e = _mm_add_pd (_mm_mul_pd (b0, d), s1);
        const auto s1Next = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (c1, d), s2), _mm_mul_pd (a1, s1));
        s2 = _mm_sub_pd (_mm_mul_pd (c2, d), _mm_mul_pd (a2, s1));
        s1 = s1Next;

        return filter ? e : d;
    }

    __m128d inGain, dcCoef, lpCoef, lpKeep, envRelease, b0, a1, a2, c1, c2, closeBelow, openAbove, gateStep;
    __m128d dcY, dcX, lpState, env, gateGain, s1, s2, gateOpen;
    bool isWild, gating, filter;
};
#endif

namespace
{
constexpr int blockLength = 128;

/** One value per channel, made by make (channel). */
template <int channels, typename Make>
auto perChannel (Make&& make)
{
    using T = decltype (make (0));
    if constexpr (channels == 1)
        return std::array<T, 1> { make (0) };
    else
        return std::array<T, 2> { make (0), make (1) };
}
} // namespace

/** The stage for one or two channels: the memoryless passes per channel, then the channels'
    filter recursions side by side, sample by sample, then the output valves. */
template <int channels>
void Valve::processChannels (Valve* const* valves, float* const* samples, int count, const Curve& curve,
                             bool lowPass) noexcept
{
    if (count <= 0)
        return;

    const auto& kernels = chosenKernels();
    const auto shape = kernels.shape[modeIndex (curve.mode)];
    const TransferConstants& k = valves[0]->constantsFor (curve);
    const auto filters = perChannel<channels> ([&] (int c) { return Filters (*valves[c], curve, lowPass); });
    auto memory = perChannel<channels> ([&] (int c) { return Memory (*valves[c]); });
    double work[static_cast<std::size_t> (channels)][static_cast<std::size_t> (blockLength)];

#if NORVA_SIMD_X86
    [[maybe_unused]] PairMemory pairMemory (filters[0], filters[channels - 1], memory[0], memory[channels - 1]);
#endif

    for (int start = 0; start < count; start += blockLength)
    {
        const int n = std::min (blockLength, count - start);

        for (int c = 0; c < channels; ++c)
            shape (samples[c] + start, work[c], n, curve, k);

#if NORVA_SIMD_X86
        if constexpr (channels == 2)
        {
            const float* left = samples[0] + start;
            const float* right = samples[1] + start;
            for (int i = 0; i < n; ++i)
            {
                const auto input = _mm_set_pd ((double) right[i], (double) left[i]);
                const auto out = pairMemory.step (input, _mm_loadh_pd (_mm_load_sd (work[0] + i), work[1] + i));
                _mm_storel_pd (work[0] + i, out);
                _mm_storeh_pd (work[1] + i, out);
            }
        }
        else
#endif
        {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    work[c][i] = memory[(size_t) c].step (filters[(size_t) c], samples[c][start + i], work[c][i]);
        }

        for (int c = 0; c < channels; ++c)
            kernels.output (work[c], samples[c] + start, n, curve);
    }

#if NORVA_SIMD_X86
    if constexpr (channels == 2)
        pairMemory.storeTo (memory[0], memory[channels - 1]);
#endif

    for (int c = 0; c < channels; ++c)
        memory[(size_t) c].storeTo (*valves[c]);
}

void Valve::process (float* samples, int count, const Curve& curve, bool lowPass) noexcept
{
    Valve* const valves[1] = { this };
    float* const channels[1] = { samples };
    processChannels<1> (valves, channels, count, curve, lowPass);
}

void Valve::processPair (Valve& left, Valve& right, float* leftSamples, float* rightSamples, int count,
                         const Curve& curve, bool lowPass) noexcept
{
    Valve* const valves[2] = { &left, &right };
    float* const channels[2] = { leftSamples, rightSamples };
    processChannels<2> (valves, channels, count, curve, lowPass);
}

} // namespace sat
