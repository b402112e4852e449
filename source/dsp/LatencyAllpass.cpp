#include "dsp/LatencyAllpass.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sat
{

void LatencyAllpass::design (float latency, int numChannels)
{
    // The fraction the framework's oversamplers add to their latency to make it whole.
    fractionalDelay = 1.0f - (latency - std::floor (latency));

    if (juce::approximatelyEqual (fractionalDelay, 1.0f))
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    // The delay line's coefficient for that fraction; kept between 0.618 and 1.618 samples, it
    // needs only the last input and output.
    coefficient = (1.0f - fractionalDelay) / (1.0f + fractionalDelay);

    lastIn.assign ((size_t) std::max (1, numChannels), 0.0f);
    lastOut.assign (lastIn.size(), 0.0f);
}

void LatencyAllpass::reset() noexcept
{
    std::fill (lastIn.begin(), lastIn.end(), 0.0f);
    std::fill (lastOut.begin(), lastOut.end(), 0.0f);
}

LatencyAllpass::Pair LatencyAllpass::pair() const noexcept
{
    jassert (lastIn.size() >= 2);
    return { coefficient, { lastIn[0], lastIn[1] }, { lastOut[0], lastOut[1] } };
}

void LatencyAllpass::keep (const Pair& p) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        lastIn[c] = p.lastIn[c];
        lastOut[c] = p.lastOut[c];
    }
}

void LatencyAllpass::process (float* const* channels, int numChannels, int n) noexcept
{
    // Every sample waits for the one before, so channels go two at a time to keep two of these
    // chains in flight.
    const auto a = coefficient;
    numChannels = std::min (numChannels, (int) lastIn.size());
    int c = 0;

    for (; c + 1 < numChannels; c += 2)
    {
        auto* left = channels[c];
        auto* right = channels[c + 1];
        auto inL = lastIn[(size_t) c], outL = lastOut[(size_t) c];
        auto inR = lastIn[(size_t) c + 1], outR = lastOut[(size_t) c + 1];

        for (int i = 0; i < n; ++i)
        {
            const auto xL = left[i];
            const auto xR = right[i];
            left[i] = latencyAllpassStep<ScalarLanes<float>> (a, xL, inL, outL);
            right[i] = latencyAllpassStep<ScalarLanes<float>> (a, xR, inR, outR);
        }

        lastIn[(size_t) c] = inL;
        lastOut[(size_t) c] = outL;
        lastIn[(size_t) c + 1] = inR;
        lastOut[(size_t) c + 1] = outR;
    }

    for (; c < numChannels; ++c)
    {
        auto* x = channels[c];
        auto in = lastIn[(size_t) c], out = lastOut[(size_t) c];

        for (int i = 0; i < n; ++i)
        {
            x[i] = latencyAllpassStep<ScalarLanes<float>> (a, x[i], in, out);
        }

        lastIn[(size_t) c] = in;
        lastOut[(size_t) c] = out;
    }
}

} // namespace sat
