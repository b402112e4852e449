/*
 * Checks how two slots of settings, A and B, share one set of live parameters. The parameter "ab"
 * chooses the slot: 0 is A and 1 is B. The active slot's settings are read from the live
 * parameters through raw, the inactive one's from abSlots().stored through valueIn. Order matters
 * throughout, because a knob belongs to whichever slot is active when it is set. The tests follow
 * that rule through switching, rendering, saved sessions, undo and a switch made on another
 * thread.
 */
#include "state/UndoHistory.h"
#include "state/SessionFormat.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using fixtures::setParam;

namespace
{
// Reads the value in its own units, not as 0 to 1: mix at 60 % gives 60 and a choice gives its
// index. The ID must exist, as an unknown one gives a null pointer that is dereferenced here.
float raw (SatProcessor& p, const char* id)
{
    return p.sessionState().parameterTree().getRawParameterValue (id)->load();
}

/** Slot A: Triode, drive 3; slot B: Wild with filter, drive 8, mix 60 %, Live. B is active. */
void setUpTwoSlots (SatProcessor& p)
{
    // This drive lands in A because a new processor starts there. The values after the switch land
    // in B, so swapping these lines would give A the wrong drive.
    setParam (p, "drive", 3.0f);
    setParam (p, "ab", 1.0f);
    for (auto [id, v] :
         { std::pair { "drive", 8.0f }, { "mode", 2.0f }, { "filter", 1.0f }, { "mix", 60.0f }, { "quality", 0.0f } })
        setParam (p, id, v);
}

// A missing ID is recorded as a failure without ending the test. The -1 returned then matches no
// value the tests expect, so the comparison fails as well.
float valueIn (const std::vector<presets::Value>& slot, const char* id)
{
    for (const auto& v : slot)
        if (v.id == id)
            return v.value;
    ADD_FAILURE() << id << " missing from the slot";
    return -1.0f;
}

// Finds the largest jump between neighbouring samples with both indices in [from, to). A click
// shows up as such a jump. The end must not exceed the vector's size, and a range of fewer than
// two samples gives 0.
float largestStep (const std::vector<float>& x, int from, int to)
{
    float largest = 0.0f;
    for (int i = from + 1; i < to; ++i)
        largest = std::max (largest, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return largest;
}
} // namespace

TEST (AbSlots, SwitchingSwapsTheSettingsAndLeavesTheListeningAlone)
{
    SatProcessor p;
    // Both are set while A is active, so a switch that wrongly carried them along would show in
    // the checks below.
    setParam (p, "compare", 1.0f);
    setParam (p, "gain_match", 1.0f);
    setUpTwoSlots (p);
    EXPECT_EQ (p.sessionState().abSlots().active(), 1);
    EXPECT_FLOAT_EQ (valueIn (p.sessionState().abSlots().stored (0), "drive"), 3.0f) << "A kept what it had";

    setParam (p, "ab", 0.0f);
    EXPECT_EQ (p.sessionState().abSlots().active(), 0);
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 0.0f);
    // Only B was set to 0 (Live), so the 1 here has to come from A's own settings.
    EXPECT_FLOAT_EQ (raw (p, "quality"), 1.0f) << "the quality travels with the slot";
    EXPECT_FLOAT_EQ (raw (p, "compare"), 1.0f) << "compare is no slot's";
    EXPECT_FLOAT_EQ (raw (p, "gain_match"), 1.0f) << "nor gain match";

    setParam (p, "ab", 1.0f);
    for (auto [id, v] :
         { std::pair { "drive", 8.0f }, { "mode", 2.0f }, { "filter", 1.0f }, { "mix", 60.0f }, { "quality", 0.0f } })
        EXPECT_FLOAT_EQ (raw (p, id), v) << id << " back in B";

    // A preset goes into the slot that plays; the other keeps its settings.
    p.sessionState().presetBank().load (1);
    EXPECT_EQ (p.sessionState().abSlots().active(), 1);
    EXPECT_FLOAT_EQ (valueIn (p.sessionState().abSlots().stored (0), "drive"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.5f) << "Warm Lead's drive, in B";
}

TEST (AbSlots, ASwitchWhilePlayingStepsNoMoreThanTwiceTheSteadySignal)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto p = fixtures::makeProcessor (rate, block);
    setParam (*p, "drive", 2.0f);
    setParam (*p, "ab", 1.0f);
    for (auto [id, v] : { std::pair { "drive", 9.0f },
                          { "mode", 2.0f },
                          { "overdrive", 1.0f },
                          { "out_level", 6.0f },
                          { "mix", 70.0f } })
        setParam (*p, id, v);
    // Goes back to A before the first block, so the render starts there with B already prepared.
    setParam (*p, "ab", 0.0f);

