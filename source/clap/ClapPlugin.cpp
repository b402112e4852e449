// The framework's Linux message loop, as its own LV2 and VST3 clients drive it: these two make
// its X11 declarations visible here.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "clap/ClapPlugin.h"

#include "PluginProcessor.h"
#include "clap/ClapEditor.h"
#include "clap/ClapParameters.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>
#include <clap/plugin-features.h>
#include <clap/process.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <cstring>

namespace clap_shell
{

namespace
{
// The host reads this list up to the null, which must stay last.
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO,
                           CLAP_PLUGIN_FEATURE_MONO, nullptr };

// The width of the scratch buffer, of each rendered part and of both declared ports; these must
// agree.
constexpr int channels = 2;
// 65536 frames. activate refuses more, which bounds the scratch buffer's memory and keeps the cast
// to int in range.
constexpr int largestBlock = 1 << 16;
constexpr int64_t largestState = 64 << 20; // far beyond any session (a few kilobytes)
// How often host values are passed on to the tree and the listeners, so the editor shows
// automation up to about this much late.
constexpr int settlePeriodMs = 30;

/** Runs f on the framework's message thread and returns when it has run: at once when called
    there, else through the message queue (the host's thread waits; the message thread never
    waits for it). */
template <typename Function>
void onMessageThread (Function&& f)
{
    // Posting and then waiting from the message thread itself would block the one thread that
    // could run the message.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        f();
        return;
    }
    juce::WaitableEvent done;
    // The lambda refers to f and done on this stack, which stays in place because of the wait. If
    // the message cannot be posted, f does not run and there is no wait, as nobody would signal.
    // init notices this by its processor still being null.
    if (juce::MessageManager::callAsync (
            [&]
            {
                f();
                done.signal();
            }))
        done.wait();
}

const clap_event_param_value_t* parameterValue (const clap_event_header_t* h) noexcept
{
    // Type numbers have meaning only within their event space, so the space is checked too. The
    // size test keeps the cast below from reading past a shorter event.
    if (h == nullptr || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE
        || h->size < sizeof (clap_event_param_value_t))
        return nullptr;
    return reinterpret_cast<const clap_event_param_value_t*> (h);
}
} // namespace

const clap_plugin_descriptor_t& descriptor() noexcept
{
    // Built once at the first call and alive until the library is unloaded, so its address can be
    // given to the host and kept in each plug-in table.
    static const clap_plugin_descriptor_t d { CLAP_VERSION_INIT,
                                              "audio.norva.saturator",
                                              "NORVA Saturator",
                                              "NORVA",
                                              "",
                                              "",
                                              "",
                                              NORVA_VERSION_STRING,
                                              "Valve saturator: Triode, Pentode and Wild curves, bias, drive, "
                                              "filter and output valve, oversampled",
                                              features };
    return d;
}

/** One instance for a host: the processor, its parameters as the host sees them, the editor.

    Threads, as the CLAP headers name them: process, reset and flush (while active) on the
    audio thread, neither allocating nor locking; everything else on the host's main thread.
    The framework's message thread is a thread of its own (shared by every instance) until an
    editor opens, then the host's main thread; what must run there (making the processor,
    state, prepare) is passed to it. Host calls that must come from the main thread (state
    marked dirty) are made from on_main_thread, asked for with request_callback. */
