/*
 * Generates repeatable test signals and measures level, either overall or at one harmonic. The
 * functions share no state, and the measuring ones take a start index so that a settling stretch
 * can be skipped.
 */
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace fixtures
{
namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate);
    return x;
}

std::vector<float> logSweep (int length, double sampleRate, double amplitude)
{
    std::vector<float> x;
    x.reserve ((size_t) length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Equal times cover equal frequency ratios: 40 Hz at the start, 40 * 20 = 800 Hz halfway.
        const double f = 40.0 * std::pow (400.0, (double) i / length);
        // Phase is accumulated because the frequency changes with every sample; multiplying the
        // current frequency by elapsed time would sweep too fast.
        phase += 2.0 * 3.141592653589793 * f / sampleRate;
        x.push_back ((float) (amplitude * std::sin (phase)));
    }
    return x;
}

std::vector<float> noise (int length, float amplitude, int seed)
{
    std::mt19937 rng ((unsigned) seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t) length);
    for (auto& s : x)
        s = dist (rng);
    return x;
}

float peak (const std::vector<float>& x, int from)
{
    float m = 0.0f;
    for (size_t i = (size_t) from; i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

float rms (const std::vector<float>& x, int from)
{
    double sum = 0.0;
    for (size_t i = (size_t) from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    // The minimum of 1 makes an empty range give 0 instead of dividing by zero.
    return (float) std::sqrt (sum / (double) std::max<size_t> (1, x.size() - (size_t) from));
}

double harmonicDb (const std::vector<float>& x, double fundamental, double sampleRate, int k, int from)
{
    const double period = sampleRate / fundamental;
    // Whole periods keep DC and the other harmonics from leaking into the result. At 48 kHz, 1000
    // samples of a 1 kHz tone give 20 periods, or 960 samples. At least one period must fit, as
    // the length is a divisor below.
    const int periods = (int) ((double) ((int) x.size() - from) / period);
    const int length = (int) std::floor (periods * period);
    double s = 0.0, c = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double phase = 2.0 * pi * fundamental * k * i / sampleRate;
        s += x[(size_t) (from + i)] * std::sin (phase);
        c += x[(size_t) (from + i)] * std::cos (phase);
    }
    // Combining both sums makes the tone's phase irrelevant. A sine of amplitude A sums to A *
    // length / 2, hence the factor 2.
    const double amplitude = 2.0 * std::sqrt (s * s + c * c) / length;
    // The small offset keeps silence finite, at -240 dB.
    return 20.0 * std::log10 (amplitude + 1e-12);
}

} // namespace fixtures
