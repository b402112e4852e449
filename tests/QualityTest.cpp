#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace fixtures;

namespace
{
constexpr double rate = 48000.0;

struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        latencyChanges += d.latencyChanged ? 1 : 0;
    }
    int latencyChanges = 0;
};

/** Energy of everything but the tone's own harmonics, against the fundamental, in dB, for a
    9 kHz sine at 48 kHz. Over exactly one second every harmonic and every alias of one sits on
    a multiple of 3 kHz, with no leakage between them, so a DFT at those nine frequencies is
    the whole picture: 9 and 18 kHz are the harmonics, the rest folded back. */
double nonHarmonicDbc (const std::vector<float>& x)
{
    const int n = (int) rate, from = (int) x.size() - n;
    const auto powerAt = [&] (double hz)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * M_PI * hz * i / rate;
            re += x[(size_t) (from + i)] * std::cos (phase);
            im -= x[(size_t) (from + i)] * std::sin (phase);
        }
        return re * re + im * im;
    };
    double aliases = 0.0;
    for (double hz : { 3000.0, 6000.0, 12000.0, 15000.0, 21000.0 })
        aliases += powerAt (hz);
    aliases += 0.25 * powerAt (24000.0); // the Nyquist bin counts once, not twice
    return 10.0 * std::log10 (aliases / powerAt (9000.0));
}

std::vector<float> renderTone (int quality, std::vector<std::pair<const char*, float>> settings)
{
    auto p = makeProcessor (rate, 512);
    setParam (*p, "quality", (float) quality);
    for (auto [id, v] : settings)
        setParam (*p, id, v);
    p->prepareToPlay (rate, 512);
    const auto tone = sine (9000.0, rate, (int) (1.5 * rate), 0.5f);
    return render (*p, { tone, tone }, 512)[0];
}
} // namespace

TEST (Quality, LatencyPerQualityIsReportedAndTheDryPathNullsAtMixZero)
{
    struct Expect
    {
        int quality;
        int lowest, highest;
    };
    const Expect expectations[] = { { 0, 1, 6 }, { 1, 61, 61 }, { 2, 57, 57 } };
    for (double r : { 44100.0, 48000.0, 96000.0 })
    {
        std::array<int, 3> latencies {};
        for (const auto& e : expectations)
        {
            auto p = makeProcessor (r, 256);
            setParam (*p, "quality", (float) e.quality);
            setParam (*p, "mix", 0.0f);
            setParam (*p, "drive", 8.0f);
            p->prepareToPlay (r, 256);
            const int latency = p->getLatencySamples();
            latencies[(size_t) e.quality] = latency;
            EXPECT_GE (latency, e.lowest) << "quality " << e.quality << " at " << r;
            EXPECT_LE (latency, e.highest) << "quality " << e.quality << " at " << r;

            const auto in = noise (4096, 0.5f, 9);
            const auto out = render (*p, { in, in }, 256);
            float worst = 0.0f;
            for (size_t i = (size_t) latency; i < in.size(); ++i)
                worst = std::max (worst, std::abs (out[0][i] - in[i - (size_t) latency]));
            EXPECT_LT (worst, 1e-6f) << "mix 0 against the input delayed by the reported latency, quality " << e.quality
                                     << " at " << r;
        }
    }
}

TEST (Quality, AliasingTargets)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case kinks[] = { { "Wild, drive 0", { { "mode", 2.0f }, { "drive", 0.0f } } },
                           { "cold bias (0), drive 3", { { "bias", 0.0f }, { "drive", 3.0f } } } };
    for (const auto& c : kinks)
    {
        const auto standard = nonHarmonicDbc (renderTone (1, c.settings));
        const auto high = nonHarmonicDbc (renderTone (2, c.settings));
        std::printf ("aliasing, %s: Standard %.1f dBc, High %.1f dBc\n", c.what, standard, high);
        EXPECT_LE (high, standard - 10.0)
            << c.what << ": non-harmonic dBc, High " << high << " against Standard " << standard;
    }

    const auto triode = std::vector<std::pair<const char*, float>> { { "drive", 5.0f } };
    const auto live = nonHarmonicDbc (renderTone (0, triode)), standard = nonHarmonicDbc (renderTone (1, triode));
    std::printf ("aliasing, Triode drive 5: Live %.1f dBc, Standard %.1f dBc\n", live, standard);
    EXPECT_LE (live, -90.0) << "Live, Triode drive 5: non-harmonic dBc";
    EXPECT_LE (standard, -100.0) << "Standard, Triode drive 5: non-harmonic dBc";
}

