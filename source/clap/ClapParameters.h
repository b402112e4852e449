#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "params/Parameters.h"

namespace clap_shell
{

/** The plug-in's parameters as a CLAP host sees them: one per row of the parameter table, in
    its order, plus the host's bypass; values in the parameters' own units (Drive 0..10, Mix
    0..100 %, Output -24..24 dB, a choice's index), ids that never change (see idFor).

    Threads: values from the host (applyFromHost) may arrive on the audio thread or, while no
    audio runs, on the main thread; both are lock-free and allocation-free. The processor reads
    them at once; the parameter tree, the editor and the undo history learn of them from the
    message thread (settleHostChanges). Edits made in the editor are gathered per parameter
    (a gesture's begin, its latest value, its end) and handed to the host by writeToHost from
    process or flush. */
class ParameterBridge final : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterBridge (juce::AudioProcessorValueTreeState&, std::function<void()> editorChanged);
    ~ParameterBridge() override;

    /** A parameter's id: the 32-bit FNV-1a hash of its ID text, so that it depends on neither
        the order of the table nor the release. */
    static clap_id idFor (const char* parameterId) noexcept;
    static constexpr const char* bypassId = "bypass";

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool info (uint32_t index, clap_param_info_t&) const noexcept;
    bool value (clap_id, double&) const noexcept;
    bool toText (clap_id, double value, char* text, uint32_t size) const noexcept;
    bool fromText (clap_id, const char* text, double& value) const noexcept;

    /** A value the host sets (a CLAP_EVENT_PARAM_VALUE); unknown ids are ignored. */
    void applyFromHost (const clap_event_param_value_t&) noexcept;

    /** Whether the host bypasses the plug-in. */
    bool bypassed() const noexcept { return bypass.load (std::memory_order_relaxed) >= 0.5; }

    /** Message thread: the values the host set since the last call reach the parameter tree
        (what a session saves) and every listener (editor, undo history, A/B slots). */
    void settleHostChanges();

    /** The editor's edits since the last call, as events for the host (audio or main thread,
        whichever the host gave the output queue on). Stops at the first refused push and keeps
        the rest for the next call. */
    void writeToHost (const clap_output_events_t&, uint32_t time) noexcept;

    /** Whether there are edits the host has not yet been given. */
    bool hasEditsForHost() const noexcept;

    /** Audio thread, at the start of each process call: values announced on this thread
        (after a restore) wait for the block's output queue, and the host is asked for a flush
        only from other threads. A thread id, not a thread_local: the first touch of a
        thread_local in a plug-in loaded at run time allocates. */
    void processingOnThisThread() noexcept
    {
        audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    }

private:
    struct Entry
    {
        clap_id id = 0;
        const params::Spec* spec = nullptr; // null for the bypass
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr; // what the processor reads, in the parameter's units
    };

    enum Pending : int
    {
        beginGesture = 1,
        newValue = 2,
        endGesture = 4
    };

    const Entry* find (clap_id) const noexcept;
    void parameterValueChanged (int index, float normalised) override;
    void parameterGestureChanged (int index, bool starting) override;
    void editedInPlugin (int parameterIndex, int what) noexcept;

    juce::AudioProcessorValueTreeState& tree;
    std::function<void()> onEditorChange;
    std::array<Entry, params::count + 1> entries {};
    std::atomic<double> bypass { 0.0 };
    std::atomic<std::thread::id> audioThread {};
    // The thread telling the listeners of a host's value (settleHostChanges): what they hear
    // there is no edit to send back. A thread id, for the reason above.
    std::atomic<std::thread::id> settlingOn {};

    // Per entry: set on the audio thread when the host's value awaits the message thread.
    std::array<std::atomic<bool>, params::count + 1> fromHost {};
    // Per entry: what the plug-in has to tell the host (Pending bits) and the value to send.
    std::array<std::atomic<int>, params::count + 1> toHost {};
    std::array<std::atomic<double>, params::count + 1> valueForHost {};
};

} // namespace clap_shell
