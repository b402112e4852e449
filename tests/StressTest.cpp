/*
 * Drives the processor with awkward but legal host behaviour and checks that its output stays
 * finite, bounded and free of denormals. Most tests build a processor through the fixtures, feed
 * it random or damaged blocks, and pass the output buffer and the meters to shared checkers that
 * return a gtest result with the offending value. The allocation test is built only when
 * NORVA_COUNT_ALLOCATIONS is set, because it needs the counter header. The last two tests run a
 * second thread against the same processor, share only atomics between the loops, and join before
 * judging the result.
 */
#if NORVA_COUNT_ALLOCATIONS
 #include "support/RealtimeCounters.h"
#endif
#include "support/Fixtures.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using fixtures::setParam;

namespace
{

/** Output can never exceed the dry path at +24 dB trim, or the output valve's ceiling times
    the largest match and trim gains; 250 is above both for input within ±1. */
constexpr float outputBound = 250.0f;

void randomAutomation (SatProcessor& p, std::mt19937& rng)
{
    // Both ends of this range are inclusive, hence the minus one; the processor must have at least
    // one parameter.
    std::uniform_int_distribution<int> which (0, (int) p.getParameters().size() - 1);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    // Makes zero to three changes per call. One draw decides and a second gives the value, so
    // about one change in five is rounded to exactly 0 or 1, the ends that a plain draw would
    // hardly ever hit.
    for (int k = std::uniform_int_distribution<int> (0, 3) (rng); k > 0; --k)
        p.getParameters()[which (rng)]->setValueNotifyingHost (value (rng) < 0.2f ? std::round (value (rng))
                                                                                  : value (rng));
}

void fillInput (juce::AudioBuffer<float>& b, int inputs, std::mt19937& rng)
{
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind (0, 9);
    // Drawn once per block, so a whole block is of one kind: 0, 1 and 2 are the special signals
    // and 3 to 9, seven in ten, are noise. Channels from `inputs` upwards are zeroed, as with the
    // second channel of a 1 in, 2 out layout.
    const int k = kind (rng);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            float x = 0.0f;
            if (c < inputs)
                x = k == 0 ? 0.0f : (k == 1 ? 0.7f : (k == 2 ? 1e-40f : sample (rng))); // silence, DC, denormals, noise
            b.setSample (c, i, x);
        }
}

