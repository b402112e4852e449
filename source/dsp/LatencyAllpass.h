#pragma once

#include "dsp/Lanes.h"

#include <vector>

namespace sat
{

#include "dsp/LatencyAllpass-inl.h"

/** The framework's Thiran delay line as its oversamplers use it to make their latency a whole
    number of samples: a first-order allpass, y[i] = x[i-1] + a · (x[i] - y[i-1]), that adds the
    missing fraction (kept between 0.618 and 1.618 samples, where that allpass is flat), sample
    for sample the same as the framework's.

    Audio thread: process and reset allocate nothing; design allocates.
*/
class LatencyAllpass
{
public:
    /** Sets the allpass up for filters that delay by `latency` samples (any fraction), with a
        memory for each of numChannels channels, and clears it. */
    void design (float latency, int numChannels);

    /** The delay it adds, in samples; 0 where the latency was already whole (then process is
        not needed). */
    float delay() const noexcept { return fractionalDelay; }

    void reset() noexcept;

    /** Delays n samples of each channel in place. */
    void process (float* const* channels, int numChannels, int n) noexcept;

    /** Two channels' allpass as plain values, for a kernel that runs it inside its own loop
        (with process's operations, so the same bits); handed back with keep. Its chain from
        sample to sample then overlaps the kernel's instead of following it. */
    struct Pair
    {
        float coefficient;
        float lastIn[2], lastOut[2];
    };

    Pair pair() const noexcept;
    void keep (const Pair&) noexcept;

private:
    float fractionalDelay = 0.0f, coefficient = 0.0f;
    std::vector<float> lastIn, lastOut; // per channel
};

} // namespace sat
