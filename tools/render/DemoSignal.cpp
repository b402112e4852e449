/*
 * Synthesises a short stereo piece by adding notes into one cleared buffer: sixteen bass notes
 * first, then four strikes of a four-note chord. Both note functions mix with addSample, so notes
 * may overlap, and both stop at the end of the buffer.
 */
#include "DemoSignal.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** A decaying two-partial bass note with a soft attack. */
void addBassNote (juce::AudioBuffer<float>& out, double rate, double start, double length, int note)
{
    const auto f = midiToHz (note);
    const int from = (int) (start * rate), count = (int) (length * rate);
    for (int i = 0; i < count && from + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        // A 5 ms rise, an exponential decay and a 20 ms fade to zero at the end, so that the note
        // neither starts nor stops with a click.
        const double env = std::min (1.0, t / 0.005) * std::exp (-t * 2.5) * std::min (1.0, (length - t) / 0.02);
        const double s = 0.42 * env * (std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 0.5));
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addSample (c, from + i, (float) s);
    }
}

/** A Karplus-Strong pluck, panned by `pan` (-1 left .. +1 right). */
void addPluck (juce::AudioBuffer<float>& out, double rate, double start, int note, double pan, juce::Random& random)
{
    // The line holds one period, so its length sets the pitch: 440 Hz at 48000 Hz gives 109
    // samples.
    const int period = std::max (2, (int) std::round (rate / midiToHz (note)));
    std::vector<double> line ((size_t) period);
    for (auto& s : line)
        s = random.nextDouble() * 2.0 - 1.0;

    const int from = (int) (start * rate), count = (int) (2.5 * rate);
    // The squares of the two gains have a constant sum, which keeps the power even across the pan.
    const double gains[2] = { 0.16 * std::sqrt (0.5 * (1.0 - pan)), 0.16 * std::sqrt (0.5 * (1.0 + pan)) };
    size_t index = 0;
    for (int i = 0; i < count && from + i < out.getNumSamples(); ++i)
    {
        const auto next = (index + 1) % line.size();
        const double s = line[index];
        // Averaging neighbours dulls the noise on each pass, and 0.996 makes it die away.
        line[index] = 0.996 * 0.5 * (line[index] + line[next]);
        index = next;
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addSample (c, from + i, (float) (s * gains[std::min (c, 1)]));
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double rate)
{
    constexpr double beat = 0.375; // 160 bpm eighths
    const int bassLine[] = { 40, 40, 52, 40, 43, 45, 47, 50, 40, 40, 52, 40, 38, 38, 50, 38 };
    const int chords[2][4] = { { 64, 67, 71, 76 }, { 62, 66, 69, 74 } };

    // 16 beats of 0.375 s plus 2 s for the plucks to ring: 8 s.
    juce::AudioBuffer<float> out (2, (int) (rate * (16 * beat + 2.0)));
    out.clear();
    juce::Random random (1234); // fixed seed: the same demo on every run

    for (int i = 0; i < 16; ++i)
        addBassNote (out, rate, i * beat, beat * 0.9, bassLine[i]);

    // Notes of a chord start 12 ms apart, panned from -0.6 to 0.6. All draw from one generator, so
    // changing the order of calls changes the sound.
    for (int bar = 0; bar < 2; ++bar)
        for (int strike = 0; strike < 2; ++strike)
            for (int k = 0; k < 4; ++k)
                addPluck (out, rate, (bar * 8 + strike * 4) * beat + 0.012 * k, chords[bar][k], -0.6 + 0.4 * k, random);

    return out;
}