class Instance final : private juce::AudioProcessorListener, private juce::Timer
{
public:
    // Only fills the table of functions. CLAP forbids host callbacks while a plug-in is being
    // created, so the host's extensions are fetched in init.
    explicit Instance (const clap_host_t& h) : host (h)
    {
        clap.desc = &descriptor();
        // The way back from the C table to the instance, which of() follows in each call.
        clap.plugin_data = this;
        clap.init = [] (const clap_plugin_t* p) { return of (p).init(); };
        // The table the host holds is a member of the instance, so the host's pointer is dead
        // after this.
        clap.destroy = [] (const clap_plugin_t* p) { delete &of (p); };
        clap.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t most)
        { return of (p).activate (rate, most); };
        clap.deactivate = [] (const clap_plugin_t* p) { of (p).deactivate(); };
        clap.start_processing = [] (const clap_plugin_t*) { return true; };
        clap.stop_processing = [] (const clap_plugin_t*) {};
        clap.reset = [] (const clap_plugin_t* p) { of (p).processor->reset(); };
        clap.process = [] (const clap_plugin_t* p, const clap_process_t* data)
        { return data != nullptr ? of (p).process (*data) : CLAP_PROCESS_ERROR; };
        clap.get_extension = [] (const clap_plugin_t*, const char* id) { return extension (id); };
        clap.on_main_thread = [] (const clap_plugin_t* p) { of (p).onMainThread(); };
    }

    ~Instance() override
    {
        // The editor's window uses the processor, so it goes first, here on the host's main thread
        // where it was made. Its host timer is returned at the same time.
        editor.reset();
        onMessageThread (
            [this]
            {
                // The order matters: the timer's callback uses the bridge, and the bridge takes
                // its listeners off the processor's parameters as it goes. So the timer ends
                // first, then the bridge goes, and the processor last.
                stopTimer();
                if (processor != nullptr)
                    processor->removeListener (this);
                parameters.reset();
                processor.reset();
            });
    }

    const clap_plugin_t* plugin() const noexcept { return &clap; }

