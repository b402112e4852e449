// The built LV2 instantiated by a bare host of our own, with the block-length options in each
// form real hosts pass them (Audacity's atom:Int of 8 bytes among them), then run: the
// framework's hosting always passes the one form it expects, so only a host like this sees
// an instance refused. The same host then drives the parameters' control ports as hosts do,
// and saves and restores the state as they do.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr const char* pluginUri = "urn:norva:saturator";

/** A URID map as a host keeps one. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    LV2_URID map (const char* uri)
    {
        auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };
};

/** The port indices by symbol, as the bundle's dsp.ttl lists them. */
std::map<std::string, uint32_t> portIndices (const juce::File& bundle)
{
    std::map<std::string, uint32_t> result;
    const auto ttl = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    for (const auto& block : juce::StringArray::fromTokens (ttl, "[]", ""))
    {
        const auto index =
            block.fromFirstOccurrenceOf ("lv2:index ", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto symbol =
            block.fromFirstOccurrenceOf ("lv2:symbol \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        if (index.isNotEmpty() && symbol.isNotEmpty())
            result[symbol.toStdString()] = (uint32_t) index.getIntValue();
    }
    return result;
}

struct Library
{
    explicit Library (const juce::File& bundle)
    {
        const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
        if (binaries.size() == 1)
            handle = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    const LV2_Descriptor* descriptor() const
    {
        auto* entry =
            handle != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor")) : nullptr;
        for (uint32_t i = 0; entry != nullptr; ++i)
        {
            const auto* d = entry (i);
            if (d == nullptr)
                break;
            if (std::strcmp (d->URI, pluginUri) == 0)
                return d;
        }
        return nullptr;
    }

    void* handle = nullptr;
};

/** How the host passes the maximum block length. */
struct BlockLengthForm
{
    const char* tag; // the test's name
    const char* name;
    const char* type; // the atom type's URI; nullptr: no block length among the options
    uint32_t size;
    int64_t value;
    bool optionsFeature = true;
};

void PrintTo (const BlockLengthForm& f, std::ostream* os) { *os << f.name; }

class Lv2Instantiate : public testing::TestWithParam<BlockLengthForm>
{
};

TEST_P (Lv2Instantiate, MakesAnInstanceThatPlays)
{
    const auto& form = GetParam();
    const juce::File bundle (NORVA_LV2_BUNDLE);
    std::printf ("instantiating the LV2 from %s\n", bundle.getFullPathName().toRawUTF8());
    const Library library (bundle);
    const auto* descriptor = library.descriptor();
    ASSERT_NE (descriptor, nullptr) << "no " << pluginUri << " in " << bundle.getFullPathName();

    UridMap urids;
    const auto maxBlockLength = urids.map (LV2_BUF_SIZE__maxBlockLength);
    // The value as the host stores it: an int32 or int64 of the wanted number.
    alignas (8) unsigned char storage[8] {};
    if (form.size == 4)
    {
        const auto v = (int32_t) form.value;
        std::memcpy (storage, &v, sizeof (v));
    }
    else
    {
        std::memcpy (storage, &form.value, sizeof (form.value));
    }
    std::vector<LV2_Options_Option> options;
    if (form.type != nullptr)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxBlockLength, form.size, urids.map (form.type), storage });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    std::vector<const LV2_Feature*> features { &mapFeature, &bounded };
    if (form.optionsFeature)
        features.push_back (&optionsFeature);
    features.push_back (nullptr);

    // Every port is connected, as a host must: all of them must be found before an instance is made.
    const auto ports = portIndices (bundle);
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency",
                                "freeWheeling", "enabled" })
        ASSERT_EQ (ports.count (symbol), 1u) << "no port " << symbol << " in dsp.ttl";

    auto* instance = descriptor->instantiate (descriptor, rate, bundle.getFullPathName().toRawUTF8(), features.data());
    ASSERT_NE (instance, nullptr) << "the plug-in refused a host that passes the block length as " << form.name;

    // The tone played in blocks of the length the host told (the plug-in's own choice where it
    // told none).
    const int block = form.value > 0 && form.type != nullptr ? (int) form.value : 512;
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) block)),
        out (2, std::vector<float> ((size_t) block));
    std::vector<unsigned char> atomIn (64), atomOut (16384);
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    const auto sequence = urids.map (LV2_ATOM__Sequence);
    auto connect = [&] (const char* symbol, void* data)
    { descriptor->connect_port (instance, ports.at (symbol), data); };
    connect ("audio_in_1", in[0].data());
    connect ("audio_in_2", in[1].data());
    connect ("audio_out_1", out[0].data());
    connect ("audio_out_2", out[1].data());
    connect ("in", atomIn.data());
    connect ("out", atomOut.data());
    connect ("latency", &latency);
    connect ("freeWheeling", &freeWheeling);
    connect ("enabled", &enabled);

    descriptor->activate (instance);
    double energy = 0.0;
    bool finite = true;
    for (int b = 0, n = 0; b < 8; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
            in[0][(size_t) i] = in[1][(size_t) i] =
                0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / rate);
        auto* seqIn = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
        *seqIn = { { sizeof (LV2_Atom_Sequence_Body), sequence }, { 0, 0 } };
        auto* seqOut = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        *seqOut = { { (uint32_t) (atomOut.size() - sizeof (LV2_Atom)), sequence }, { 0, 0 } };
        descriptor->run (instance, (uint32_t) block);
        for (const auto& channel : out)
            for (const float x : channel)
            {
                finite = finite && std::isfinite (x);
                energy += (double) x * x;
            }
    }
    descriptor->deactivate (instance);
    descriptor->cleanup (instance);

    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 1.0) << "no sound came out";
    EXPECT_EQ (latency, 61.0f) << "the latency port";
}

