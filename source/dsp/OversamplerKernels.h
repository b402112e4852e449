#pragma once

#include "dsp/Oversampler.h"
#include "dsp/SimdPath.h"

namespace sat
{

/*  One instruction set's arithmetic of the FIR oversampler. Each output is the same sum, in the
    same order, as the framework's: starting from zero, the symmetric pairs of taps from the
    outermost inwards, each pair's two samples added, then multiplied by its coefficient; going
    down, the odd sample through the centre tap last. The sets differ only in how many outputs
    they compute at once, so their results are the same to the bit.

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

/** The kernels compiled for an instruction set (the baseline's where that one is not built). */
const Oversampler::Kernels& oversamplerKernelsFor (simd::Target target) noexcept;

} // namespace sat
