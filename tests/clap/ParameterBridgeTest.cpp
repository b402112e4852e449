// The CLAP's parameter bridge against the real processor: what a host sets acts at once and
// reaches the session without coming back as an edit; what the editor does reaches the host as
// gestures, in order, also through a host queue that is full.

#include "PluginProcessor.h"
#include "clap/ClapParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A host's output queue with room for `room` events. */
struct HostQueue
{
    explicit HostQueue (size_t room = 64) : capacity (room)
    {
        // The queue keeps this object's address, so a copy of a HostQueue would go on pushing into
        // the first one; build it where it is used.
        queue.ctx = this;
        queue.try_push = [] (const clap_output_events_t* q, const clap_event_header_t* e)
        {
            auto& self = *static_cast<HostQueue*> (q->ctx);
            // False is CLAP's answer for an event that was not taken. Nothing is stored then, so
            // the bridge must keep the event and offer it again.
            if (self.seen.size() >= self.capacity)
                return false;
            // A gesture carries no value, so its entry keeps 0.0 here.
            double value = 0.0;
            clap_id id = 0;
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
                id = v->param_id;
                value = v->value;
            }
            else
                id = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;
            self.seen.push_back ({ e->type, id, value });
            return true;
        };
    }

    struct Seen
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    // Counted against everything seen so far, not per call: raising it by one makes room for one
    // more event.
    size_t capacity;
    std::vector<Seen> seen;
    clap_output_events_t queue {};
};

clap_event_param_value_t hostSets (const char* parameterId, double value)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = clap_shell::ParameterBridge::idFor (parameterId);
    // -1 is CLAP's wildcard: the value is for the whole parameter, not for one note, port, channel
    // or key.
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

// Reads the tree's property, a separate place from the raw value parameterReader() gives, so a
// test can tell the two apart. An id the tree lacks reads as 0.
float treeValue (SatProcessor& p, const char* id)
{
    return (float) p.sessionState().parameterTree().state.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace

TEST (ClapParameterBridge, HostValuesActAtOnceAndReachTheSessionWithoutComingBack)
{
    SatProcessor processor;
    int flushes = 0;
    clap_shell::ParameterBridge bridge (processor.sessionState().parameterTree(), [&] { ++flushes; });

    const struct
    {
        const char* id;
        params::Index index;
        double sent;
        float expected;
    } cases[] = {
        { params::idOf (params::drive), params::drive, 8.25, 8.25f },
        { params::idOf (params::mode), params::mode, 2, 2.0f },
        { params::idOf (params::output), params::output, 40.0, 24.0f },     // beyond the range: its end
        { params::idOf (params::mix), params::mix, std::nan (""), 100.0f }, // not a number: no change
    };
    // The raw value is read straight after the event, with no settling between, so the change must
    // happen inside applyFromHost. 40 is held to 24, and the NaN must leave mix at the 100 it had.
    for (const auto& c : cases)
    {
        bridge.applyFromHost (hostSets (c.id, c.sent));
        EXPECT_EQ (processor.sessionState().parameterReader().raw (c.index), c.expected)
            << c.id << ": what the audio thread reads";
    }
    bridge.applyFromHost (hostSets ("no_such_parameter", 1.0));

    // The tree is compared after this call; the loop above covers the raw values alone.
    bridge.settleHostChanges();
    for (const auto& c : cases)
        EXPECT_EQ (treeValue (processor, c.id), c.expected) << c.id << ": what the session saves";

    HostQueue queue;
    bridge.writeToHost (queue.queue, 0);
    EXPECT_TRUE (queue.seen.empty()) << queue.seen.size() << " of the host's own values sent back to it";
    EXPECT_EQ (flushes, 0);

    // And the saved session carries them.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // A second processor that never met the bridge, so what it reads has come through the saved
    // bytes.
    SatProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened.sessionState().parameterReader().raw (params::drive), 8.25f);
    EXPECT_EQ (reopened.sessionState().parameterReader().raw (params::mode), 2.0f);

    EXPECT_FALSE (bridge.bypassed());
    bridge.applyFromHost (hostSets (clap_shell::ParameterBridge::bypassId, 1.0));
    EXPECT_TRUE (bridge.bypassed());
}

TEST (ClapParameterBridge, EditsInTheEditorReachTheHostAsGesturesInOrder)
{
    SatProcessor processor;
    int flushes = 0;
    clap_shell::ParameterBridge bridge (processor.sessionState().parameterTree(), [&] { ++flushes; });
    auto& drive = *processor.sessionState().parameterTree().getParameter (params::idOf (params::drive));
    const auto driveId = clap_shell::ParameterBridge::idFor (params::idOf (params::drive));

    // A knob turned as the editor turns it.
    const auto turn = [&]
    {
        // setValueNotifyingHost takes 0 to 1, hence the conversion; the host must still be sent
        // 7.5, not the normalised number.
        drive.beginChangeGesture();
        drive.setValueNotifyingHost (drive.convertTo0to1 (6.0f));
        drive.setValueNotifyingHost (drive.convertTo0to1 (7.5f));
        drive.endChangeGesture();
    };
    turn();
    EXPECT_GE (flushes, 1) << "the host is asked for a flush";
    EXPECT_TRUE (bridge.hasEditsForHost());

    HostQueue queue;
    bridge.writeToHost (queue.queue, 0);
    // Four calls in turn() leave three events: 6.0 is replaced by 7.5 before the host collects.
    // ASSERT, because the indexing below needs all three.
    ASSERT_EQ (queue.seen.size(), 3u);
    EXPECT_EQ (queue.seen[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (queue.seen[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (queue.seen[1].value, 7.5) << "the latest value, in the parameter's units";
    EXPECT_EQ (queue.seen[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& s : queue.seen)
        EXPECT_EQ (s.id, driveId);
    EXPECT_FALSE (bridge.hasEditsForHost());

    // A host queue with room for one event at a time still gets all three, in order, once each.
    turn();
    HostQueue narrow (1);
    for (int call = 0; call < 3; ++call)
    {
        // seen is never emptied, so the room has to grow with it: 1, 2, 3 lets in begin, then
        // value, then end. The first two calls end on a full queue, and what is left must wait
        // without being lost, repeated or overtaken.
        narrow.capacity = (size_t) call + 1;
        bridge.writeToHost (narrow.queue, 0);
    }
    ASSERT_EQ (narrow.seen.size(), 3u);
    EXPECT_EQ (narrow.seen[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (narrow.seen[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (narrow.seen[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_FALSE (bridge.hasEditsForHost());
}