const BlockLengthForm forms[] {
    { "Int4", "Int of 4 bytes", LV2_ATOM__Int, 4, 512 },
    { "Int8", "Int of 8 bytes (Audacity)", LV2_ATOM__Int, 8, 1024 },
    { "Long", "Long", LV2_ATOM__Long, 8, 256 },
    { "NoLength", "no block length among the options", nullptr, 0, 0 },
    { "Zero", "a length of 0", LV2_ATOM__Int, 4, 0 },
    { "NoOptions", "no options at all", nullptr, 0, 0, false },
};

std::string formName (const testing::TestParamInfo<BlockLengthForm>& info) { return info.param.tag; }

INSTANTIATE_TEST_SUITE_P (BlockLengthAsHostsPassIt, Lv2Instantiate, testing::ValuesIn (forms), formName);

//==============================================================================
/** The state property that holds the plug-in's session; the only one a release had before the
    parameters became ports. */
constexpr const char* sessionProperty = "urn:norva:saturator:StateString";

/** What a host keeps of an instance in its project: the plug-in's state properties and the
    values of its control ports. */
struct Saved
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> properties; // key: type, bytes
    std::map<std::string, float> ports;

    /** The same session as a release before the ports saved it: its session property only,
        no port values. */
    Saved beforeThePorts (UridMap& urids) const
    {
        Saved older;
        const auto key = urids.map (sessionProperty);
        older.properties[key] = properties.at (key);
        return older;
    }
};

