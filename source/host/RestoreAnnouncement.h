#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace host
{

/** Tells the host every parameter's value from the first audio block after a session was
    restored or the A/B slots swapped.

    A VST3 host that sets the saved program just before the saved state (Ardour 8 does) has
    been told that program's values, which the framework queued for the processor's output
    while it loaded (patches/juce/05: a program the host sets is no edit it sends back); told
    nothing more, it would show the preset instead of the session. Only the audio thread can
    overwrite that queue: the framework ignores what is announced on the message thread while
    a state is set. An A/B swap is announced the same way, as a VST3 host that set "ab" is not
    told of the values the swap sets meanwhile. New instances announce nothing: hosts know the
    defaults from the plug-in's description.

    Never to an LV2 host: there each value would go out as a patch:Set event, which the
    framework's own LV2 host queues in a growing buffer on the audio thread (an allocation
    while processing) and Ardour ignores; LV2 hosts keep their own values.

    The announcing block takes the framework's listener locks (each parameter's, and the
    parameter tree's the first time a value passes): the one block in which the audio thread
    locks. */
class RestoreAnnouncement
{
public:
    explicit RestoreAnnouncement (juce::AudioProcessor& p) : processor (p) {}

    /** After a restore; any thread. */
    void arm() noexcept { pending.store (true); }

    /** At the start of a block, on the audio thread: announces when armed or when the slots
        just swapped. */
    void announceIfDue (bool slotsSwapped) noexcept;

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> pending { false };
};

} // namespace host
