#include "dsp/chain/MixMatchTrim.h"

#include <algorithm>
#include <cmath>

namespace sat
{

namespace
{
constexpr double knobRampSeconds = 0.03;
constexpr double compareRampSeconds = 0.02;
constexpr double matchRampSeconds = 0.3;

/** The smoother's next n values, exactly as n calls of getNextValue give them; one fill while
    it rests. A ramp runs on a local copy: the smoother's own state could alias out, so the
    compiler would store and reload it on every sample. */
template <typename Smoothed>
void nextValues (Smoothed& smoothed, float* out, int n) noexcept
{
    if (! smoothed.isSmoothing())
    {
        std::fill (out, out + n, smoothed.getTargetValue());
        return;
    }
    auto local = smoothed;
    for (int i = 0; i < n; ++i)
        out[i] = local.getNextValue();
    smoothed = local;
}
} // namespace

float trimGain (float outputDb) noexcept { return outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f; }

void MixMatchTrim::prepare (double rate, const ChainSettings& initial)
{
    mixSmooth.reset (rate, knobRampSeconds);
    outputSmooth.reset (rate, knobRampSeconds);
    compareSmooth.reset (rate, compareRampSeconds);
    deltaSmooth.reset (rate, compareRampSeconds);
    matchSmooth.reset (rate, matchRampSeconds);

    mixSmooth.setCurrentAndTargetValue (initial.mix);
    outputSmooth.setCurrentAndTargetValue (trimGain (initial.outputDb));
    compareSmooth.setCurrentAndTargetValue (initial.compare ? 1.0f : 0.0f);
    deltaSmooth.setCurrentAndTargetValue (initial.delta ? 1.0f : 0.0f);
    matchSmooth.setCurrentAndTargetValue (1.0f);

    gainMatch.prepare (rate);
}

void MixMatchTrim::reset() noexcept
{
    gainMatch.reset();
    for (auto* s : { &mixSmooth, &outputSmooth, &compareSmooth, &deltaSmooth })
        s->setCurrentAndTargetValue (s->getTargetValue());
    matchSmooth.setCurrentAndTargetValue (matchSmooth.getTargetValue());
}

float MixMatchTrim::matchGainDb (bool gainMatchOn) const noexcept
{
    return gainMatchOn ? juce::Decibels::gainToDecibels (matchSmooth.getCurrentValue(), -100.0f) : 0.0f;
}

void MixMatchTrim::process (const juce::AudioBuffer<float>& dryBuffer, juce::AudioBuffer<float>& wetBuffer,
                            int numChannels, int n, const ChainSettings& settings) noexcept
{
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    float* wet[2] = { wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1) };

    // The ramps are taken a chunk at a time into arrays, so the sample loops vectorise.
    constexpr int chunk = 64;
    float m[chunk], gm[chunk], k[chunk], t[chunk], wetGain[chunk], z[chunk];

    mixSmooth.setTargetValue (settings.mix);
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        nextValues (mixSmooth, m, len);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* d = dry[c] + start;
            float* w = wet[c] + start;
            for (int i = 0; i < len; ++i)
                w[i] = (1.0f - m[i]) * d[i] + m[i] * w[i];
        }
    }

    compareSmooth.setTargetValue (settings.compare ? 1.0f : 0.0f);
    outputSmooth.setTargetValue (trimGain (settings.outputDb));
    deltaSmooth.setTargetValue (settings.delta ? 1.0f : 0.0f);

    // The match gain's target moves where the followers complete a chunk of their own, so it
    // lands on the same samples whatever the host's block size.
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        for (int done = 0; done < len;)
        {
            const int part = std::min (len - done, gainMatch.untilStep());
            nextValues (matchSmooth, gm + done, part);
            if (gainMatch.follow (dry, wet, numChannels, start + done, part))
                matchSmooth.setTargetValue (gainMatch.gain (settings.gainMatch));
            done += part;
        }
        nextValues (compareSmooth, k, len);
        nextValues (outputSmooth, t, len);
        for (int i = 0; i < len; ++i)
            wetGain[i] = gm[i] * (1.0f - k[i]);

        for (int c = 0; c < numChannels; ++c)
        {
            const float* d = dry[c] + start;
            float* w = wet[c] + start;
            for (int i = 0; i < len; ++i)
                w[i] = t[i] * (k[i] * d[i] + wetGain[i] * w[i]);
        }

        // Delta in its own pass, so the output without it stays what it always was, bit for bit.
        if (! deltaSmooth.isSmoothing() && juce::exactlyEqual (deltaSmooth.getTargetValue(), 0.0f))
            continue;
        nextValues (deltaSmooth, z, len);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* d = dry[c] + start;
            float* w = wet[c] + start;
            for (int i = 0; i < len; ++i)
                w[i] -= z[i] * t[i] * d[i];
        }
    }
}

} // namespace sat
