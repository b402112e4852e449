/*
 * Checks what a host meets before any audio is prepared: the bus layouts accepted, the fixed
 * answers, the initial meter readings, and a processBlock call that comes too early. Each test
 * makes a fresh SatProcessor and leaves out prepareToPlay, which the last one depends on.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

using Set = juce::AudioChannelSet;

TEST (ProcessorShell, AcceptsExactlyThreeBusLayouts)
{
    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    const Case table[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
        { "stereo to 5.1", Set::stereo(), Set::create5point1(), false },
        { "no input to stereo", Set::disabled(), Set::stereo(), false },
        { "no input to mono", Set::disabled(), Set::mono(), false },
        { "stereo to nothing", Set::stereo(), Set::disabled(), false },
        { "LCR to stereo", Set::createLCR(), Set::stereo(), false },
    };

    SatProcessor p;
    for (const auto& c : table)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // Here the list of input buses is empty, whereas the "no input" rows above have one bus that
    // is disabled; both must be refused.
    juce::AudioProcessor::BusesLayout outputOnly;
    outputOnly.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (outputOnly)) << "a layout without an input bus";
}

TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    SatProcessor p;
    EXPECT_EQ (p.getName(), "NORVA Saturator");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2) << "stereo in by default";
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2) << "stereo out by default";
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    // Nothing has been processed yet, so these are the starting values; the valve current starts
    // at 0.55, not at zero.
    EXPECT_EQ (p.meters().inputLevelDb.load(), -100.0f);
    EXPECT_EQ (p.meters().outputLevelDb.load(), -100.0f);
    EXPECT_EQ (p.meters().valveCurrent.load(), 0.55f);
    EXPECT_EQ (p.meters().valveActivity.load(), 0.0f);
    EXPECT_EQ (p.meters().matchGainDb.load(), 0.0f);
}

TEST (ProcessorShell, ProcessBlockBeforePrepareLeavesTheBufferAlone)
{
    SatProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, 0.01f * (float) i);
    // The copy has its own samples, so processBlock can't change both. The ramp runs from 0 to
    // 0.63, so silencing or scaling it would show.
    const juce::AudioBuffer<float> before (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), before.getSample (c, i));
    // The input meter still holds its starting value, so the early block must not be metered
    // either.
    EXPECT_EQ (p.meters().inputLevelDb.load(), -100.0f);
}