private:
    static Instance& of (const clap_plugin_t* p) { return *static_cast<Instance*> (p->plugin_data); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        // Null when the host lacks the extension. The users of these pointers test for it, and the
        // plug-in works without them.
        return static_cast<const Extension*> (host.get_extension (&host, id));
    }

    bool init()
    {
        hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
        hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
        hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);

        onMessageThread (
            [this]
            {
                auto made = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Undefined);
                processor.reset (dynamic_cast<SatProcessor*> (made.release()));
                if (processor == nullptr)
                    return;
                processor->enableAllBuses();
                // The callback asks for a flush, so that an edit reaches the host even when no
                // audio is running. The bridge calls it from threads other than the audio thread.
                parameters = std::make_unique<ParameterBridge> (processor->sessionState().parameterTree(),
                                                                [this]
                                                                {
                                                                    if (hostParams != nullptr)
                                                                        hostParams->request_flush (&host);
                                                                });
                // Joined once the bridge exists, and the timer starts last, since its callback
                // uses the bridge.
                processor->addListener (this);
                startTimer (settlePeriodMs);
            });
        // Returning false tells the host that the plug-in cannot be used; the host then destroys
        // it, and the destructor copes with the missing parts.
        if (processor == nullptr)
            return false;
        // Holds references to the processor and the host for its whole life; no window is made
        // until the host asks for one.
        editor = std::make_unique<EditorHost> (*processor, host);
        return true;
    }

    bool activate (double rate, uint32_t mostFrames)
    {
        // Nothing has been touched yet, so a refused activation leaves the earlier settings in
        // place.
        if (rate <= 0.0 || mostFrames == 0 || mostFrames > (uint32_t) largestBlock)
            return false;
        const int block = (int) mostFrames;
        // prepareToPlay may announce a new latency. That belongs to this activation, and the flag
        // keeps audioProcessorChanged from asking for yet another restart.
        activating = true;
        onMessageThread (
            [&]
            {
                processor->setRateAndBufferSizeDetails (rate, block);
                processor->prepareToPlay (rate, block);
            });
        // The buffer is allocated here so that process need not do it. Its length is also the
        // limit that process checks each block against.
        scratch.setSize (channels, block);
        scratch.clear();
        activating = false;

        // A host told a latency before hears of a new one while the plug-in activates.
        const int latency = processor->getLatencySamples();
        // latencyTold is -1 until the host has been told once, so the first activation says
        // nothing. If it was told 32 and the value is now 64, changed() is called.
        if (hostLatency != nullptr && latencyTold >= 0 && latency != latencyTold)
            hostLatency->changed (&host);
        latencyTold = latency;
        // Set last, when processor and buffer are ready: process refuses to run until then.
        active = true;
        return true;
    }

    void deactivate()
    {
        // Cleared first, so that process refuses from here on and a latency change announced while
        // resources are released asks for no restart.
        active = false;
        onMessageThread ([this] { processor->releaseResources(); });
    }

    clap_process_status process (const clap_process_t& data) noexcept
    {
        // Very small numbers are treated as zero in this scope; the fading tails of filters would
        // otherwise cost much more time.
        juce::ScopedNoDenormals noDenormals;
        parameters->processingOnThisThread();
        const auto frames = data.frames_count;
        // More frames than the plug-in was activated with would run past the scratch buffer.
        if (! active || frames > (uint32_t) scratch.getNumSamples())
            return CLAP_PROCESS_ERROR;

        // The whole input is copied before any output is written, so the host may pass the same
        // buffers for both.
        takeInput (data);

        // Each value the host sets takes effect at its sample: the block is processed in parts.
        uint32_t done = 0;
        const uint32_t events = data.in_events != nullptr ? data.in_events->size (data.in_events) : 0;
        for (uint32_t i = 0; i < events; ++i)
        {
            const auto* change = parameterValue (data.in_events->get (data.in_events, i));
            if (change == nullptr)
                continue;
            // A time beyond the block counts as its end: the value is applied after the last
            // sample and is heard from the next block on. Example: with 256 frames and events at
            // 64, 64 and 200, the parts are 0 to 64, 64 to 200 and 200 to 256; the second event at
            // 64 renders nothing and only sets its value.
            const uint32_t at = std::min (change->header.time, frames);
            if (at > done)
                render (done, at - done);
            // Does not go back when an event is earlier than the one before it, so no sample is
            // rendered twice.
            done = std::max (done, at);
            parameters->applyFromHost (*change);
        }
        // The rest after the last event, or the whole block when there was none.
        if (done < frames)
            render (done, frames - done);

        giveOutput (data);
        // Edits have no position within the block, so they are sent at time 0. This comes after
        // rendering, so that changes announced during the block leave with it.
        if (data.out_events != nullptr)
            parameters->writeToHost (*data.out_events, 0);
        return CLAP_PROCESS_CONTINUE;
    }

    void takeInput (const clap_process_t& data) noexcept
    {
        const auto frames = (int) data.frames_count;
        const clap_audio_buffer_t* in = data.audio_inputs_count > 0 ? data.audio_inputs : nullptr;
        // Zero when there is no input port or no 32-bit data; both sides then get silence.
        const auto given = in != nullptr && in->data32 != nullptr ? (int) in->channel_count : 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            // A mono input feeds both sides, as a mono track into the stereo layout.
            const float* source = given > 0 ? in->data32[std::min (ch, given - 1)] : nullptr;
            // A single missing channel is filled with silence too, which also wipes what the last
            // block left in the buffer.
            if (source != nullptr)
                std::memcpy (scratch.getWritePointer (ch), source, sizeof (float) * (size_t) frames);
            else
                scratch.clear (ch, 0, frames);
        }
    }

    void giveOutput (const clap_process_t& data) noexcept
    {
        const auto frames = (int) data.frames_count;
        if (data.audio_outputs_count == 0 || data.audio_outputs == nullptr || data.audio_outputs->data32 == nullptr)
            return;
        const auto& out = *data.audio_outputs;
        // The right side is repeated for channels beyond the second, and a single output channel
        // gets the left side. Channels without a buffer are passed over.
        for (uint32_t ch = 0; ch < out.channel_count; ++ch)
            if (out.data32[ch] != nullptr)
                std::memcpy (out.data32[ch], scratch.getReadPointer (std::min ((int) ch, channels - 1)),
                             sizeof (float) * (size_t) frames);
    }

    void render (uint32_t start, uint32_t length) noexcept
    {
        // Refers to the scratch buffer's own memory from start on, so processing works in place
        // and nothing is copied. Start plus length must stay within the scratch length, which
        // process has checked.
        juce::AudioBuffer<float> part (scratch.getArrayOfWritePointers(), channels, (int) start, (int) length);
        // Asked for each part, so a bypass event switches at its own sample and not at the next
        // block.
        if (parameters->bypassed())
            processor->processBlockBypassed (part, midi);
        else
            processor->processBlock (part, midi);
    }

    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        const uint32_t events = in != nullptr ? in->size (in) : 0;
        // Event times play no part here: values are applied in the order given, and for repeated
        // ids the last one stays.
        for (uint32_t i = 0; i < events; ++i)
            if (const auto* change = parameterValue (in->get (in, i)))
                parameters->applyFromHost (*change);
        if (out != nullptr)
            parameters->writeToHost (*out, 0);
    }

    bool saveState (const clap_ostream_t* stream)
    {
        if (stream == nullptr || stream->write == nullptr)
            return false;
        juce::MemoryBlock data;
        onMessageThread (
            [&]
            {
                // The tree is what gets saved, and a host value may still be waiting for the
                // timer. Settling here puts it into the state.
                parameters->settleHostChanges();
                processor->getStateInformation (data);
            });
        auto* next = static_cast<const char*> (data.getData());
        for (auto left = (int64_t) data.getSize(); left > 0;)
        {
            // The host may take fewer bytes than offered: of 1000 it may take 600, and the next
            // round offers the other 400. Zero or less ends the attempt as a failure.
            const int64_t written = stream->write (stream, next, (uint64_t) left);
            if (written <= 0)
                return false;
            next += written;
            left -= written;
        }
        return true;
    }

    bool loadState (const clap_istream_t* stream)
    {
        if (stream == nullptr || stream->read == nullptr)
            return false;
        juce::MemoryOutputStream data;
        char chunk[4096];
        for (;;)
        {
            const int64_t read = stream->read (stream, chunk, sizeof (chunk));
            // Checked before the chunk is stored, so the data held stays within 64 MiB and its
            // size fits the int passed to restoreSession. A negative count is a read error.
            if (read < 0 || (int64_t) data.getDataSize() + read > largestState)
                return false;
            // Zero marks the end of the stream.
            if (read == 0)
                break;
            data.write (chunk, (size_t) read);
        }

        // A state the processor refuses is reported to the host as not loaded.
        bool restored = false;
        onMessageThread (
            [&]
            {
                // Values the host set before this load are dealt with first, so they are not still
                // waiting when the restored state arrives.
                parameters->settleHostChanges();
                restored = processor->restoreSession (data.getData(), (int) data.getDataSize());
            });
        // The host keeps its own copy of the values and must read them again. After a refused
        // state it is not asked to.
        if (restored && hostParams != nullptr)
            hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
        return restored;
    }

    uint32_t latency() noexcept
    {
        // Keeps the number the host is now given; activate compares the next latency with it to
        // decide whether to call changed().
        latencyTold = processor->getLatencySamples();
        return (uint32_t) std::max (0, latencyTold);
    }

    void onMainThread()
    {
        // The flag is cleared before the host is told, so a change coming in meanwhile brings
        // another call. Several changes before one callback become a single mark_dirty.
        if (stateChanged.exchange (false) && hostState != nullptr)
            hostState->mark_dirty (&host);
    }

    // juce::AudioProcessorListener, on the message thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A new latency (a quality change) is told while the plug-in is activated again.
        if (details.latencyChanged && active && ! activating)
            host.request_restart (&host);
        if (details.programChanged || details.nonParameterStateChanged)
        {
            // Set before the callback is asked for, so that onMainThread finds it however soon the
            // host calls.
            stateChanged = true;
            host.request_callback (&host);
        }
    }

    // Runs on the message thread, as settleHostChanges needs.
    void timerCallback() override { parameters->settleHostChanges(); }

    static const void* extension (const char* id);

    const clap_host_t& host;
    clap_plugin_t clap {};
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;

    // Declared before the processor, the bridge and the editor. Members are destroyed in reverse
    // order, so the framework and its message thread outlive all three.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<juce::detail::MessageThread> messageThread;
    std::unique_ptr<SatProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EditorHost> editor;

    // Holds the block while it is processed: takeInput fills it, render works on it in parts,
    // giveOutput copies it out.
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    // Atomic because they cross threads: the message thread reads active and activating in
    // audioProcessorChanged, and stateChanged passes from there to the main thread.
    std::atomic<bool> active { false }, activating { false }, stateChanged { false };
    int latencyTold = -1; // main thread

    friend struct Extensions;
};