TEST (Quality, HighDoesNotAliasAtTheSettingsThatUsedTo)
{
    // The curve's kinks (a cold bias's dead-zone edges, Wild's rectifier) and the hard knee at
    // full drive, where High folded back at -32 to -58 dBc before its shape was integrated
    // along each segment.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        double atMost;
    };
    const Case cases[] = {
        { "Triode, drive 0, cold bias", { { "drive", 0.0f }, { "bias", 0.0f } }, -90.0 },
        { "Wild, drive 0, bias 5", { { "mode", 2.0f }, { "drive", 0.0f }, { "bias", 5.0f } }, -90.0 },
        { "Wild, drive 10, bias 10", { { "mode", 2.0f }, { "drive", 10.0f }, { "bias", 10.0f } }, -60.0 },
        { "Pentode, drive 10, cold bias", { { "mode", 1.0f }, { "drive", 10.0f }, { "bias", 0.0f } }, -80.0 },
        { "Triode, drive 10, overdrive", { { "drive", 10.0f }, { "overdrive", 1.0f } }, -60.0 },
    };
    for (const auto& c : cases)
    {
        const auto high = nonHarmonicDbc (renderTone (2, c.settings));
        std::printf ("aliasing, High, %s: %.1f dBc\n", c.what, high);
        EXPECT_LE (high, c.atMost) << c.what << ": non-harmonic dBc in High";
    }
}

TEST (Quality, HighKeepsStandardsHarmonics)
{
    // The same character: the 2nd to 9th harmonics of 1 kHz at -6 dBFS within 0.3 dB of
    // Standard's in every mode, at a moderate and a hard drive (those above -90 dBc, where
    // Standard's own fold-over does not move them).
    const auto in = sine (1000.0, rate, (int) (1.5 * rate), 0.5f);
    for (const float mode : { 0.0f, 1.0f, 2.0f })
        for (const float drive : { 3.0f, 8.0f })
        {
            std::vector<float> out[3];
            for (const int quality : { 1, 2 })
            {
                auto p = makeProcessor (rate, 512);
                setParam (*p, "quality", (float) quality);
                setParam (*p, "mode", mode);
                setParam (*p, "drive", drive);
                p->prepareToPlay (rate, 512);
                out[quality] = render (*p, { in, in }, 512)[0];
            }
            const int from = (int) (0.4 * rate);
            const double standardFundamental = harmonicDb (out[1], 1000.0, rate, 1, from);
            const double highFundamental = harmonicDb (out[2], 1000.0, rate, 1, from);
            for (int k = 2; k <= 9; ++k)
            {
                const double standard = harmonicDb (out[1], 1000.0, rate, k, from) - standardFundamental;
                const double high = harmonicDb (out[2], 1000.0, rate, k, from) - highFundamental;
                if (standard > -90.0)
                {
                    EXPECT_NEAR (high, standard, 0.3) << "harmonic " << k << ", mode " << mode << ", drive " << drive;
                }
            }
            EXPECT_NEAR (highFundamental, standardFundamental, 0.05)
                << "fundamental, mode " << mode << ", drive " << drive;
        }
}

TEST (Quality, OfflineHighRendersInHighWithoutMovingTheLatency)
{
    const auto in = sine (220.0, rate, 24000, 0.5f);
    const auto make = [&] (bool offline, bool offlineHigh, int quality)
    {
        auto p = makeProcessor (rate, 512);
        setParam (*p, "quality", (float) quality);
        setParam (*p, "offline_high", offlineHigh ? 1.0f : 0.0f);
        setParam (*p, "drive", 6.0f);
        p->setNonRealtime (offline);
        p->prepareToPlay (rate, 512);
        return p;
    };

    // Playback and export report the longer of the two latencies (Standard's 61 is longer than
    // High's 57), the shorter padded: the export is High's sound, playback the quality's own.
    const auto delayedBy = [] (std::vector<float> x, int shift)
    {
        x.insert (x.begin(), (size_t) shift, 0.0f);
        x.resize (x.size() - (size_t) shift);
        return x;
    };

    auto highAlways = make (false, false, 2);
    const int highLatency = highAlways->getLatencySamples();
    const auto highSound = render (*highAlways, { in, in }, 512)[0];
    for (int quality : { 0, 1, 2 })
    {
        auto playing = make (false, true, quality);
        auto exporting = make (true, true, quality);
        auto unpadded = make (false, false, quality);
        const int expected = std::max (highLatency, unpadded->getLatencySamples());
        EXPECT_EQ (playing->getLatencySamples(), expected)
            << "playback padded to the longer latency, quality " << quality;
        EXPECT_EQ (exporting->getLatencySamples(), expected) << "quality " << quality;

        const auto exported = render (*exporting, { in, in }, 512)[0];
        EXPECT_EQ (exported, delayedBy (highSound, expected - highLatency))
            << "offline render in High, padded, quality " << quality;

        const int shift = expected - unpadded->getLatencySamples();
        const auto padded = render (*playing, { in, in }, 512)[0];
        const auto plain = render (*unpadded, { in, in }, 512)[0];
        float worst = 0.0f;
        for (size_t i = (size_t) shift; i < plain.size(); ++i)
            worst = std::max (worst, std::abs (padded[i] - plain[i - (size_t) shift]));
        EXPECT_LT (worst, 1e-6f) << "playback is the quality's own sound, delayed " << shift << " samples, quality "
                                 << quality;
    }
}