/** One instance in a bare host: every port connected, control ports held by the host. */
class BareInstance
{
public:
    BareInstance (const Library& library, UridMap& u, const juce::File& b)
        : descriptor (library.descriptor()), urids (u), bundle (b), ports (portIndices (b))
    {
        if (descriptor == nullptr)
            return;
        static int32_t blockLength = blockSize;
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), 4, urids.map (LV2_ATOM__Int),
                      &blockLength },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        const LV2_Feature* features[] = { &mapFeature, &bounded, &optionsFeature, nullptr };
        instance = descriptor->instantiate (descriptor, rate, bundle.getFullPathName().toRawUTF8(), features);
        if (instance == nullptr)
            return;
        for (const auto& [symbol, index] : ports)
        {
            void* data = nullptr;
            if (symbol.rfind ("audio_in_", 0) == 0)
                data = in[(size_t) (symbol.back() - '1')].data();
            else if (symbol.rfind ("audio_out_", 0) == 0)
                data = out[(size_t) (symbol.back() - '1')].data();
            else if (symbol == "in")
                data = atomIn.data();
            else if (symbol == "out")
                data = atomOut.data();
            else
                data = &controls[symbol]; // std::map keeps each value where it is
            descriptor->connect_port (instance, index, data);
        }
        controls["enabled"] = 1.0f;
        for (const auto& [symbol, value] : defaults())
            controls[symbol] = value;
        descriptor->activate (instance);
    }

    ~BareInstance()
    {
        if (instance != nullptr)
        {
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
        }
    }

    bool made() const { return instance != nullptr; }
    LV2_Handle handle() const { return instance; }
    uint32_t portIndex (const std::string& symbol) const { return ports.at (symbol); }

    void run (int blocks = 2)
    {
        const auto sequence = urids.map (LV2_ATOM__Sequence);
        for (int b = 0; b < blocks; ++b)
        {
            *reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data()) = { { sizeof (LV2_Atom_Sequence_Body), sequence },
                                                                      { 0, 0 } };
            *reinterpret_cast<LV2_Atom_Sequence*> (
                atomOut.data()) = { { (uint32_t) (atomOut.size() - sizeof (LV2_Atom)), sequence }, { 0, 0 } };
            descriptor->run (instance, (uint32_t) blockSize);
        }
    }

    Saved save()
    {
        Saved saved;
        saved.ports = controls;
        const auto store =
            [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
        {
            static_cast<Saved*> (h)->properties[key] = { type, std::string (static_cast<const char*> (value), size) };
            return (LV2_State_Status) LV2_STATE_SUCCESS;
        };
        state()->save (instance, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return saved;
    }

    /** As hosts restore a project: the ports' values, then the plug-in's state. */
    void restore (const Saved& saved)
    {
        for (const auto& [symbol, value] : saved.ports)
            controls[symbol] = value;
        const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                                  uint32_t* flags) -> const void*
        {
            const auto& props = static_cast<const Saved*> (h)->properties;
            const auto it = props.find (key);
            if (it == props.end())
                return nullptr;
            *size = it->second.second.size();
            *type = it->second.first;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return it->second.second.data();
        };
        state()->restore (instance, retrieve, const_cast<Saved*> (&saved), 0, nullptr);
    }

    /** The value the plug-in holds for a parameter, read from the session it saves. */
    double held (const char* id)
    {
        const auto saved = save();
        const auto it = saved.properties.find (urids.map (sessionProperty));
        if (it == saved.properties.end())
            return std::nan ("");
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (juce::String (it->second.second.c_str()));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        for (auto* e = xml != nullptr ? xml->getFirstChildElement() : nullptr; e != nullptr; e = e->getNextElement())
            if (e->hasTagName ("PARAM") && e->getStringAttribute ("id") == id)
                return e->getDoubleAttribute ("value");
        return std::nan ("");
    }

    std::map<std::string, float> controls;

private:
    static constexpr int blockSize = 256;

    const LV2_State_Interface* state() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    /** Each control input port's default, as dsp.ttl declares it. */
    std::map<std::string, float> defaults() const
    {
        std::map<std::string, float> result;
        const auto ttl = bundle.getChildFile ("dsp.ttl").loadFileAsString();
        for (const auto& block : juce::StringArray::fromTokens (ttl, "[]", ""))
            if (block.contains ("lv2:ControlPort") && block.contains ("lv2:InputPort"))
                result[block.fromFirstOccurrenceOf ("lv2:symbol \"", false, false)
                           .upToFirstOccurrenceOf ("\"", false, false)
                           .toStdString()] = block.fromFirstOccurrenceOf ("lv2:default ", false, false).getFloatValue();
        return result;
    }

    const LV2_Descriptor* descriptor;
    UridMap& urids;
    juce::File bundle;
    std::map<std::string, uint32_t> ports;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Handle instance = nullptr;
    std::vector<std::vector<float>> in { 2, std::vector<float> (blockSize) }, out { 2, std::vector<float> (blockSize) };
    std::vector<unsigned char> atomIn = std::vector<unsigned char> (64), atomOut = std::vector<unsigned char> (65536);
};

TEST (Lv2ControlPorts, ActWhenTheyMoveAndNeverUndoWhatTheSessionRestored)
{
    const juce::File bundle (NORVA_LV2_BUNDLE);
    const Library library (bundle);
    UridMap urids;

    // A port the host moves acts; the state the plug-in then saves holds the value.
    BareInstance first (library, urids, bundle);
    ASSERT_TRUE (first.made());
    first.controls["drive"] = 6.5f;
    first.controls["mode"] = 2.0f;
    first.controls["filter"] = 0.25f; // a toggled port is on above zero
    first.run();
    EXPECT_DOUBLE_EQ (first.held ("drive"), 6.5);
    EXPECT_DOUBLE_EQ (first.held ("mode"), 2.0);
    EXPECT_DOUBLE_EQ (first.held ("filter"), 1.0);

    // Slot B gets its own drive from the host; back in slot A the plug-in sets A's drive itself,
    // and the host's drive port stays where the host left it (LV2 plug-ins cannot move it).
    first.controls["ab"] = 1.0f;
    first.run();
    first.controls["drive"] = 2.0f;
    first.run();
    first.controls["ab"] = 0.0f;
    first.run();
    ASSERT_DOUBLE_EQ (first.held ("drive"), 6.5) << "slot A's drive";
    ASSERT_EQ (first.controls["drive"], 2.0f);
    const auto project = first.save();

    // Reopened, the port the host kept does not undo the session's values; one it moves acts.
    BareInstance reopened (library, urids, bundle);
    ASSERT_TRUE (reopened.made());
    reopened.restore (project);
    reopened.run();
    EXPECT_DOUBLE_EQ (reopened.held ("drive"), 6.5) << "the drive the session saved";
    EXPECT_DOUBLE_EQ (reopened.held ("mode"), 2.0);
    reopened.controls["drive"] = 8.0f;
    reopened.run();
    EXPECT_DOUBLE_EQ (reopened.held ("drive"), 8.0) << "the port moved after the restore";

    // A state saved before the ports existed: the host has no port values for it and keeps the
    // ports at their defaults, which do not undo it either.
    BareInstance old (library, urids, bundle);
    ASSERT_TRUE (old.made());
    old.restore (project.beforeThePorts (urids));
    old.run();
    EXPECT_DOUBLE_EQ (old.held ("drive"), 6.5);
    EXPECT_DOUBLE_EQ (old.held ("mode"), 2.0);
    EXPECT_EQ (old.controls["drive"], 3.0f) << "the host's port, at the default";
}

} // namespace

