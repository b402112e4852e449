#pragma once

#include <algorithm>
#include <cmath>

namespace sat
{

/** Gain match: follows the power of the dry and the processed signal with a 2 s time
    constant and gives the gain that brings the processed side back to the dry level,
    clamped to ±24 dB. Blocks whose dry power is below 1e-7 (silence, the tail of a
    note) freeze both followers, so a pause does not pump the gain up; so do blocks above
    +40 dB RMS, which only broken input reaches and which would hold the followers for
    minutes. Double precision; the audio thread only. */
class GainMatch
{
public:
    void prepare (double sampleRate) noexcept
    {
        coefficient = std::exp (-1.0 / (2.0 * sampleRate));
        reset();
    }

    void reset() noexcept { dryPower = wetPower = 0.0; }

    /** Feeds one block of both sides, one or two channels. */
    void follow (const float* const* dry, const float* const* wet, int numChannels, int n) noexcept
    {
        double sumDry = 0.0, sumWet = 0.0;
        if (numChannels == 2)
        {
            for (int i = 0; i < n; ++i)
            {
                sumDry += (double) dry[0][i] * dry[0][i] + (double) dry[1][i] * dry[1][i];
                sumWet += (double) wet[0][i] * wet[0][i] + (double) wet[1][i] * wet[1][i];
            }
        }
        else
        {
            // A float squared is exact in double, so one channel measures exactly as the same
            // signal on both channels would.
            for (int i = 0; i < n; ++i)
            {
                sumDry += (double) dry[0][i] * dry[0][i];
                sumWet += (double) wet[0][i] * wet[0][i];
            }
        }
        const double meanDry = sumDry / ((double) numChannels * n), meanWet = sumWet / ((double) numChannels * n);
        if (meanDry > quietestPower && meanDry < loudestPower)
        {
            const double a = std::pow (coefficient, (double) n);
            dryPower = meanDry + (dryPower - meanDry) * a;
            wetPower = meanWet + (wetPower - meanWet) * a;
        }
    }

    /** The gain for the processed side: 1 when matching is off or nothing was heard yet. */
    float gain (bool matching) const noexcept
    {
        if (matching && dryPower > 1e-7 && wetPower > 1e-9)
            return std::clamp ((float) std::sqrt (dryPower / wetPower), minimumGain, maximumGain);
        return 1.0f;
    }

    static constexpr double quietestPower = 1e-7; // below: silence, the followers hold
    static constexpr double loudestPower = 1e4;   // above (+40 dB RMS over full scale): broken input, ignored
    static constexpr float minimumGain = 0.063095726f; // -24 dB
    static constexpr float maximumGain = 15.848933f;   // +24 dB

private:
    double dryPower = 0.0, wetPower = 0.0, coefficient = 0.0;
};

} // namespace sat