TEST (Quality, AChangeWhilePlayingMutesBrieflyAndReportsTheNewLatency)
{
    // Fade out, switch, 200 ms of silence while the host moves its playback to the new latency
    // (a host's jump heard at full level was the click), fade in. A host that prepares the
    // plug-in again during the silence (VST3 hosts do, told of a new latency) hears it finish
    // the change instead of starting at full level. Two runs: one prepared again, one not.
    constexpr int block = 128, blocks = 300, changeAt = 100;
    for (const bool preparedAgain : { false, true })
    {
        auto p = makeProcessor (rate, block);
        LatencyListener listener;
        p->addListener (&listener);
        const auto tone = sine (220.0, rate, block * blocks, 0.5f);

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == changeAt)
                setParam (*p, "quality", 0.0f);
            if (preparedAgain && b == changeAt + 20)
                p->prepareToPlay (rate, block);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * block, block);
            p->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        if (! preparedAgain) // (prepareToPlay, on the host's thread, reports the latency it prepared)
        {
            EXPECT_EQ (listener.latencyChanges, 0) << "the audio thread tells the host nothing itself";
        }
        fixtures::serveMessages (100); // the host hears of it from the message thread
        p->removeListener (&listener);

        const auto at = [] (double seconds) { return (size_t) (changeAt * block + seconds * rate); };
        float steady = 0.0f, atSwitch = 0.0f, heardWhileSilent = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
        {
            const float step = std::abs (out[i] - out[i - 1]);
            if (i >= (size_t) (20 * block) && i < (size_t) (90 * block))
                steady = std::max (steady, step);
            else if (i >= (size_t) (99 * block))
                atSwitch = std::max (atSwitch, step);
            if (i >= at (0.011) && i < at (0.2))
                heardWhileSilent = std::max (heardWhileSilent, std::abs (out[i]));
        }
        EXPECT_LE (atSwitch, 2.0f * steady) << "largest step around the change against the steady largest step";
        EXPECT_EQ (heardWhileSilent, 0.0f)
            << "silent while the host moves its playback" << (preparedAgain ? ", prepared again" : "");
        EXPECT_LE (p->getLatencySamples(), 6) << "Live's latency is reported";
        EXPECT_EQ (listener.latencyChanges, 1) << "once, when the switch happened";
        EXPECT_GT (rms (out, (int) at (0.3)), 0.1f) << "the sound is back";
    }
}

TEST (Quality, PresetsAndOldSessionsLeaveItAtStandardOrAsSet)
{
    SatProcessor p;
    setParam (p, "quality", 2.0f);
    setParam (p, "offline_high", 1.0f);
    p.setCurrentProgram (11);
    EXPECT_EQ (p.sessionState().parameterTree().getRawParameterValue ("quality")->load(), 2.0f)
        << "a preset load leaves the quality";
    EXPECT_EQ (p.sessionState().parameterTree().getRawParameterValue ("offline_high")->load(), 1.0f);

    // A session saved before the quality existed opens in Standard.
    const auto blob =
        stateBlob ("<NORVASaturatorState preset=\"3\"><PARAM id=\"drive\" value=\"6.0\"/></NORVASaturatorState>");
    SatProcessor fresh;
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (fresh.sessionState().parameterTree().getRawParameterValue ("quality")->load(), 1.0f);
    EXPECT_EQ (fresh.sessionState().parameterTree().getRawParameterValue ("offline_high")->load(), 0.0f);
}
