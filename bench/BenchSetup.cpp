#include "BenchSetup.h"

#include <cmath>

namespace bench
{

namespace
{
/** Three one-pole low-passes an octave-ish apart plus a little white noise: close enough to
    -3 dB per octave over the audio band for a cost measurement. */
struct PinkishFilter
{
    float process (float white) noexcept
    {
        a = 0.997f * a + 0.029f * white;
        b = 0.96f * b + 0.11f * white;
        c = 0.6f * c + 0.35f * white;
        return a + b + c + 0.12f * white;
    }

    float a = 0.0f, b = 0.0f, c = 0.0f;
};

juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> out (2, signalFrames);
    juce::Random random (20240611); // fixed seed: the same input on every run

    PinkishFilter common, left, right;
    for (int i = 0; i < signalFrames; ++i)
    {
        const float shared = common.process (random.nextFloat() * 2.0f - 1.0f);
        const float swell = 0.55f + 0.45f * std::sin ((float) i * 0.00025f);
        out.setSample (0, i, swell * (shared + 0.5f * left.process (random.nextFloat() * 2.0f - 1.0f)));
        out.setSample (1, i, swell * (shared + 0.5f * right.process (random.nextFloat() * 2.0f - 1.0f)));
    }

    // Remove the filters' small DC and scale to -12 dBFS RMS over both channels.
    double sum = 0.0, sumSquares = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signalFrames; ++i)
            sum += out.getSample (c, i);
    const auto mean = (float) (sum / (2.0 * signalFrames));
    for (int c = 0; c < 2; ++c)
    {
        auto* x = out.getWritePointer (c);
        for (int i = 0; i < signalFrames; ++i)
        {
            x[i] -= mean;
            sumSquares += (double) x[i] * x[i];
        }
    }

    const auto rms = std::sqrt (sumSquares / (2.0 * signalFrames));
    out.applyGain ((float) (juce::Decibels::decibelsToGain (-12.0) / rms));
    return out;
}
} // namespace

const juce::AudioBuffer<float>& testSignal()
{
    static const auto signal = makeSignal();
    return signal;
}

void fillBlock (juce::AudioBuffer<float>& block, int n, int& readPosition) noexcept
{
    const auto& source = testSignal();

    for (int done = 0; done < n;)
    {
        if (readPosition >= signalFrames)
            readPosition = 0;

        const int m = std::min (n - done, signalFrames - readPosition);
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, done, source, c % 2, readPosition, m);

        done += m;
        readPosition += m;
    }
}

void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<SatProcessor> makeInstance (double rate, int blockSize, int mode, bool overdriveAndFilter, int quality)
{
    auto p = std::make_unique<SatProcessor>();
    setParameter (p->sessionState().parameterTree(), "quality", (float) quality);
    setParameter (p->sessionState().parameterTree(), "drive", 6.0f);
    setParameter (p->sessionState().parameterTree(), "mode", (float) mode);
    setParameter (p->sessionState().parameterTree(), "overdrive", overdriveAndFilter ? 1.0f : 0.0f);
    setParameter (p->sessionState().parameterTree(), "filter", overdriveAndFilter ? 1.0f : 0.0f);
    setParameter (p->sessionState().parameterTree(), "mix", 80.0f);
    setParameter (p->sessionState().parameterTree(), "gain_match", 1.0f);

    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);

    // Half a second of audio first, so the smoothers, the match gain and the filters have
    // settled and the timings see the steady state a session spends its time in.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (int done = 0; done < (int) (0.5 * rate); done += blockSize)
    {
        fillBlock (block, blockSize, position);
        p->processBlock (block, midi);
    }
    return p;
}

} // namespace bench
