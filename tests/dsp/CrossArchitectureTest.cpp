// The whole render chain on fixed signals and settings, compared between processors: the x86-64
// build records its output, the aarch64 build (cross-compiled, run under qemu) renders the same
// and compares. The arithmetic is written to give the same bits on both (no fused multiply-add,
// the same operations in the same order); the maths library's exp, pow and sin, used for the
// filters' coefficients, are not promised to round alike everywhere, so the check allows a
// difference far below anything audible and reports how many samples differ at all.
//
// NORVA_CHAIN_RECORD=file writes this machine's output; NORVA_CHAIN_REFERENCE=file compares
// with one written elsewhere. Without either the case is skipped.

#include "dsp/RenderChain.h"
#include "dsp/Valve.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** The largest difference allowed between two processors' output: −120 dBFS. */
constexpr float allowedDifference = 1.0e-6f;

struct Setting
{
    const char* what;
    float drive, bias;
    bool overdrive, filter;
    float outLevel, mix;
    bool gainMatch;
};

constexpr Setting settings[] = {
    { "moderate, filtered", 5.0f, 3.0f, false, true, 8.0f, 1.0f, false },
    { "hot, overdriven, half mixed, gain matched", 9.0f, 8.0f, true, false, 10.0f, 0.7f, true },
};

/** Left: a logarithmic sweep at −6 dBFS, then noise. Right: the same sweep 12 dB hotter (into
    clipping), then silence, so the gate and the decay to nothing are compared too. */
std::vector<std::vector<float>> signals()
{
    const int sweepLength = 36000, tailLength = 9600;
    auto left = fixtures::logSweep (sweepLength, rate, 0.5), right = fixtures::logSweep (sweepLength, rate, 2.0);
    const auto burst = fixtures::noise (tailLength, 0.9f, 7);
    left.insert (left.end(), burst.begin(), burst.end());
    right.insert (right.end(), (size_t) tailLength, 0.0f);
    return { left, right };
}

/** Every mode, quality and setting, one after another, both channels interleaved. */
std::vector<float> renderAll()
{
    const auto in = signals();
    const auto length = (int) in[0].size();
    std::vector<float> all;

    for (const auto quality : { sat::Quality::live, sat::Quality::standard, sat::Quality::high })
        for (const auto mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
            for (const auto& s : settings)
            {
                sat::ChainSettings chain;
                chain.valve = { s.drive, s.bias, mode, s.overdrive, s.filter, s.outLevel };
                chain.mix = s.mix;
                chain.gainMatch = s.gainMatch;
                chain.quality = quality;

                sat::RenderChain renderer;
                renderer.prepare (rate, blockSize, chain);
                juce::AudioBuffer<float> buffer (2, blockSize);
                for (int start = 0; start < length; start += blockSize)
                {
                    const int n = std::min (blockSize, length - start);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom (ch, 0, in[(size_t) ch].data() + start, n);
                    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                    renderer.process (block, 2, 2, chain);
                    for (int i = 0; i < n; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            all.push_back (buffer.getSample (ch, i));
                }
            }
    return all;
}

std::vector<float> readFloats (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<float> x;
    float v;
    while (file.read (reinterpret_cast<char*> (&v), sizeof v))
        x.push_back (v);
    return x;
}
} // namespace

TEST (CrossArchitecture, ChainOutputMatchesTheOtherProcessors)
{
    const char* record = std::getenv ("NORVA_CHAIN_RECORD");
    const char* reference = std::getenv ("NORVA_CHAIN_REFERENCE");
    if (record == nullptr && reference == nullptr)
        GTEST_SKIP() << "NORVA_CHAIN_RECORD or NORVA_CHAIN_REFERENCE names the file (scripts/test's aarch64 stage)";

    const auto out = renderAll();
    std::printf ("valve path: %s; %zu samples\n", sat::Valve::simdPath(), out.size());
    for (const auto x : out)
        ASSERT_TRUE (std::isfinite (x));

    if (reference != nullptr)
    {
        const auto theirs = readFloats (reference);
        ASSERT_EQ (theirs.size(), out.size()) << reference << " (recorded by the x86-64 build's run of this test)";

        size_t differing = 0, worstAt = 0;
        float worst = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (std::memcmp (&out[i], &theirs[i], sizeof (float)) == 0)
                continue;
            ++differing;
            const float d = std::abs (out[i] - theirs[i]);
            if (d > worst)
                worst = d, worstAt = i;
        }
        std::printf ("%zu of %zu samples differ from the reference; the largest difference %.3g (%.1f dBFS)\n",
                     differing, out.size(), (double) worst, 20.0 * std::log10 ((double) worst + 1e-30));
        EXPECT_LE (worst, allowedDifference) << "at sample " << worstAt;
    }

    if (record != nullptr)
    {
        std::ofstream file (record, std::ios::binary | std::ios::trunc);
        file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
        ASSERT_TRUE (file.good()) << "writing " << record;
    }
}
