#pragma once

#include "dsp/SimdPath.h"
#include "dsp/Valve.h"
#include "dsp/ValveRecursion.h"

namespace sat
{

/** The valve's kernels for one instruction set: plain functions, chosen once. The shapes (the
    memoryless pass before the recursions, indexed by mode) and the output valve run along a
    block, in floats; the pair recursion runs two channels' recursions side by side, each in a
    lane, in doubles. Each runs the one text of the maths (Valve.h, FastMath.h,
    ValveRecursion.h) on the set's vectors, so every lane's result is the one-lane result to
    the bit, whatever the instruction set. */
struct ValveKernels
{
    using Shape = void (*) (const float*, float*, int, const Curve&, const TransferConstants&) noexcept;
    /** High's shape (SegmentIntegrals, ValveCurves-inl.h) along a block, carrying memory on. */
    using AveragedShape = void (*) (SegmentMemory& memory, const float*, float*, int, const Curve&,
                                    const TransferConstants&) noexcept;
    using Output = void (*) (const float*, float*, int, const Curve&) noexcept;
    /** ValveMemory::step on n samples of two channels, filters[c] and memory[c] being channel c's;
        work holds the shaped samples and receives what feeds the output valve. */
    using PairRecursion = void (*) (const ChannelFilters* filters, ChannelMemory* memory, const float* left,
                                    const float* right, float* workLeft, float* workRight, int n) noexcept;

    Shape shape[3];
    AveragedShape averagedShape[3];
    Output output, highOutput; // Live's and Standard's, High's (HighOutputValve)
    PairRecursion recursePair;
    const char* name;
};

/** The kernels compiled for an instruction set (the baseline's where that one is not built). */
const ValveKernels& valveKernelsFor (simd::Target target) noexcept;

} // namespace sat
