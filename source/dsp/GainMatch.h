#pragma once

#include <algorithm>
#include <cmath>

namespace sat
{

/** Gain match: follows the power of the dry and the processed signal with a 2 s time
    constant and gives the gain that brings the processed side back to the dry level,
    clamped to ±24 dB. The followers step once per chunk of 32 samples, counted across calls,
    so the gain is the same whatever block sizes the host plays in. Chunks whose dry power is
    below 1e-7 (silence, the tail of a note) freeze both followers, so a pause does not pump
    the gain up; so do chunks above +40 dB RMS, which only broken input reaches and which
    would hold the followers for minutes. Double precision; the audio thread only. */
class GainMatch
{
public:
    static constexpr int chunkLength = 32;

    void prepare (double sampleRate) noexcept
    {
        chunkCoefficient = std::pow (std::exp (-1.0 / (2.0 * sampleRate)), (double) chunkLength);
        reset();
    }

    void reset() noexcept
    {
        dryPower = wetPower = 0.0;
        chunkDry = chunkWet = 0.0;
        filled = 0;
    }

    /** Samples until the followers take their next step. */
    int untilStep() const noexcept { return chunkLength - filled; }

    /** Feeds count samples of both sides from offset, one or two channels, no more than
        untilStep(). Answers whether they completed a chunk and the followers stepped. */
    bool follow (const float* const* dry, const float* const* wet, int numChannels, int offset, int count) noexcept
    {
        double sumDry = 0.0, sumWet = 0.0;
        if (numChannels == 2)
        {
            for (int i = offset; i < offset + count; ++i)
            {
                sumDry += (double) dry[0][i] * dry[0][i] + (double) dry[1][i] * dry[1][i];
                sumWet += (double) wet[0][i] * wet[0][i] + (double) wet[1][i] * wet[1][i];
            }
            // Halved, which is exact: one channel measures exactly as the same signal on both.
            sumDry *= 0.5;
            sumWet *= 0.5;
        }
        else
        {
            for (int i = offset; i < offset + count; ++i)
            {
                sumDry += (double) dry[0][i] * dry[0][i];
                sumWet += (double) wet[0][i] * wet[0][i];
            }
        }
        chunkDry += sumDry;
        chunkWet += sumWet;
        filled += count;
        if (filled < chunkLength)
            return false;

        const double meanDry = chunkDry / chunkLength, meanWet = chunkWet / chunkLength;
        if (meanDry > quietestPower && meanDry < loudestPower)
        {
            dryPower = meanDry + (dryPower - meanDry) * chunkCoefficient;
            wetPower = meanWet + (wetPower - meanWet) * chunkCoefficient;
        }
        chunkDry = chunkWet = 0.0;
        filled = 0;
        return true;
    }

    /** The gain for the processed side: 1 when matching is off or nothing was heard yet. */
    float gain (bool matching) const noexcept
    {
        if (matching && dryPower > quietestPower && wetPower > 1e-9)
            return std::clamp ((float) std::sqrt (dryPower / wetPower), minimumGain, maximumGain);
        return 1.0f;
    }

    static constexpr double quietestPower = 1e-7;      // below: silence, the followers hold
    static constexpr double loudestPower = 1e4;        // above (+40 dB RMS over full scale): broken input, ignored
    static constexpr float minimumGain = 0.063095726f; // -24 dB
    static constexpr float maximumGain = 15.848933f;   // +24 dB

private:
    double dryPower = 0.0, wetPower = 0.0, chunkCoefficient = 0.0;
    double chunkDry = 0.0, chunkWet = 0.0; // sums of the chunk so far, per channel
    int filled = 0;                        // its samples so far
};

} // namespace sat