/** The extensions' tables: each entry passes the call to the instance. */
struct Extensions
{
    // The instance's own of() is private; the friend declaration lets these tables reach it and
    // the private members.
    static Instance& of (const clap_plugin_t* p) { return Instance::of (p); }

    // Null result pointers are refused here, because the bridge takes references. Null texts are
    // passed on, since toText and fromText test for them.
    static constexpr clap_plugin_params_t params {
        [] (const clap_plugin_t* p) { return of (p).parameters->count(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        { return info != nullptr && of (p).parameters->info (index, *info); },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        { return value != nullptr && of (p).parameters->value (id, *value); },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
        { return of (p).parameters->toText (id, value, text, size); },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
        { return value != nullptr && of (p).parameters->fromText (id, text, *value); },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        { of (p).flush (in, out); },
    };

    static constexpr clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* s) { return of (p).saveState (s); },
        [] (const clap_plugin_t* p, const clap_istream_t* s) { return of (p).loadState (s); },
    };

    static constexpr clap_plugin_latency_t latency { [] (const clap_plugin_t* p) { return of (p).latency(); } };

    static constexpr clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
        [] (const clap_plugin_t*, uint32_t index, bool input, clap_audio_port_info_t* info)
        {
            if (index != 0 || info == nullptr)
                return false;
            std::memset (info, 0, sizeof (*info));
            info->id = 0;
            // The last byte is left alone and is still zero from the memset, which ends the text.
            std::strncpy (info->name, input ? "Input" : "Output", sizeof (info->name) - 1);
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            info->channel_count = channels;
            info->port_type = CLAP_PORT_STEREO;
            // Pairs each port with the port of the same id on the other side, so the host may use
            // one buffer for both. process allows this by copying the input first.
            info->in_place_pair = 0;
            return true;
        },
    };

    // The entries follow the order of the CLAP struct, with no names to show a slip: support,
    // preference, create, destroy, scale, size, then resizing, parent, transient, title, show and
    // hide.
    static constexpr clap_plugin_gui_t gui {
        [] (const clap_plugin_t*, const char* api, bool floating) { return EditorHost::supports (api, floating); },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            if (api == nullptr || floating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating)
        { return EditorHost::supports (api, floating) && of (p).editor->create(); },
        [] (const clap_plugin_t* p) { of (p).editor->destroy(); },
        [] (const clap_plugin_t*, double) { return false; }, // the framework takes the desktop's scale
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        { return w != nullptr && h != nullptr && of (p).editor->size (*w, *h); },
        [] (const clap_plugin_t* p) { return of (p).editor->exists(); },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        { return hints != nullptr && of (p).editor->resizeHints (*hints); },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        { return w != nullptr && h != nullptr && of (p).editor->adjust (*w, *h); },
        [] (const clap_plugin_t* p, uint32_t w, uint32_t h) { return of (p).editor->setSize (w, h); },
        [] (const clap_plugin_t* p, const clap_window_t* window)
        { return window != nullptr && of (p).editor->setParent (*window); },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; }, // embedded only
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) { return of (p).editor->show(); },
        [] (const clap_plugin_t* p) { return of (p).editor->hide(); },
    };

    // The id goes along untested; the editor compares it with that of its own timer.
    static constexpr clap_plugin_timer_support_t timers { [] (const clap_plugin_t* p, clap_id id)
                                                          { of (p).editor->timer (id); } };
};

const void* Instance::extension (const char* id)
{
    if (id == nullptr)
        return nullptr;
    // The list itself is made anew at each call, but the tables it points to are static, so the
    // host may keep the result.
    const std::pair<const char*, const void*> offered[] = {
        { CLAP_EXT_PARAMS, &Extensions::params },   { CLAP_EXT_STATE, &Extensions::state },
        { CLAP_EXT_LATENCY, &Extensions::latency }, { CLAP_EXT_AUDIO_PORTS, &Extensions::audioPorts },
        { CLAP_EXT_GUI, &Extensions::gui },         { CLAP_EXT_TIMER_SUPPORT, &Extensions::timers },
    };
    for (const auto& [name, table] : offered)
        if (std::strcmp (id, name) == 0)
            return table;
    // Null tells the host that the extension is not offered.
    return nullptr;
}

const clap_plugin_t* createPlugin (const clap_host_t* host)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    // The host owns the instance from here on and ends it through the table's destroy, which
    // deletes it.
    return (new Instance (*host))->plugin();
}

} // namespace clap_shell
