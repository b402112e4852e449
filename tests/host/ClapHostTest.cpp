// A small CLAP host of our own: loads the built .clap as a CLAP host does (dlopen, the entry,
// the factory), and checks what the other formats are checked for: the description, the sound
// against the VST3's, state between formats, parameter events at their sample, latency per
// quality, and no allocation or lock while processing. The editor case needs a display.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/HostedAudio.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>
#include <clap/process.h>

#if NORVA_COUNT_ALLOCATIONS
 #include "support/RealtimeCounters.h"
#endif

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const char* const modes[] = { "Triode", "Pentode", "Wild" };
const char* const qualities[] = { "Live", "Standard", "High" };

//==============================================================================
/** The host side: the extensions a plug-in asks for, and a record of what it asked of them. */
struct Host
{
    // The CLAP tables hold plain C function pointers, so the lambdas capture nothing and find
    // their object through host_data. The tables point back at this object, so it must stay at its
    // address while a plug-in uses it.
    Host()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "norva-clap-test";
        host.vendor = "NORVA";
        host.url = "";
        host.version = "1";
        // The returned tables are members of this Host and live as long as it does. An id that is
        // not offered gives null, which is how CLAP says that an extension is not supported.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = of (h);
            const std::pair<const char*, const void*> offered[] = {
                { CLAP_EXT_PARAMS, &self.params },        { CLAP_EXT_LATENCY, &self.latency },
                { CLAP_EXT_STATE, &self.state },          { CLAP_EXT_GUI, &self.gui },
                { CLAP_EXT_TIMER_SUPPORT, &self.timers }, { CLAP_EXT_THREAD_CHECK, &self.threads },
            };
            // The ids are compared by their text, because the plug-in's copy of a string constant
            // lives in another binary at another address.
            for (const auto& [name, table] : offered)
                if (std::strcmp (id, name) == 0)
                    return table;
            return nullptr;
        };
        // A request is only counted. The test that expects a restart does the deactivate and
        // activate itself.
        host.request_restart = [] (const clap_host_t* h) { ++of (h).restarts; };
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h) { ++of (h).callbacks; };

        // Each call is checked against the thread the CLAP headers name for it.
        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags)
        {
            of (h).expectMainThread ("params.rescan");
            ++of (h).rescans;
        };
        params.clear = [] (const clap_host_t* h, clap_id, clap_param_clear_flags)
        { of (h).expectMainThread ("params.clear"); };
        params.request_flush = [] (const clap_host_t* h)
        {
            // This call is allowed from any thread but the audio thread, so only inAudio is
            // checked and not the thread's id.
            if (of (h).inAudio)
                of (h).wrongThread ("params.request_flush");
            ++of (h).flushes;
        };
        latency.changed = [] (const clap_host_t* h)
        {
            of (h).expectMainThread ("latency.changed");
            // CLAP allows a latency change to be announced only during activate, so
            // Plugin::activate raises this flag around that single call.
            if (! of (h).activating)
                of (h).wrongThread ("latency.changed outside activate");
            ++of (h).latencyChanges;
        };
        state.mark_dirty = [] (const clap_host_t* h)
        {
            of (h).expectMainThread ("state.mark_dirty");
            ++of (h).dirty;
        };
        gui.resize_hints_changed = [] (const clap_host_t*) {};
        gui.request_resize = [] (const clap_host_t* h, uint32_t w, uint32_t height)
        {
            of (h).resizeWanted = { (int) w, (int) height };
            return true;
        };
        gui.request_show = [] (const clap_host_t*) { return true; };
        gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};
        timers.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
        {
            auto& self = of (h);
            self.expectMainThread ("timer_support.register_timer");
            *id = self.nextTimer++;
            // The period is recorded but no clock runs. A test fires the timer itself by calling
            // on_timer with this id.
            self.timerPeriods[*id] = period;
            return true;
        };
        timers.unregister_timer = [] (const clap_host_t* h, clap_id id)
        {
            of (h).expectMainThread ("timer_support.unregister_timer");
            // erase returns how many entries it removed, so an unknown or already returned id
            // gives false.
            return of (h).timerPeriods.erase (id) == 1;
        };
        // Most tests call process on the thread that made the Host, so one thread plays both
        // roles. While inAudio is set it counts as the audio thread and not as the main one.
        threads.is_main_thread = [] (const clap_host_t* h)
        { return std::this_thread::get_id() == of (h).mainThread && ! of (h).inAudio; };
        threads.is_audio_thread = [] (const clap_host_t* h) { return of (h).inAudio.load(); };
    }

    // Each wrong call has already reported itself by name; this adds the total once the host goes
    // away.
    ~Host() { EXPECT_EQ (callsOnWrongThreads, 0) << "host calls made on a thread the CLAP headers do not allow"; }

    // Only valid for a clap_host_t whose host_data was set by the constructor above.
    static Host& of (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

    void wrongThread (const char* call)
    {
        ++callsOnWrongThreads;
        ADD_FAILURE() << call << " called on the wrong thread";
    }

    // The second condition catches a call made from inside process even when process runs on the
    // main thread.
    void expectMainThread (const char* call)
    {
        if (std::this_thread::get_id() != mainThread || inAudio)
            wrongThread (call);
    }

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_latency_t latency {};
    clap_host_state_t state {};
    clap_host_gui_t gui {};
    clap_host_timer_support_t timers {};
    clap_host_thread_check_t threads {};

    // The thread that constructs the Host counts as the main thread, so a Plugin has to be created
    // on the thread that later makes its main-thread calls.
    std::thread::id mainThread = std::this_thread::get_id();
    // Atomic because a test may run process on a thread of its own while the callbacks read and
    // count.
    std::atomic<bool> inAudio { false }, activating { false };
    std::atomic<int> callsOnWrongThreads { 0 };
    std::atomic<int> restarts { 0 }, callbacks { 0 }, rescans { 0 }, flushes { 0 }, latencyChanges { 0 }, dirty { 0 };
    std::pair<int, int> resizeWanted { 0, 0 };
    std::map<clap_id, uint32_t> timerPeriods;
    clap_id nextTimer = 1;
};

