// Golden values: output samples of the whole chain for a few settings, recorded from a
// reference build, so an optimisation or a refactor is proven to keep the sound.
// NORVA_GOLDEN_PRINT=1 prints the table instead of checking it (to record new values
// deliberately, after a change of sound that is meant).

#include "support/Fixtures.h"
#include "dsp/GoldenValues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/** A one-second logarithmic sweep from 40 Hz to 12 kHz at -6 dBFS, then a burst of noise. */
std::vector<float> sweep()
{
    std::vector<float> x (48000);
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double f = 40.0 * std::pow (300.0, (double) i / (double) x.size());
        phase += 2.0 * juce::MathConstants<double>::pi * f / 48000.0;
        x[i] = (float) (0.5 * std::sin (phase));
    }
    const auto noise = fixtures::noise (4800, 0.9f, 3);
    x.insert (x.end(), noise.begin(), noise.end());
    return x;
}

std::vector<float> renderCase (const golden::Case& c)
{
    auto p = fixtures::makeProcessor (48000.0, 480);
    fixtures::setParam (*p, "mode", (float) c.mode);
    fixtures::setParam (*p, "drive", c.drive);
    fixtures::setParam (*p, "bias", c.bias);
    fixtures::setParam (*p, "overdrive", c.overdrive ? 1.0f : 0.0f);
    fixtures::setParam (*p, "filter", c.filter ? 1.0f : 0.0f);
    fixtures::setParam (*p, "out_level", c.outLevel);
    p->prepareToPlay (48000.0, 480);
    const auto in = sweep();
    auto out = fixtures::render (*p, { in, in }, 480);
    return out[0];
}
} // namespace

TEST (Golden, ChainOutputMatchesTheRecordedValues)
{
    const bool print = std::getenv ("NORVA_GOLDEN_PRINT") != nullptr;
    for (size_t k = 0; k < std::size (golden::cases); ++k)
    {
        const auto& c = golden::cases[k];
        const auto out = renderCase (c);
        if (print)
        {
            std::printf ("    { ");
            for (int i = 0; i < golden::pointsPerCase; ++i)
                std::printf ("%.9gf,%s", (double) out[(size_t) (golden::firstPoint + i * golden::pointStride)],
                             i % 6 == 5 ? "\n      " : " ");
            std::printf ("},\n");
            continue;
        }
        for (int i = 0; i < golden::pointsPerCase; ++i)
        {
            const size_t at = (size_t) (golden::firstPoint + i * golden::pointStride);
            EXPECT_NEAR (out[at], golden::values[k][i], 2e-6f) << "case " << k << " (mode " << c.mode << ", drive "
                                                               << c.drive << ", bias " << c.bias << ") sample " << at;
        }
    }
}
