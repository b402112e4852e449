/*
 * Mutes the output around a switch with a per-sample gain steered by a phase. At the start of each
 * block readyToSwitch begins or takes back the fade out, and answers true once process has brought
 * the gain to 0. The caller then switches and calls switched, which chooses between the hold and
 * the fade in.
 */
#include "dsp/chain/QualitySwitch.h"

#include <algorithm>
#include <cmath>

namespace sat
{

void QualitySwitch::prepare (double sampleRate) noexcept
{
    // At 48000 Hz this is 1/480 per sample; the lower bound of 1 keeps a rate of 0 from dividing
    // by zero.
    step = 1.0f / (float) std::max (1.0, fadeSeconds * sampleRate);
    holdLength = (int) std::lround (holdSeconds * sampleRate);

    if (isChanging())
    {
        gain = 0.0f;
        holdLeft = holdLength;
        phase = holdLeft > 0 ? Phase::silent : Phase::fadingIn;
    }
    else
    {
        gain = 1.0f;
        holdLeft = 0;
    }
}

bool QualitySwitch::readyToSwitch (bool playingDiffers) noexcept
{
    if (! playingDiffers)
    {
        if (phase == Phase::fadingOut)
            phase = Phase::fadingIn; // taken back before the switch
        return false;
    }

    // Also turns a running fade in around from its present gain, so the level doesn't jump.
    if (gain > 0.0f)
    {
        phase = Phase::fadingOut;
        return false;
    }
    return true;
}

void QualitySwitch::switched (bool holdSilence) noexcept
{
    holdLeft = holdSilence ? holdLength : 0;
    phase = holdLeft > 0 ? Phase::silent : Phase::fadingIn;
}

void QualitySwitch::process (juce::AudioBuffer<float>& buffer, int numOutputs, int n) noexcept
{
    if (phase == Phase::steady)
        return;

    numOutputs = std::min ({ numOutputs, 2, buffer.getNumChannels() });
    float* out[2] = { numOutputs > 0 ? buffer.getWritePointer (0) : nullptr,
                      numOutputs > 1 ? buffer.getWritePointer (1) : nullptr };
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < numOutputs; ++c)
            out[c][i] *= gain;

        switch (phase)
        {
            case Phase::fadingOut: gain = std::max (gain - step, 0.0f); break;
            case Phase::silent:
                if (--holdLeft <= 0)
                    phase = Phase::fadingIn;
                break;
            case Phase::fadingIn: gain = std::min (gain + step, 1.0f); break;
            case Phase::steady: break;
        }
    }

    // Checked after the loop: samples past full gain are multiplied by 1 meanwhile.
    if (phase == Phase::fadingIn && gain >= 1.0f)
        phase = Phase::steady;
}

} // namespace sat