/** The .clap, opened once for the whole run as hosts do. */
struct Module
{
    // Each step depends on the one before, and a failure leaves factory null. Testing factory
    // therefore covers the file, the entry and the init call together.
    Module()
    {
        // RTLD_NOW resolves every symbol here, so a missing one fails the load and not a later
        // call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded after it.
        handle = dlopen (NORVA_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        // CLAP requires a successful init before get_factory may be called, and the && keeps that
        // order.
        if (entry != nullptr && entry->init (NORVA_CLAP_FILE))
            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    // The static is built on the first call and shared by all instances, so the plug-in's file is
    // opened and its entry initialised once per process.
    static Module& get()
    {
        static Module module;
        return module;
    }

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

/** An output queue that takes as many events as it has room for, without allocating. */
struct OutputEvents
{
    OutputEvents()
    {
        // All the memory is taken here. try_push refuses an event once these places are used, so
        // push_back never has to grow the vector inside process.
        events.reserve (256);
        queue.ctx = this;
        queue.try_push = [] (const clap_output_events_t* q, const clap_event_header_t* e)
        {
            auto& self = *static_cast<OutputEvents*> (q->ctx);
            // The size test keeps the copy below within the union. An event larger than its
            // biggest member is refused and not cut short.
            if (self.events.size() == self.events.capacity() || e->size > sizeof (Event))
                return false;
            Event copy {};
            // Copies only the bytes the event says it has; the rest of the zeroed copy stays zero.
            // A copy is needed because the plug-in may reuse its event after the call.
            std::memcpy (&copy, e, e->size);
            self.events.push_back (copy);
            return true;
        };
    }

    // Every member begins with the header, so header.type can be read first to learn which of the
    // others holds the event.
    union Event
    {
        clap_event_header_t header;
        clap_event_param_value_t value;
        clap_event_param_gesture_t gesture;
    };
    std::vector<Event> events;
    // Its ctx points at the enclosing object, so an OutputEvents must not be copied or moved while
    // a plug-in uses the queue.
    clap_output_events_t queue {};
};

/** A sorted list of parameter values for one block. */
struct InputEvents
{
    InputEvents()
    {
        // Room for 64 values, far more than a test puts in one block, so add normally does not
        // allocate.
        events.reserve (64);
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l)
        { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
        // The pointer leads into the vector, so events must not be added while the plug-in reads
        // the list.
        list.get = [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
        { return &static_cast<InputEvents*> (l->ctx)->events[i].header; };
    }

    // The time is an offset in samples from the start of the block the list is passed with, not a
    // position in the whole signal.
    void add (clap_id id, double value, uint32_t time)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // In CLAP -1 is the wildcard for these fields, so the value applies to the whole parameter
        // and not to a single note or channel.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back (e);
    }

    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list {};
};

/** One instance of the plug-in with its extensions. */
struct Plugin
{
    // A failure leaves plugin null, and ok() then reports it, since a constructor cannot return a
    // result. The extensions are asked for after init, as CLAP requires.
    Plugin()
    {
        auto& m = Module::get();
        if (m.factory == nullptr)
            return;
        plugin = m.factory->create_plugin (m.factory, &host.host, "audio.norva.saturator");
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            plugin = nullptr;
            return;
        }
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
        ports = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
        gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
        timers =
            static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    }

    // An active plug-in has to be stopped and deactivated before destroy. This body runs before
    // the members go, so the Host is still there for any call the plug-in makes on its way out.
    ~Plugin()
    {
        if (plugin == nullptr)
            return;
        if (active)
            deactivate();
        plugin->destroy (plugin);
    }

    // Each test asserts this first, because the methods below use the extension tables without
    // checking them.
    bool ok() const { return plugin != nullptr && params && state && latency && ports && gui && timers; }

    // Searches by the displayed name, so tests read well and do not depend on the order of the
    // parameters. An unknown name fails the test and returns the invalid id, which callers pass
    // on.
    clap_id idOf (const char* name) const
    {
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            params->get_info (plugin, i, &info);
            if (std::strcmp (info.name, name) == 0)
                return info.id;
        }
        ADD_FAILURE() << "no parameter " << name;
        return CLAP_INVALID_ID;
    }

    double valueOf (const char* name) const
    {
        // Preset so that a failed get_value returns a defined number along with the failure
        // reported below.
        double v = -1.0;
        EXPECT_TRUE (params->get_value (plugin, idOf (name), &v)) << name;
        return v;
    }

    /** Sets values while the plug-in is not processing (the host's flush on the main thread). */
    void set (std::initializer_list<std::pair<const char*, double>> values)
    {
        // Every value carries time 0, since a flush has no block to place it in. What the plug-in
        // answers goes into a queue that is dropped at the end.
        InputEvents in;
        for (const auto& [name, value] : values)
            in.add (idOf (name), value, 0);
        OutputEvents out;
        params->flush (plugin, &in.list, &out.queue);
    }

    bool activate (double sampleRate, int most)
    {
        // The flag covers only the plug-in's activate, the one call in which Host accepts
        // latency.changed.
        host.activating = true;
        // The block size may be anything from 1 to most, so a test may pass process shorter blocks
        // without activating again.
        active = plugin->activate (plugin, sampleRate, 1, (uint32_t) most);
        host.activating = false;
        active = active && plugin->start_processing (plugin);
        maxFrames = most;
        return active;
    }

    // Undoes activate in reverse order: CLAP wants processing stopped before the plug-in is
    // deactivated.
    void deactivate()
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        active = false;
    }