namespace
{
/** The plug-in's editor as an LV2 host opens it: in the host's window, with the plug-in
    instance at hand (instance access), every port value it writes recorded. */
struct BareEditor
{
    BareEditor (const Library& library, UridMap& urids, const juce::File& bundle, BareInstance& plugin)
    {
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library.handle, "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        display = XOpenDisplay (nullptr);
        if (descriptor == nullptr || display == nullptr)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 800, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
        LV2_Feature map { LV2_URID__map, &urids.feature };
        LV2_Feature access { LV2_INSTANCE_ACCESS_URI, plugin.handle() };
        LV2_Feature parentFeature { LV2_UI__parent, (void*) parent };
        const LV2_Feature* features[] = { &map, &access, &parentFeature, nullptr };
        const auto write = [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
        {
            if (protocol == 0 && size == sizeof (float))
                static_cast<BareEditor*> (c)->written.emplace_back (port, *static_cast<const float*> (data));
        };
        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, pluginUri, bundle.getFullPathName().toRawUTF8(), write, this, &widget,
                                      features);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~BareEditor()
    {
        if (ui != nullptr)
            descriptor->cleanup (ui);
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    /** The host's idle calls, for a while (the editor writes on its own timer). */
    void pump (int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 5)
        {
            if (idle != nullptr)
                idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    /** The last value written to the port, or NaN when none was. */
    float lastWritten (uint32_t port) const
    {
        for (auto it = written.rbegin(); it != written.rend(); ++it)
            if (it->first == port)
                return it->second;
        return std::nanf ("");
    }

    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
    Display* display = nullptr;
    ::Window parent = 0;
    std::vector<std::pair<uint32_t, float>> written;
};
} // namespace

TEST (Lv2Editor, TellsTheHostsPortsWhatThePlugInSetAndNothingTheHostSet)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display (the Lv2Editor test runs this under a virtual one)";
    const juce::File bundle (NORVA_LV2_BUNDLE);
    const Library library (bundle);
    UridMap urids;

    // A session older than the ports: the plug-in holds its values, the host's ports the defaults.
    BareInstance earlier (library, urids, bundle);
    ASSERT_TRUE (earlier.made());
    earlier.controls["drive"] = 6.5f;
    earlier.controls["mix"] = 40.0f;
    earlier.run();

    BareInstance plugin (library, urids, bundle);
    ASSERT_TRUE (plugin.made());
    plugin.restore (earlier.save().beforeThePorts (urids));
    plugin.run();
    ASSERT_EQ (plugin.controls["drive"], 3.0f);

    BareEditor editor (library, urids, bundle, plugin);
    ASSERT_NE (editor.ui, nullptr) << "no editor";
    editor.pump (200);
    EXPECT_EQ (editor.lastWritten (plugin.portIndex ("drive")), 6.5f) << "opened, the editor tells the host";
    EXPECT_EQ (editor.lastWritten (plugin.portIndex ("mix")), 40.0f);
    EXPECT_EQ (editor.lastWritten (plugin.portIndex ("quality")), 1.0f) << "every value, defaults too";

    // The host moves a port: nothing goes back. The plug-in changes a value itself (another
    // slot): the editor writes it.
    editor.written.clear();
    plugin.controls["drive"] = 2.0f;
    plugin.run();
    editor.pump (200);
    EXPECT_TRUE (std::isnan (editor.lastWritten (plugin.portIndex ("drive")))) << "the host's own value came back";
    plugin.controls["ab"] = 1.0f;
    plugin.run();
    editor.pump (300);
    EXPECT_EQ (editor.lastWritten (plugin.portIndex ("drive")), (float) plugin.held ("drive"))
        << "slot B's drive reaches the host's port";
    EXPECT_TRUE (std::isnan (editor.lastWritten (plugin.portIndex ("ab")))) << "the slot the host chose came back";
}
