// The chain's output bits over every mode, quality and switch, a few drive and bias settings (the
// cold bias's gate among them), stereo and mono, steady and with the knobs and switches moving:
// one hash per render, recorded by one build and compared by another, so a refactor that must
// not change the sound is shown to change no bit on this processor's paths.
//
// NORVA_CHAIN_BITS_RECORD=file writes the hashes; NORVA_CHAIN_BITS_REFERENCE=file compares with
// them. Run once per vector path (NORVA_SIMD=baseline, sse4, or the processor's best). Without
// either, an x86-64 build compares with ChainBits-x86-64.txt beside this file (every x86-64 path
// renders the same bits; ARM's Live renders differ from them in the last bits, so ARM has no
// reference here): a change of the sound is a new recording of that file, made on purpose.

#include "dsp/RenderChain.h"
#include "dsp/Valve.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Knobs
{
    float drive, bias, outLevel;
};

constexpr Knobs knobSettings[] = {
    { 3.0f, 5.0f, 8.0f },   // the defaults
    { 7.5f, 1.5f, 9.0f },   // a cold bias: the dead zone, and Wild's starvation gate
    { 6.0f, 9.0f, 6.5f },   // a hot bias
    { 10.0f, 0.0f, 10.0f }, // everything at its end
};

/** Left: a sweep at -6 dBFS, noise, silence; right: the same sweep 10 dB hotter, silence, a
    burst of noise, so the gate opens and closes and the filters decay to nothing. */
std::vector<std::vector<float>> signals()
{
    const int sweepLength = 9000, partLength = 2400;
    auto left = fixtures::logSweep (sweepLength, rate, 0.5), right = fixtures::logSweep (sweepLength, rate, 1.6);
    const auto burst = fixtures::noise (partLength, 0.9f, 11);
    left.insert (left.end(), burst.begin(), burst.end());
    left.insert (left.end(), (size_t) partLength, 0.0f);
    right.insert (right.end(), (size_t) partLength, 0.0f);
    right.insert (right.end(), burst.begin(), burst.end());
    return { left, right };
}

std::uint64_t fnv1a (const std::vector<float>& x)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const float v : x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

/** Renders the signals through a chain prepared with `initial`; from the middle on, `later`. */
std::vector<float> render (int channels, const sat::ChainSettings& initial, const sat::ChainSettings& later)
{
    const auto in = signals();
    const auto length = (int) in[0].size();
    sat::RenderChain chain;
    chain.prepare (rate, blockSize, initial);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::vector<float> out;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, in[(size_t) ch].data() + start, n);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        chain.process (block, channels, channels, start < length / 2 ? initial : later);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                out.push_back (buffer.getSample (ch, i));
    }
    return out;
}

/** Every render's name and hash, in a fixed order. */
std::vector<std::pair<std::string, std::uint64_t>> renderAll()
{
    const char* const modeNames[] = { "triode", "pentode", "wild" };
    const char* const qualityNames[] = { "live", "standard", "high" };
    std::vector<std::pair<std::string, std::uint64_t>> hashes;

    for (const auto quality : { sat::Quality::live, sat::Quality::standard, sat::Quality::high })
        for (const auto mode : { sat::Mode::triode, sat::Mode::pentode, sat::Mode::wild })
            for (const bool overdrive : { false, true })
                for (const bool filter : { false, true })
                    for (size_t k = 0; k < std::size (knobSettings); ++k)
                    {
                        const auto& knobs = knobSettings[k];
                        sat::ChainSettings steady;
                        steady.valve = { knobs.drive, knobs.bias, mode, overdrive, filter, knobs.outLevel };
                        steady.quality = quality;

                        // The knobs ramp, the bias crosses 5 (the gate comes and goes) and every
                        // switch flips, crossfading to the next mode.
                        auto moved = steady;
                        moved.valve = {
                            10.0f - knobs.drive, 10.0f - knobs.bias, sat::choiceFrom<sat::Mode> (((int) mode + 1) % 3),
                            ! overdrive,         ! filter,           16.0f - knobs.outLevel
                        };
                        moved.mix = 0.6f;
                        moved.gainMatch = true;

                        std::ostringstream name;
                        name << qualityNames[(int) quality] << '-' << modeNames[(int) mode] << (overdrive ? "-od" : "")
                             << (filter ? "-filter" : "") << "-knobs" << k;
                        for (const int channels : { 2, 1 })
                        {
                            const auto suffix = channels == 2 ? "" : "-mono";
                            hashes.emplace_back (name.str() + suffix, fnv1a (render (channels, steady, steady)));
                            hashes.emplace_back (name.str() + "-moving" + suffix,
                                                 fnv1a (render (channels, steady, moved)));
                        }
                    }
    return hashes;
}
} // namespace

TEST (ChainBits, EveryRenderMatchesTheRecordedBits)
{
    const char* record = std::getenv ("NORVA_CHAIN_BITS_RECORD");
    const char* reference = std::getenv ("NORVA_CHAIN_BITS_REFERENCE");
#if defined(__x86_64__) && defined(NORVA_CHAIN_BITS_X86_64)
    if (record == nullptr && reference == nullptr)
        reference = NORVA_CHAIN_BITS_X86_64;
#endif
    if (record == nullptr && reference == nullptr)
        GTEST_SKIP() << "NORVA_CHAIN_BITS_RECORD or NORVA_CHAIN_BITS_REFERENCE names the file of hashes";

    const auto hashes = renderAll();
    std::printf ("valve path: %s; %zu renders\n", sat::Valve::simdPath(), hashes.size());

    if (reference != nullptr)
    {
        std::map<std::string, std::uint64_t> theirs;
        std::ifstream file (reference);
        std::string name;
        std::uint64_t hash = 0;
        while (file >> name >> std::hex >> hash)
            theirs[name] = hash;
        ASSERT_EQ (theirs.size(), hashes.size()) << "renders recorded in " << reference;

        int differing = 0;
        for (const auto& [what, h] : hashes)
            if (theirs[what] != h)
            {
                ++differing;
                ADD_FAILURE() << what << ": output bits differ from the recorded render";
            }
        std::printf ("%d of %zu renders differ from %s\n", differing, hashes.size(), reference);
    }

    if (record != nullptr)
    {
        std::ofstream file (record, std::ios::trunc);
        for (const auto& [what, h] : hashes)
            file << what << ' ' << std::hex << h << '\n';
        ASSERT_TRUE (file.good()) << "writing " << record;
    }
}