    /** One block, in place in `audio` (two channels of at least frames samples). */
    clap_process_status process (juce::AudioBuffer<float>& audio, int start, int frames, InputEvents* in = nullptr,
                                 OutputEvents* out = nullptr)
    {
        float* inputs[2] = { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
        // Inputs and outputs share the same pointers, so the result overwrites the signal. Callers
        // that need the original keep a copy.
        float* outputs[2] = { inputs[0], inputs[1] };
        clap_audio_buffer_t input { inputs, nullptr, 2, 0, 0 }, output { outputs, nullptr, 2, 0, 0 };
        // Empties the default lists but keeps their memory. Without this, the ignored events of
        // many blocks would fill the queue and later ones would be refused.
        none.events.clear();
        ignored.events.clear();
        clap_process_t data {};
        // -1 tells the plug-in that the host has no steady sample clock.
        data.steady_time = -1;
        data.frames_count = (uint32_t) frames;
        data.audio_inputs = &input;
        data.audio_outputs = &output;
        data.audio_inputs_count = data.audio_outputs_count = 1;
        data.in_events = in != nullptr ? &in->list : &none.list;
        data.out_events = out != nullptr ? &out->queue : &ignored.queue;
        // Only the process call itself counts as audio time. Host checks its callbacks against
        // this flag, so it must be cleared before any main-thread call follows.
        host.inAudio = true;
        const auto status = plugin->process (plugin, &data);
        host.inAudio = false;
        return status;
    }

    /** The whole signal in blocks of `block`, from activation to deactivation. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& signal, int block = blockSize)
    {
        // Works on a copy because process writes in place, which lets one signal serve several
        // renders.
        auto audio = signal;
        EXPECT_TRUE (activate (rate, block));
        // Read between activate and deactivate, where the value belongs to the quality that the
        // render uses.
        latencyWhileActive = (int) latency->get (plugin);
        // The last block may be shorter: 24000 samples in blocks of 512 make 46 full blocks and
        // one of 448.
        for (int start = 0; start < audio.getNumSamples(); start += block)
            EXPECT_EQ (process (audio, start, std::min (block, audio.getNumSamples() - start)), CLAP_PROCESS_CONTINUE);
        deactivate();
        return audio;
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryOutputStream data;
        clap_ostream_t stream { &data,
                                [] (const clap_ostream_t* s, const void* bytes, uint64_t size) -> int64_t
                                {
                                    // A host's stream that takes a little at a time.
                                    const auto n = std::min<uint64_t> (size, 100);
                                    // Reporting fewer bytes than offered makes the plug-in call
                                    // again for the rest. A state of 250 bytes arrives as 100, 100
                                    // and 50.
                                    static_cast<juce::MemoryOutputStream*> (s->ctx)->write (bytes, (size_t) n);
                                    return (int64_t) n;
                                } };
        EXPECT_TRUE (state->save (plugin, &stream));
        return data.getMemoryBlock();
    }

    bool load (const juce::MemoryBlock& block) const
    {
        // The stream reads from the block without copying it, so the block must outlive the call
        // to load.
        juce::MemoryInputStream data (block, false);
        clap_istream_t stream { &data,
                                [] (const clap_istream_t* s, void* bytes, uint64_t size) -> int64_t
                                {
                                    // Reads are limited to 100 bytes as well, so the plug-in has
                                    // to go on until it gets 0, the end of the stream.
                                    const auto n = std::min<uint64_t> (size, 100);
                                    return static_cast<juce::MemoryInputStream*> (s->ctx)->read (bytes, (int) n);
                                } };
        return state->load (plugin, &stream);
    }

    // Its address is handed to create_plugin, so a Plugin must stay where it was built and cannot
    // be copied.
    Host host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timers = nullptr;
    bool active = false;
    int maxFrames = 0;
    // Stays at -1 until render has run once.
    int latencyWhileActive = -1;
    InputEvents none; // made before the audio thread runs: nothing allocates there
    OutputEvents ignored;
};

juce::AudioBuffer<float> testSignal (int length = 24000) { return hosted::testSignal (length); }

// Compares the first two channels over from up to but not including to; a negative to means the
// end of a. Both buffers must reach that far, as the length of b is not checked.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0,
                         int to = -1)
{
    if (to < 0)
        to = a.getNumSamples();
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// Needed beside largestDifference: a NaN compares false with everything, so std::max would keep
// the earlier value and not show it.
bool allFinite (const juce::AudioBuffer<float>& a)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! std::isfinite (a.getSample (c, i)))
                return false;
    return true;
}

/** The built VST3, through the framework's host. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    // Null comes back both when the bundle holds no type and when the instance cannot be made, so
    // callers assert on the result before using it.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, NORVA_VST3_BUNDLE);
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
}

// The text goes through the parameter's own parser, which returns the normalised value, so
// "Pentode" and "7.0" are both accepted. The loop ends at the first parameter with the name; an
// unknown name fails the test.
void setVst3 (juce::AudioPluginInstance& p, const char* name, const juce::String& text)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param->setValueNotifyingHost (param->getValueForText (text));
    ADD_FAILURE() << "no VST3 parameter " << name;
}

juce::AudioBuffer<float> renderVst3 (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& signal)
{
    return hosted::render (p, signal, rate, blockSize);
}

/** The plug-in's own state inside a VST3 host's (the component's part of it). */
juce::MemoryBlock componentState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock whole, component;
    // The host packs its state as binary XML with the component's bytes as Base64 text under
    // IComponent. If either is not found, the block returned is empty, which the caller has to
    // check.
    p.getStateInformation (whole);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (whole.getData(), (int) whole.getSize()))
        if (auto* part = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (part->getAllSubText());
    return component;
}

/** What the host's window shows, kept for a look (the ClapEditor test's capture). */
bool savePng (Display* display, ::Window window, uint32_t width, uint32_t height, const char* path)
{
    XImage* shot = XGetImage (display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return false;
    juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
    for (int y = 0; y < (int) height; ++y)
        for (int x = 0; x < (int) width; ++x)
        {
            // The shifts take red from the third byte, green from the second and blue from the
            // lowest: 0x112233 gives 0x11, 0x22 and 0x33.
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (
                x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
        }
    XDestroyImage (shot);
    juce::File file (path);
    // FileOutputStream writes at the end of an existing file, so an earlier capture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace

//==============================================================================
TEST (Clap, DescribesThePluginItsPortsAndParameters)
{
    auto& m = Module::get();
    // If the library did not load, dlerror gives the loader's own reason, so this is checked
    // before the factory.
    ASSERT_NE (m.handle, nullptr) << dlerror();
    ASSERT_NE (m.factory, nullptr);
    ASSERT_EQ (m.factory->get_plugin_count (m.factory), 1u);
    const auto* d = m.factory->get_plugin_descriptor (m.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, "audio.norva.saturator");
    EXPECT_STREQ (d->name, "NORVA Saturator");
    EXPECT_STREQ (d->vendor, "NORVA");
    EXPECT_STREQ (d->version, NORVA_VERSION);
    std::vector<std::string> features;
    for (auto** f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "distortion", "stereo", "mono" }));
    // The factory gets a valid host here, so the unknown id is the only reason left for it to
    // return null.
    Host someHost;
    EXPECT_EQ (m.factory->create_plugin (m.factory, &someHost.host, "audio.norva.other"), nullptr);

    Plugin p;
    ASSERT_TRUE (p.ok());
    for (const bool input : { true, false })
    {
        ASSERT_EQ (p.ports->count (p.plugin, input), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (p.ports->get (p.plugin, 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
    }

    // The ids are part of every saved CLAP session and automation lane: they never change.
    struct Expected
    {
        const char* name;
        clap_id id;
        double minimum, maximum, defaultValue;
        bool stepped;
    };
    // The rows stand in the order in which the plug-in lists its parameters, because the loop
    // below compares them by index.
    const Expected expected[] = {
        { "Drive", 0x1faee677u, 0, 10, 3, false },    { "Bias", 0xba467ec4u, 0, 10, 5, false },
        { "Mode", 0xec6ee012u, 0, 2, 0, true },       { "Overdrive", 0x80f93835u, 0, 1, 0, true },
        { "Filter", 0xc7e16877u, 0, 1, 0, true },     { "Output Valve", 0xd6585846u, 0, 10, 8, false },
        { "Mix", 0xd78f5b61u, 0, 100, 100, false },   { "Output", 0x79a94f04u, -24, 24, 0, false },
        { "Gain Match", 0xf7f6ee64u, 0, 1, 0, true }, { "Compare (Dry)", 0xbe1de3b4u, 0, 1, 0, true },
        { "Quality", 0x9ad55026u, 0, 2, 1, true },    { "Offline High", 0xb18a1b8du, 0, 1, 0, true },
        { "A/B", 0x4d2505cau, 0, 1, 0, true },        { "Delta", 0x6b017c21u, 0, 1, 0, true },
        { "Bypass", 0x5dcb1cadu, 0, 1, 0, true },
    };
    ASSERT_EQ (p.params->count (p.plugin), std::size (expected));
    for (uint32_t i = 0; i < std::size (expected); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (p.params->get_info (p.plugin, i, &info));
        const auto& e = expected[i];
        EXPECT_STREQ (info.name, e.name);
        EXPECT_EQ (info.id, e.id) << e.name << " has id 0x" << std::hex << info.id;
        EXPECT_EQ (info.min_value, e.minimum) << e.name;
        EXPECT_EQ (info.max_value, e.maximum) << e.name;
        EXPECT_EQ (info.default_value, e.defaultValue) << e.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped) << e.name;
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE) << e.name;
        // Bypass is the last of the 15 rows, so the flag must be set at index 14 and at no other.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, i == std::size (expected) - 1) << e.name;
        EXPECT_EQ (p.valueOf (e.name), e.defaultValue) << e.name;
    }
    // The index just past the end must be refused, and none stays as it was.
    clap_param_info_t none {};
    EXPECT_FALSE (p.params->get_info (p.plugin, (uint32_t) std::size (expected), &none));
}

TEST (Clap, ShowsAndReadsValuesAsTheEditorDoes)
{
    Plugin p;
    ASSERT_TRUE (p.ok());
    const struct
    {
        const char* name;
        double value;
        const char* text;
    } shown[] = { { "Drive", 6.5, "6.5" },  { "Mix", 40, "40%" },     { "Output", -6, "-6.0 dB" },
                  { "Mode", 1, "Pentode" }, { "Quality", 2, "High" }, { "Filter", 1, "On" },
                  { "A/B", 1, "B" },        { "Bypass", 0, "Off" } };
    for (const auto& s : shown)
    {
        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (p.params->value_to_text (p.plugin, p.idOf (s.name), s.value, text, sizeof (text))) << s.name;
        EXPECT_STREQ (text, s.text) << s.name;
        // -100 is none of the expected values, so a text_to_value that returns true without
        // writing anything still fails.
        double back = -100.0;
        ASSERT_TRUE (p.params->text_to_value (p.plugin, p.idOf (s.name), s.text, &back)) << s.text;
        EXPECT_NEAR (back, s.value, 1e-6) << s.text;
    }
    double v = 0.0;
    // Names are read without regard to case: "wild" gives the same 2 as "Wild".
    EXPECT_TRUE (p.params->text_to_value (p.plugin, p.idOf ("Mode"), "wild", &v));
    EXPECT_EQ (v, 2.0);
    // Text that names no choice is refused and not turned into a nearby value. "3" lies just past
    // the Mode range of 0 to 2.
    for (const auto& [name, text] :
         { std::pair { "Mode", "Tetrode" }, { "Mode", "3" }, { "Drive", "loud" }, { "Filter", "maybe" } })
        EXPECT_FALSE (p.params->text_to_value (p.plugin, p.idOf (name), text, &v)) << name << " from " << text;
    // Four bytes leave room for three letters and the terminating null.
    char small[4] {};
    EXPECT_TRUE (p.params->value_to_text (p.plugin, p.idOf ("Mode"), 1, small, sizeof (small)));
    EXPECT_STREQ (small, "Pen") << "a short buffer gets the text cut, terminated";
    // 12345 is not among the ids in the table of the first test, so the plug-in has to report
    // failure.
    EXPECT_FALSE (p.params->get_value (p.plugin, 12345u, &v));
}

TEST (Clap, SoundsAsTheVst3InEveryModeAndQuality)
{
    const auto signal = testSignal();
    for (const int mode : { 0, 1, 2 })
        for (const int quality : { 0, 1, 2 })
        {
            Plugin clap;
            ASSERT_TRUE (clap.ok());
            // Set before activation, so the first activate already uses the chosen quality and no
            // restart is needed.
            clap.set ({ { "Mode", mode }, { "Quality", quality }, { "Drive", 7.0 }, { "Bias", 3.5 } });
            const auto fromClap = clap.render (signal);

            auto vst3 = loadVst3();
            ASSERT_NE (vst3, nullptr);
            // The CLAP takes plain values and the VST3 takes text, so the same number picks the
            // name from the arrays at the top: mode 1 is "Pentode".
            setVst3 (*vst3, "Mode", modes[mode]);
            setVst3 (*vst3, "Quality", qualities[quality]);
            setVst3 (*vst3, "Drive", "7.0");
            setVst3 (*vst3, "Bias", "3.5");
            const auto fromVst3 = renderVst3 (*vst3, signal);

            EXPECT_EQ (clap.latencyWhileActive, vst3->getLatencySamples())
                << "latency, mode " << mode << " quality " << quality;
            // 1.0e-6 is 120 dB below full scale, which leaves room for rounding between the two
            // paths but not for an audible difference.
            EXPECT_LT (largestDifference (fromClap, fromVst3), 1.0e-6f) << "mode " << mode << " quality " << quality;
            // Two silent outputs would also agree, so the render has to contain a real signal.
            EXPECT_GT (fromClap.getMagnitude (0, 0, fromClap.getNumSamples()), 0.1f);
            EXPECT_TRUE (allFinite (fromClap));
        }
}

TEST (Clap, StateMovesBetweenTheFormatsAndBetweenInstances)
{
    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    setVst3 (*vst3, "Drive", "6.5");
    setVst3 (*vst3, "Mode", "Wild");
    setVst3 (*vst3, "Mix", "40");
    setVst3 (*vst3, "Quality", "High");
    setVst3 (*vst3, "Output", "-3.0");
    setVst3 (*vst3, "Filter", "On");
    // Only the component's bytes go to the CLAP. The XML wrapped around them belongs to the VST3
    // host and is no part of the plug-in's session.
    const auto fromVst3 = componentState (*vst3);
    ASSERT_GT (fromVst3.getSize(), 0u);

    // Bias was not touched in the VST3, so its default of 5 must arrive with the six changed
    // values.
    const std::pair<const char*, double> expected[] = { { "Drive", 6.5 }, { "Mode", 2 },      { "Mix", 40 },
                                                        { "Quality", 2 }, { "Output", -3.0 }, { "Filter", 1 },
                                                        { "Bias", 5.0 } };
    Plugin clap;
    ASSERT_TRUE (clap.ok());
    ASSERT_TRUE (clap.load (fromVst3)) << "the VST3's state, loaded by the CLAP";
    EXPECT_GE (clap.host.rescans.load(), 1) << "the host is told to read the values again";
    for (const auto& [name, value] : expected)
        EXPECT_NEAR (clap.valueOf (name), value, 1e-6) << name << " after the VST3's state";

    Plugin other;
    ASSERT_TRUE (other.ok());
    ASSERT_TRUE (other.load (clap.save())) << "the CLAP's own state, in another instance";
    for (const auto& [name, value] : expected)
        EXPECT_NEAR (other.valueOf (name), value, 1e-6) << name << " after the CLAP's state";

    // The host hears the restored values from the first block (as from the other formats).
    auto signal = testSignal (4096);
    ASSERT_TRUE (other.activate (rate, blockSize));
    // The block is run for what it reports: its events are collected here, and the audio it
    // produces is not checked.
    OutputEvents told;
    other.process (signal, 0, blockSize, nullptr, &told);
    bool driveTold = false;
    // The type is tested before value is read, since the union may hold a different kind of event.
    for (const auto& e : told.events)
        driveTold |= e.header.type == CLAP_EVENT_PARAM_VALUE && e.value.param_id == other.idOf ("Drive")
            && std::abs (e.value.value - 6.5) < 1e-6;
    EXPECT_TRUE (driveTold) << "the restored Drive among the first block's " << told.events.size() << " events";
    // render activates the plug-in itself, so it has to be inactive again before that.
    other.deactivate();

    const auto signalIn = testSignal();
    // other has already played one block and clap none, yet the two must match exactly. A new
    // activation therefore has to start without anything left over.
    const auto a = clap.render (signalIn), b = other.render (signalIn), c = renderVst3 (*vst3, signalIn);
    EXPECT_EQ (largestDifference (a, b), 0.0f) << "both CLAP instances";
    EXPECT_LT (largestDifference (a, c), 1.0e-6f) << "the CLAP against the VST3 it took the state from";

    // And back: the CLAP's state restored in a VST3 (as its component's state).
    auto back = loadVst3();
    ASSERT_NE (back, nullptr);
    {
        // Builds the layout that componentState takes apart, so the VST3 meets the CLAP's bytes
        // where its own would be.
        juce::XmlElement wrapped ("VST3PluginState");
        wrapped.createNewChildElement ("IComponent")->addTextElement (clap.save().toBase64Encoding());
        juce::MemoryBlock whole;
        juce::AudioProcessor::copyXmlToBinary (wrapped, whole);
        back->setStateInformation (whole.getData(), (int) whole.getSize());
    }
    EXPECT_LT (largestDifference (renderVst3 (*back, signalIn), a), 1.0e-6f) << "the VST3 with the CLAP's state";

    // What is no session is refused, and nothing changes.
    const char junk[] = "<NORVASaturatorState><PARAM id=\"drive\" value=\"9\"/>";
    EXPECT_FALSE (other.load (juce::MemoryBlock (junk, sizeof (junk))));
    EXPECT_FALSE (other.load (juce::MemoryBlock()));
    EXPECT_NEAR (other.valueOf ("Drive"), 6.5, 1e-6);
}

TEST (Clap, ParameterEventsTakeEffectAtTheirSample)
{
    const auto signal = testSignal (4096);
    constexpr int eventBlock = 2, at = 300;
    // 2 * 512 + 300 = 1324, the event's position in the whole signal. The event itself carries
    // only the 300.
    const int change = eventBlock * blockSize + at;

    Plugin plain, evented, split;
    ASSERT_TRUE (plain.ok() && evented.ok() && split.ok());
    const auto reference = plain.render (signal);

    auto withEvent = signal;
    ASSERT_TRUE (evented.activate (rate, blockSize));
    for (int b = 0; b * blockSize < withEvent.getNumSamples(); ++b)
    {
        // A new list for each block, so the value is sent once, in block 2, and the blocks around
        // it pass an empty list.
        InputEvents in;
        if (b == eventBlock)
            in.add (evented.idOf ("Output"), -12.0, at);
        evented.process (withEvent, b * blockSize, blockSize, &in);
    }
    evented.deactivate();

    // The same change made by a host that splits the block itself.
    auto splitByHost = signal;
    ASSERT_TRUE (split.activate (rate, blockSize));
    for (int b = 0; b * blockSize < splitByHost.getNumSamples(); ++b)
    {
        if (b != eventBlock)
        {
            split.process (splitByHost, b * blockSize, blockSize);
            continue;
        }
        // The first part is 300 samples long. The second covers the other 212 from sample 1324 and
        // carries the same change at its own time 0.
        split.process (splitByHost, b * blockSize, at);
        InputEvents in;
        in.add (split.idOf ("Output"), -12.0, 0);
        split.process (splitByHost, change, blockSize - at, &in);
    }
    split.deactivate();

    EXPECT_EQ (largestDifference (withEvent, reference, 0, change), 0.0f) << "before the event's sample";
    // Covers samples 1324 to 1535. Without it, an event applied only from the next block would
    // still pass the check above.
    EXPECT_GT (largestDifference (withEvent, reference, change, change + blockSize - at), 1.0e-3f)
        << "from the event's sample to the block's end";
    // Exact equality over all 4096 samples: an event inside a block must act just like a block
    // boundary placed there by the host.
    EXPECT_EQ (largestDifference (withEvent, splitByHost), 0.0f) << "against the host's own split";
    EXPECT_NEAR (evented.valueOf ("Output"), -12.0, 1e-6);
}

TEST (Clap, LatencyFollowsTheQualityAndTheHostIsTold)
{
    std::map<int, int> vst3Latency;
    for (const int quality : { 0, 1, 2 })
    {
        auto vst3 = loadVst3();
        ASSERT_NE (vst3, nullptr);
        setVst3 (*vst3, "Quality", qualities[quality]);
        // The latency is read once the instance is prepared at the same rate and block size as the
        // CLAP, so the numbers are comparable.
        vst3->prepareToPlay (rate, blockSize);
        vst3Latency[quality] = vst3->getLatencySamples();
    }

    Plugin p;
    ASSERT_TRUE (p.ok());
    ASSERT_TRUE (p.activate (rate, blockSize));
    // Quality has not been set yet, so the plug-in runs at its default, index 1.
    EXPECT_EQ ((int) p.latency->get (p.plugin), vst3Latency[1]) << "Standard";
    auto audio = testSignal (blockSize);
    // Starting from 1, every step selects a different quality, so each one has to trigger a
    // restart. The last returns to the starting value.
    for (const int quality : { 2, 0, 1 })
    {
        // The host sets the quality while playing; the plug-in asks to be restarted, and tells
        // the new latency while it is activated again.
        const int restarts = p.host.restarts, changes = p.host.latencyChanges;
        InputEvents in;
        in.add (p.idOf ("Quality"), quality, 0);
        p.process (audio, 0, blockSize, &in);
        // The request need not come within the block that carried the event. The loop goes on
        // playing for up to 300 * 10 ms, about 3 seconds, and ends as soon as the counter moves.
        for (int wait = 0; wait < 300 && p.host.restarts == restarts; ++wait)
        {
            p.process (audio, 0, blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        // Exactly one more, so a plug-in that repeats its request for a single change also fails.
        EXPECT_EQ (p.host.restarts, restarts + 1) << qualities[quality];
        // This is the restart the plug-in asked for. The new latency has to be announced within
        // the activate that follows, or Host reports the call.
        p.deactivate();
        ASSERT_TRUE (p.activate (rate, blockSize));
        EXPECT_EQ (p.host.latencyChanges, changes + 1) << qualities[quality];
        EXPECT_EQ ((int) p.latency->get (p.plugin), vst3Latency[quality]) << qualities[quality];
    }
}

TEST (Clap, ResetForgetsWhatItHeardAndBypassPlaysTheInput)
{
    Plugin p;
    ASSERT_TRUE (p.ok());
    // High drive with the filter on, so the chain has something to forget by the time of the
    // reset.
    p.set ({ { "Drive", 9.0 }, { "Filter", 1 } });
    ASSERT_TRUE (p.activate (rate, blockSize));
    auto loud = testSignal (8 * blockSize);
    for (int b = 0; b < 8; ++b)
        p.process (loud, b * blockSize, blockSize);

    // The host's reset (a transport stop): silence in is silence out at once, no tail of
    // what played before.
    p.plugin->reset (p.plugin);
    juce::AudioBuffer<float> quiet (2, 4 * blockSize);
    // The constructor leaves the samples undefined, so the silence has to be written.
    quiet.clear();
    for (int b = 0; b < 4; ++b)
        p.process (quiet, b * blockSize, blockSize);
    EXPECT_LT (quiet.getMagnitude (0, quiet.getNumSamples()), 1.0e-6f) << "after reset";

    // Bypassed by the host, the input plays as it came, as in the other formats.
    InputEvents bypass;
    bypass.add (p.idOf ("Bypass"), 1.0, 0);
    const auto input = testSignal (2 * blockSize);
    auto audio = input;
    // The event stands at sample 0, and the comparison below includes this first block, so the
    // switch to bypass may not alter a single sample.
    p.process (audio, 0, blockSize, &bypass);
    p.process (audio, blockSize, blockSize);
    EXPECT_EQ (largestDifference (audio, input), 0.0f) << "bypassed";
    EXPECT_EQ (p.valueOf ("Bypass"), 1.0);
    p.deactivate();
}

#if NORVA_COUNT_ALLOCATIONS
TEST (Clap, TheBlockThatAnnouncesARestoredStateAllocatesNothing)
{
    // Run first in a process of its own (as ctest runs each case), so that nothing touched the
    // audio path's memory before: the first touch of a thread_local in the .clap allocates.
    Plugin saved, p;
    ASSERT_TRUE (saved.ok() && p.ok());
    saved.set ({ { "Drive", 6.5 }, { "Mode", 2 } });
    // Loaded before activation, so the restored values are still waiting to be told to the host
    // when the first block runs.
    ASSERT_TRUE (p.load (saved.save()));
    ASSERT_TRUE (p.activate (rate, blockSize));
    // The signal and the queue are made before the counter exists, so their own memory is not
    // counted.
    auto audio = testSignal (blockSize);
    OutputEvents told;
    int allocations = 0;
    // A thread of its own has touched none of the plug-in's thread_local data yet. Its id also
    // differs from the Host's main thread, so a main-thread call from this block would be
    // reported.
    std::thread audioThread (
        [&]
        {
            const CountAllocations counter;
            p.process (audio, 0, blockSize, nullptr, &told);
            allocations = counter.count();
        });
    // The join makes the count written by the thread visible here, and it has to come before
    // deactivate, a main-thread call.
    audioThread.join();
    p.deactivate();
    EXPECT_EQ (allocations, 0) << "allocations in the block that announces the restored values";
    // A block that announced nothing could pass the count without testing anything.
    EXPECT_FALSE (told.events.empty()) << "the restored values told to the host";
}

TEST (Clap, ProcessesWithoutAllocatingOrLockingAtEveryRateAndBlockSize)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 1, 64, 512, 4096 })
        {
            Plugin p;
            ASSERT_TRUE (p.ok());
            ASSERT_TRUE (p.activate (sampleRate, block));
            const clap_id drive = p.idOf ("Drive"), mode = p.idOf ("Mode"), quality = p.idOf ("Quality"),
                          bypass = p.idOf ("Bypass");
            // At least 16 blocks, so that every change below finds a place: blocks of 1 give 8192,
            // blocks of 64 give 128, and both 512 and 4096 give 16.
            const int blocks = std::max (16, 8192 / block);
            juce::AudioBuffer<float> audio (2, block * blocks);
            // The fixed seed gives the same noise in every run, spread from -0.8 to 0.8.
            juce::Random random (7);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

            int allocations = 0, locks = 0;
            InputEvents in;
            OutputEvents out;
            for (int b = 0; b < blocks; ++b)
            {
                in.events.clear();
                // Drive climbs in each block and changes in its middle: with 16 blocks, block 8
                // gets 5.0. At a block size of 1 the offset becomes 0.
                in.add (drive, 10.0 * b / blocks, (uint32_t) (block / 2));
                // Mode moves on every fifth block, at the block's last sample: blocks 0, 5, 10 and
                // 15 ask for 0, 1, 2 and 0.
                if (b % 5 == 0)
                    in.add (mode, b / 5 % 3, (uint32_t) (block - 1));
                // With 16 blocks, block 5 asks for High and block 10 for Live, so a change of
                // quality during playback is counted too.
                if (b == blocks / 3 || b == 2 * blocks / 3)
                    in.add (quality, b == blocks / 3 ? 2 : 0, 0);
                // Bypass goes on for exactly one block, number 8 of 16, and off again in the next,
                // so both directions are covered.
                if (b == blocks / 2 || b == blocks / 2 + 1)
                    in.add (bypass, b == blocks / 2 ? 1 : 0, 0);
                out.events.clear();
                // Both counters start after the event lists are ready and are read right after
                // process, so only the plug-in's own work counts.
                const CountAllocations allocationCount;
                const CountLocks lockCount;
                p.process (audio, b * block, block, &in, &out);
                allocations += allocationCount.count();
                locks += lockCount.count();
            }
            p.deactivate();
            EXPECT_EQ (allocations, 0) << "allocations at " << sampleRate << " Hz, blocks of " << block;
            EXPECT_EQ (locks, 0) << "locks at " << sampleRate << " Hz, blocks of " << block;
            EXPECT_TRUE (allFinite (audio)) << sampleRate << " Hz, blocks of " << block;
        }
}
#endif

TEST (ClapEditor, EmbedsInTheHostsWindowAndResizesKeepingItsShape)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (the ClapEditor test runs this under a virtual one)";
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    // Stands in for the window of a host, 1600 by 900, into which the editor is embedded.
    const ::Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1600, 900, 0, 0, 0);
    XMapWindow (display, parent);
    // Waits until the server has handled the requests, so the window exists before the plug-in
    // gets its id.
    XSync (display, False);