    const auto tone = fixtures::sine (220.0, rate, 48000, 0.25f);
    std::vector<float> out;
    // 48000 samples in blocks of 256 make 188 blocks, the last with only 128 samples, hence the
    // std::min below.
    for (int start = 0, n = 0; start < (int) tone.size(); start += block, ++n)
    {
        // The switches fall on samples 80 * 256 = 20480 and 130 * 256 = 33280, so A plays first,
        // then B, then A again.
        if (n == 80 || n == 130)
            setParam (*p, "ab", n == 80 ? 1.0f : 0.0f); // A to B, and back
        std::vector<float> part (tone.begin() + start, tone.begin() + std::min (start + block, (int) tone.size()));
        const auto rendered = fixtures::render (*p, { part, part }, block)[0];
        out.insert (out.end(), rendered.begin(), rendered.end());
    }

    // The steady ranges keep clear of the switches. A's ends 480 samples before the first one, and
    // B's starts 3520 samples after it and ends 280 before the second.
    const float steadyA = largestStep (out, 9600, 20000), steadyB = largestStep (out, 24000, 33000);
    // Each window opens 10 samples before its switch, to include the jump at the block's edge, and
    // runs for 4800 samples, or 100 ms, to cover a transition spread over several blocks.
    const float aroundSwitches = std::max (largestStep (out, 80 * block - 10, 80 * block + 4800),
                                           largestStep (out, 130 * block - 10, 130 * block + 4800));
    // The limit follows the steeper of the two sounds, since both may be heard during a change. It
    // scales with the signal, so new settings need no new threshold.
    EXPECT_LE (aroundSwitches, 2.0f * std::max (steadyA, steadyB))
        << "largest step around the switches against the steady signal of A and B";
}

TEST (AbSlots, TheInactiveSlotSurvivesASessionAndOlderSessionsOpenInAWithDeltaOff)
{
    SatProcessor original;
    setUpTwoSlots (original);
    // Delta is switched on with B active, so the saved state holds a value different from the one
    // an old session must give.
    setParam (original, "delta", 1.0f);
    juce::MemoryBlock blob;
    original.getStateInformation (blob);

    SatProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.sessionState().abSlots().active(), 1);
    EXPECT_FLOAT_EQ (raw (restored, "drive"), 8.0f);
    EXPECT_FLOAT_EQ (raw (restored, "delta"), 1.0f) << "delta is the session's";
    EXPECT_FLOAT_EQ (valueIn (restored.sessionState().abSlots().stored (0), "drive"), 3.0f)
        << "the inactive slot came back";
    setParam (restored, "ab", 0.0f);
    EXPECT_FLOAT_EQ (raw (restored, "drive"), 3.0f);
    EXPECT_FLOAT_EQ (raw (restored, "mode"), 0.0f);

    // A session saved before A/B and delta existed: slot A, delta off, B the same settings,
    // whatever the instance showed before.
    SatProcessor older;
    // Moves the instance away from the expected result first. Otherwise the zeros checked below
    // could simply be a new processor's defaults.
    setParam (older, "ab", 1.0f);
    setParam (older, "delta", 1.0f);
    const auto oldBlob = fixtures::stateBlob ("<NORVASaturatorState preset=\"3\"><PARAM id=\"drive\" value=\"6.5\"/>"
                                              "<PARAM id=\"mode\" value=\"1\"/></NORVASaturatorState>");
    older.setStateInformation (oldBlob.getData(), (int) oldBlob.getSize());
    EXPECT_EQ (older.sessionState().abSlots().active(), 0);
    EXPECT_FLOAT_EQ (raw (older, "ab"), 0.0f);
    EXPECT_FLOAT_EQ (raw (older, "delta"), 0.0f);
    EXPECT_FLOAT_EQ (raw (older, "drive"), 6.5f);
    // The old session has no second slot, so drive 6.5 and mode 1 can only have come from the
    // settings it did hold.
    setParam (older, "ab", 1.0f);
    EXPECT_FLOAT_EQ (raw (older, "drive"), 6.5f) << "B starts as a copy of what the session holds";
    EXPECT_FLOAT_EQ (raw (older, "mode"), 1.0f);
}

TEST (AbSlots, ABrokenOtherSlotKeepsOnlyWhatASlotMayHold)
{
    // The other slot is B here, as "ab" is 0. Its entries fail in different ways: a drive too
    // large for a float, a second bias, a compare that belongs to no slot, a mode between two
    // choices and an unknown ID.
    const auto blob = fixtures::stateBlob (
        "<NORVASaturatorState><PARAM id=\"ab\" value=\"0\"/><PARAM id=\"drive\" value=\"4\"/>"
        "<OTHER_SLOT><PARAM id=\"drive\" value=\"1e99999\"/><PARAM id=\"bias\" value=\"7\"/>"
        "<PARAM id=\"bias\" value=\"2\"/><PARAM id=\"compare\" value=\"1\"/><PARAM id=\"mode\" value=\"1.5\"/>"
        "<PARAM id=\"nothing\" value=\"1\"/></OTHER_SLOT></NORVASaturatorState>");
    SatProcessor p;
    // Restoring into a copy of the tree shows the parsed result by itself, before the processor
    // has taken any of it.
    const auto restored =
        state::restore (blob.getData(), (int) blob.getSize(), p.sessionState().parameterTree().copyState());
    ASSERT_TRUE (restored.has_value());
    // This has to be an ASSERT, because the next lines index the first element.
    ASSERT_EQ (restored->otherSlot.size(), 1u) << "only the first bias is a setting in range";
    EXPECT_EQ (restored->otherSlot[0].id, "bias");
    EXPECT_FLOAT_EQ (restored->otherSlot[0].value, 7.0f);
    EXPECT_FALSE (restored->tree.getChildWithName (state::otherSlotTag).isValid()) << "not handed to the parameters";

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    setParam (p, "ab", 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "bias"), 7.0f);
    // B's own drive was rejected, so it falls back to the 4 of the session's main settings.
    EXPECT_FLOAT_EQ (raw (p, "drive"), 4.0f) << "what the slot lacks, it has from the session's settings";
    EXPECT_FLOAT_EQ (raw (p, "compare"), 0.0f);
}