::testing::AssertionResult finiteAndBounded (const juce::AudioBuffer<float>& b, int outputs, float bound)
{
    for (int c = 0; c < outputs; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (c, i);
            // The isfinite test has to be there because a NaN compares false with the bound. The
            // last clause rejects denormals but lets exact zero through: a sample of 1e-40 fails,
            // being below the smallest normal float of about 1.2e-38.
            if (! std::isfinite (x) || std::abs (x) > bound
                || (std::abs (x) > 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                return ::testing::AssertionFailure() << "sample " << x << " at channel " << c << " index " << i;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult metersFinite (const SatProcessor& p)
{
    const auto& m = p.meters();
    for (float v : { m.inputLevelDb.load(), m.outputLevelDb.load(), m.matchGainDb.load(), m.valveCurrent.load(),
                     m.valveActivity.load() })
        if (! std::isfinite (v))
            return ::testing::AssertionFailure() << "a meter reads " << v;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (Stress, RandomBlocksRatesLayoutsAndAutomation)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng (2024);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const std::pair<int, int> layouts[] = { { 1, 1 }, { 2, 2 }, { 1, 2 } };
    juce::MidiBuffer midi;

    for (int round = 0; round < 12; ++round)
    {
        // Three layouts and seven rates share no factor, so the twelve rounds give twelve
        // different pairs; round 7, for instance, is 2 in 2 out at 22050 Hz.
        const auto [inputs, outputs] = layouts[round % 3];
        const double rate = rates[(size_t) round % std::size (rates)];
        const int announced = std::uniform_int_distribution<int> (16, 2048) (rng);
        auto p = fixtures::makeProcessor (rate, announced, inputs, outputs);
        SCOPED_TRACE (testing::Message() << "round " << round << ", " << rate << " Hz, " << inputs << " in " << outputs
                                         << " out");

        for (int block = 0; block < 60; ++block)
        {
            if (block == 30)
                p->prepareToPlay (rate * (block % 2 == 0 ? 1.0 : 0.5), announced); // hosts prepare again mid-session
            // Ranges from an empty block to four times the largest announced size, so blocks
            // longer than the announced one are covered too.
            const int n = std::uniform_int_distribution<int> (0, 8192) (rng);
            // Processing is in place, so the buffer needs room for whichever side has more
            // channels.
            juce::AudioBuffer<float> buffer (std::max (inputs, outputs), n);
            fillInput (buffer, inputs, rng);
            randomAutomation (*p, rng);
            p->processBlock (buffer, midi);
            ASSERT_TRUE (finiteAndBounded (buffer, outputs, outputBound)) << "block " << block << " of " << n;
            ASSERT_TRUE (metersFinite (*p));
        }
    }
}

TEST (Stress, NonFiniteInputDoesNotPoisonTheState)
{
    for (bool matching : { false, true })
        for (int mode = 0; mode < 3; ++mode)
        {
            auto p = fixtures::makeProcessor (48000.0, 256);
            setParam (*p, "mode", (float) mode);
            setParam (*p, "bias", 2.0f);
            setParam (*p, "filter", 1.0f);
            setParam (*p, "gain_match", matching ? 1.0f : 0.0f);
            auto tone = fixtures::sine (220.0, 48000.0, 256 * 40, 0.5f);
            // Forty blocks of tone come first, so that the processor has running state for the bad
            // block to damage.
            fixtures::render (*p, { tone, tone }, 256);

            juce::AudioBuffer<float> bad (2, 256);
            bad.clear();
            bad.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
            bad.setSample (1, 20, std::numeric_limits<float>::infinity());
            bad.setSample (0, 30, -std::numeric_limits<float>::infinity());
            juce::MidiBuffer midi;
            p->processBlock (bad, midi);
            EXPECT_TRUE (finiteAndBounded (bad, 2, outputBound)) << "the bad block itself, mode " << mode;

            // Same processor, not prepared again: anything non-finite kept from the bad block
            // would show up here.
            auto after = fixtures::render (*p, { tone, tone }, 256);
            for (size_t i = 0; i < after[0].size(); ++i)
                ASSERT_TRUE (std::isfinite (after[0][i]) && std::isfinite (after[1][i]))
                    << "sample " << i << ", mode " << mode;
            // Finite output alone would also pass if the processor had gone silent. The first ten
            // blocks are left out to give it time to settle; the input tone has an RMS of about
            // 0.35.
            EXPECT_GT (fixtures::rms (after[0], 2560), 0.05f)
                << "the tone plays on, mode " << mode << " match " << matching;
            EXPECT_TRUE (metersFinite (*p));
        }
}

TEST (Stress, HugeSpikesStayFiniteAndTheSoundRecovers)
{
    // Two absurd samples (+120 dBFS) must neither poison the output nor leave the gain match
    // pumping the level for the rest of the song.
    for (int mode = 0; mode < 3; ++mode)
    {
        // Each call builds its own processor, so the two renders differ only in the two spike
        // samples.
        const auto render = [mode] (bool spikes)
        {
            auto p = fixtures::makeProcessor (48000.0, 512);
            setParam (*p, "gain_match", 1.0f);
            setParam (*p, "mode", (float) mode);
            auto signal = fixtures::sine (100.0, 48000.0, 3 * 48000, 0.3f);
            if (spikes)
            {
                signal[1000] = 1.0e6f;
                signal[1001] = -1.0e6f;
            }
            auto out = fixtures::render (*p, { signal, signal }, 512);
            // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda
            // returns the render.
            EXPECT_TRUE (metersFinite (*p));
            return out;
        };
        const auto clean = render (false), spiked = render (true);
        for (float x : spiked[0])
            ASSERT_TRUE (std::isfinite (x));
        // Skips two of the three seconds. The spikes sit about 21 ms in, so only the last second,
        // long after them, is compared.
        const auto tail = 2 * 48000;
        const auto levelDifference =
            20.0 * std::log10 (fixtures::rms (spiked[0], tail) / fixtures::rms (clean[0], tail));
        // Half a decibel either way allows a level ratio between about 0.94 and 1.06.
        EXPECT_NEAR (levelDifference, 0.0, 0.5)
            << "dB against the render without spikes, two seconds on, mode " << mode;
    }
}

#if NORVA_COUNT_ALLOCATIONS
TEST (Stress, NoAllocationOnTheAudioPathAfterPrepare)
{
    juce::MidiBuffer midi;
    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, { 2, 2 }, { 1, 2 } })
    {
        auto p = fixtures::makeProcessor (48000.0, 512, inputs, outputs);
        std::mt19937 rng (7);
        for (int block = 0; block < 200; ++block)
        {
            // Never more than the 512 samples announced, because longer blocks are allowed to
            // allocate.
            const int n = std::uniform_int_distribution<int> (0, 512) (rng);
            juce::AudioBuffer<float> buffer (2, n);
            fillInput (buffer, inputs, rng);
            randomAutomation (*p, rng);

            // Constructed after the buffer, the input and the automation, so that their own
            // allocations stay out of the count.
            CountAllocations allocations;
            p->processBlock (buffer, midi);
            ASSERT_EQ (allocations.count(), 0)
                << "block " << block << " of " << n << " samples, " << inputs << " in " << outputs << " out";
        }

        // The one permitted exception, which also shows the counter works.
        juce::AudioBuffer<float> longer (2, 1024);
        longer.clear();
        CountAllocations growth;
        p->processBlock (longer, midi);
        EXPECT_GT (growth.count(), 0) << "a block longer than announced grows the buffers";
    }
}
#endif

TEST (Stress, HostThreadsChangeProgramsAndStateWhileAudioRuns)
{
    auto p = fixtures::makeProcessor (48000.0, 256);
    // `healthy` is only ever cleared, so one bad block is remembered until the main thread reads
    // it after the join.
    std::atomic<bool> running { true }, healthy { true };

    std::thread audio (
        [&]
        {
            // Each thread has its own generator, as std::mt19937 may not be shared without
            // locking.
            std::mt19937 rng (11);
            juce::MidiBuffer midi;
            while (running)
            {
                juce::AudioBuffer<float> buffer (2, std::uniform_int_distribution<int> (1, 256) (rng));
                fillInput (buffer, 2, rng);
                p->processBlock (buffer, midi);
                if (! finiteAndBounded (buffer, 2, outputBound) || ! metersFinite (*p))
                    healthy = false;
            }
        });

    juce::MemoryBlock state;
    std::mt19937 rng (13);
    for (int i = 0; i < 300; ++i)
    {
        p->setCurrentProgram (i % 22);
        // Saving comes before restoring, so `state` is already filled when i is 0. Later restores
        // often bring back an older state: at i = 5 it is the one saved at i = 3.
        if (i % 3 == 0)
            p->getStateInformation (state);
        if (i % 5 == 0)
            p->setStateInformation (state.getData(), (int) state.getSize());
        if (i % 7 == 0)
        {
            // The editor is built, ticked and destroyed within this block, so opening and closing
            // it also overlaps with the audio.
            auto editor = std::make_unique<SatEditor> (*p);
            editor->tick();
        }
        randomAutomation (*p, rng);
    }

    // The flag must fall before the join or the audio loop would never end, and the join must come
    // before `p` goes out of scope.
    running = false;
    audio.join();
    EXPECT_TRUE (healthy.load());
}

TEST (Stress, ProgramChangesFromAHostThreadWhileThePresetBarRuns)
{
    // Hosts may change programs on a thread of their own; the editor's preset bar reads the
    // index and the settings on the message thread meanwhile.
    SatProcessor p;
    // Declared after the processor whose bank it uses, so it is destroyed first.
    presets::PresetBar bar (p.sessionState().presetBank(), juce::Colours::orange);
    bar.setBounds (0, 0, 250, 38);
    // Both sides count what they did and run until the other has done enough too, so the two
    // overlap however the machine schedules them.
    constexpr int enoughChanges = 2000, enoughPolls = 50;
    std::atomic<int> changes { 0 }, polls { 0 };

    std::thread host (
        [&]
        {
            for (int i = 0; i < enoughChanges || polls.load() < enoughPolls; ++i)
            {
                p.setCurrentProgram (i % 22);
                // Counted after the call returns, so the total covers finished changes only.
                ++changes;
            }
        });

    // Painting into an image exercises the bar's drawing code without a window.
    juce::Image canvas (juce::Image::ARGB, 250, 38, true);
    while (polls.load() < enoughPolls || changes.load() < enoughChanges)
    {
        bar.poll();
        juce::Graphics g (canvas);
        bar.paintEntireComponent (g, false);
        ++polls;
    }

    host.join();
    // One more poll after the join lets the bar see the final program, with no other thread
    // changing it.
    bar.poll();
    EXPECT_TRUE (p.sessionState().presetBank().isValid (p.sessionState().presetBank().current()));
    EXPECT_GE (changes.load(), enoughChanges);
}