    {
        // The scope ends the plug-in's life before the parent window and the display connection
        // are closed below.
        Plugin p;
        ASSERT_TRUE (p.ok());
        // Only an embedded X11 editor is offered: the floating form and Wayland must both be
        // refused.
        EXPECT_TRUE (p.gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (p.gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE (p.gui->is_api_supported (p.plugin, CLAP_WINDOW_API_WAYLAND, false));
        ASSERT_TRUE (p.gui->create (p.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_EQ (p.host.timerPeriods.size(), 1u) << "the editor's events run on a host timer";
        const clap_id timer = p.host.timerPeriods.begin()->first;
        // Does the work of a host's timer loop, because Host only records the registration. The
        // editor handles its events inside these calls, so nothing appears or resizes without
        // them.
        const auto pump = [&] (int times)
        {
            for (int i = 0; i < times; ++i)
            {
                p.timers->on_timer (p.plugin, timer);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        };

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (p.gui->get_size (p.plugin, &width, &height));
        // The editor's shape is 1252 to 620, about 2.02. A ratio is checked, so the size itself
        // may vary.
        EXPECT_NEAR ((double) width / height, 1252.0 / 620.0, 0.01) << width << " x " << height;
        clap_gui_resize_hints_t hints {};
        ASSERT_TRUE (p.gui->get_resize_hints (p.plugin, &hints));
        EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        // CLAP's order is create, set_parent, then show; the window id stays owned by this test.
        ASSERT_TRUE (p.gui->set_parent (p.plugin, &window));
        ASSERT_TRUE (p.gui->show (p.plugin));
        // 40 rounds with 5 ms between them give the editor at least 200 ms to build and draw its
        // window.
        pump (40);
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        // Asks the server for the children of the host's window, which shows the embedding without
        // relying on the plug-in's word.
        XQueryTree (display, parent, &root, &up, &children, &count);
        EXPECT_GE (count, 1u) << "the editor's window inside the host's";
        // Xlib allocates the list of children and leaves it to the caller to free; with no
        // children the pointer is null.
        if (children != nullptr)
            XFree (children);
        // A picture is written only when the variable names a path, so a normal run leaves no file
        // behind.
        if (const char* capture = std::getenv ("NORVA_CLAP_CAPTURE"))
            EXPECT_TRUE (savePng (display, parent, width, height, capture)) << capture;

        // A host's drag to any size lands on one of the editor's own shape, within its limits.
        const std::pair<uint32_t, uint32_t> asked[] = { { 1800, 600 }, { 400, 1000 }, { 5000, 5000 } };
        for (const auto& [w, h] : asked)
        {
            // adjust_size rewrites both numbers in place, so the request stays in w and h for the
            // message.
            uint32_t aw = w, ah = h;
            ASSERT_TRUE (p.gui->adjust_size (p.plugin, &aw, &ah));
            EXPECT_NEAR ((double) aw / ah, 1252.0 / 620.0, 0.01) << w << " x " << h << " became " << aw << " x " << ah;
            // The limits follow from the width of 1252: 0.75 * 1252 = 939 and 2 * 1252 = 2504.
            EXPECT_GE (aw, 939u) << "75 % at least";
            EXPECT_LE (aw, 2504u) << "200 % at most";
            EXPECT_TRUE (p.gui->set_size (p.plugin, aw, ah));
            pump (4);
            uint32_t now_w = 0, now_h = 0;
            p.gui->get_size (p.plugin, &now_w, &now_h);
            // Exact, because adjust_size has already settled on a size the editor accepts, so
            // set_size must not round it again.
            EXPECT_EQ (now_w, aw);
            EXPECT_EQ (now_h, ah);
        }

        // A second instance's editor open beside it, and closed first: the first one's events
        // still run.
        {
            Plugin second;
            ASSERT_TRUE (second.ok());
            ASSERT_TRUE (second.gui->create (second.plugin, CLAP_WINDOW_API_X11, false));
            ASSERT_TRUE (second.gui->set_parent (second.plugin, &window));
            // The second instance has its own Host with its own timer list, so its timer is looked
            // up there and not taken from the first.
            second.timers->on_timer (second.plugin, second.host.timerPeriods.begin()->first);
            second.gui->destroy (second.plugin);
        }
        // The first editor has to go on handling its events after the second has been destroyed.
        pump (4);
        uint32_t stillW = 0, stillH = 0;
        EXPECT_TRUE (p.gui->get_size (p.plugin, &stillW, &stillH));

        // Playing and saving while the editor is open, and after it closed.
        const auto signal = testSignal (4096);
        // render activates and deactivates around the signal, so the editor also has to live
        // through both.
        EXPECT_TRUE (allFinite (p.render (signal)));
        EXPECT_GT (p.save().getSize(), 0u);
        EXPECT_TRUE (p.gui->hide (p.plugin));
        // Ends the editor but not the plug-in: saving, setting and reading a value must go on
        // working below.
        p.gui->destroy (p.plugin);
        EXPECT_TRUE (p.host.timerPeriods.empty()) << "the timer is given back";
        EXPECT_GT (p.save().getSize(), 0u);
        p.set ({ { "Drive", 9.0 } });
        EXPECT_NEAR (p.valueOf ("Drive"), 9.0, 1e-6);
    }
    // Comes after the plug-in's end, because destroying the parent first would take the editor's
    // window away from under it.
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