TEST (AbSlots, UndoTakesASwitchOrACopyBackInOneStep)
{
    SatProcessor p;
    auto& undo = p.sessionState().undoHistory();
    setUpTwoSlots (p);
    // Drops the steps recorded during set-up, so that canUndo below speaks only for the switch.
    undo.clear();

    // A switch, as the editor's selector makes it: one gesture of "ab".
    auto* ab = p.sessionState().parameterTree().getParameter ("ab");
    // The begin and end calls mark the change as one gesture. The value between them is
    // normalised, and 0 selects A.
    ab->beginChangeGesture();
    ab->setValueNotifyingHost (0.0f);
    ab->endChangeGesture();
    ASSERT_EQ (p.sessionState().abSlots().active(), 0);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (p.sessionState().abSlots().active(), 1);
    EXPECT_FLOAT_EQ (raw (p, "drive"), 8.0f);
    // The switch changed several parameters at once, and a step for each of them would leave more
    // to undo here.
    EXPECT_FALSE (undo.canUndo()) << "the switch was one step";
    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.0f);

    // Copying into the slot that plays, then into the other one.
    undo.clear();
    undo.beginStep();
    // The redo left A active, so storing into slot 0 must also move the live parameters, which raw
    // then shows. The surrounding calls group those changes into one named step.
    p.sessionState().abSlots().store (0, p.sessionState().abSlots().stored (1));
    undo.endStep ("Copy B to A");
    EXPECT_FLOAT_EQ (raw (p, "drive"), 8.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 2.0f);
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 0.0f);
    EXPECT_FALSE (undo.canUndo());
}

// A host that switches on its audio thread and sets the new slot's knobs right after, while its
// message loop does not run (Ardour 8's headless sessions never run it; any host's may lag):
// the knobs are B's, and A keeps what it had, in the state the host then saves.
TEST (AbSlots, ASwitchOnTheAudioThreadTakesEffectBeforeTheKnobsThatFollowIt)
{
    auto p = fixtures::makeProcessor (48000.0, 256);
    setParam (*p, "drive", 6.5f);
    const auto hostSets = [&p] (const char* id, float plain)
    {
        // As a VST3 wrapper applies a host's change inside process: the value, then the listeners.
        auto* param = p->sessionState().parameterTree().getParameter (id);
        // The parameter takes normalised values, so mode 2 of 0 to 2 becomes 1. Setting the value
        // does not tell the listeners, which is why the message is sent separately.
        const float value = param->convertTo0to1 (plain);
        param->setValue (value);
        param->sendValueChangedMessageToListeners (value);
    };
    // The main thread only waits in join and delivers no queued messages, so the switch has to
    // take effect without them.
    std::thread audio (
        [&]
        {
            // The order is the point of the test. If the switch were put off until later, drive 2
            // and mode 2 would end up in A.
            hostSets ("ab", 1.0f);
            hostSets ("drive", 2.0f);
            hostSets ("mode", 2.0f);
            fixtures::render (*p, { std::vector<float> (256), std::vector<float> (256) }, 256);
        });
    audio.join();

    EXPECT_EQ (p->sessionState().abSlots().active(), 1);
    // Had the knobs reached A, its stored drive would be 2 instead of 6.5.
    EXPECT_FLOAT_EQ (valueIn (p->sessionState().abSlots().stored (0), "drive"), 6.5f) << "A kept its drive";
    EXPECT_FLOAT_EQ (valueIn (p->sessionState().abSlots().stored (0), "mode"), 0.0f) << "and its mode";
    EXPECT_FLOAT_EQ (raw (*p, "drive"), 2.0f) << "the knob set after the switch is B's";

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    // A new processor has nothing but the saved data to go by, so this shows that both slots were
    // written correctly without the message loop having run.
    SatProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (valueIn (reopened.sessionState().abSlots().stored (0), "drive"), 6.5f) << "A in the saved session";
    EXPECT_FLOAT_EQ (raw (reopened, "drive"), 2.0f) << "B in the saved session";
}
