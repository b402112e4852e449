// Loads the built VST3 and LV2 plug-ins through JUCE's hosting, as a DAW does, and checks
// what a host sees: parameters, programs, latency, layouts, state, and the audio itself.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/HostedAudio.h"

#if NORVA_COUNT_ALLOCATIONS
 #include "support/RealtimeCounters.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    const char* path;
};

std::vector<Format> formats()
{
    return { { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, NORVA_VST3_BUNDLE },
             { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, NORVA_LV2_BUNDLE } };
}

std::unique_ptr<juce::AudioPluginInstance> load (const Format& f)
{
    auto format = f.make();
    juce::OwnedArray<juce::PluginDescription> types;
    // Asked by path, the framework's hosts describe only a plug-in loaded from that bundle.
    std::printf ("loading the %s from %s\n", f.name, f.path);
    format->findAllTypesForFile (types, f.path);
    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in loaded from " << f.path;
        return nullptr;
    }

    juce::String error;
    juce::AudioPluginFormatManager manager;
    manager.addFormat (format.release());
    auto instance = manager.createPluginInstance (*types[0], rate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

/** Sets a parameter from its value text (for switches "On" or "Off": an LV2 switch is a
    toggled control port, which the framework's host shows as 0 or 1). */
void setByText (juce::AudioPluginInstance& p, const juce::String& name, const juce::String& text)
{
    auto* param = byName (p, name);
    ASSERT_NE (param, nullptr) << name;
    if (param->isBoolean() && (text == "On" || text == "Off"))
        param->setValueNotifyingHost (text == "On" ? 1.0f : 0.0f);
    else
        param->setValueNotifyingHost (param->getValueForText (text));
}

juce::AudioBuffer<float> testSignal() { return hosted::testSignal (36000); }

juce::AudioBuffer<float> renderHosted (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& in)
{
    return hosted::render (p, in, rate, blockSize);
}

/** The same signal through norva-render, i.e. the processor in-process, latency kept. */
juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& in, const juce::StringArray& settings)
{
    const auto dir = juce::File::createTempFile ("norva-host");
    dir.createDirectory();
    const auto inFile = dir.getChildFile ("in.wav"), outFile = dir.getChildFile ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (inFile), rate, 2, 32, {}, 0));
        w->writeFromAudioSampleBuffer (in, 0, in.getNumSamples());
    }
    juce::StringArray command { NORVA_RENDER_PATH, "--keep-latency", "--block", juce::String (blockSize) };
    for (const auto& s : settings)
        command.addArray ({ "--set", s });
    command.addArray ({ inFile.getFullPathName(), outFile.getFullPathName() });
    juce::ChildProcess process;
    EXPECT_TRUE (process.start (command));
    const auto log = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << log;

    juce::AudioBuffer<float> out;
    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> r { wav.createReaderFor (new juce::FileInputStream (outFile), true) })
    {
        out.setSize ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&out, 0, out.getNumSamples(), 0, true, true);
    }
    dir.deleteRecursively();
    return out;
}

/** Runs one block: LV2 plug-ins report latency and parameter changes from run(). */
void settle (juce::AudioPluginInstance& p)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    p.releaseResources();
}

int programNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (int i = 0; i < p.getNumPrograms(); ++i)
        if (p.getProgramName (i) == name)
            return i;
    return -1;
}

bool isVst3 (const Format& f) { return juce::String (f.name) == "VST3"; }

class Hosted : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (Hosted, ExposesTheParametersProgramsLatencyAndLayouts)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr) << "cannot load " << GetParam().path;
    EXPECT_EQ (plugin->getName(), "NORVA Saturator");

    const std::map<juce::String, std::pair<float, juce::String>> defaults {
        { "Drive", { 0.3f, "3.0" } },      { "Bias", { 0.5f, "5.0" } },         { "Mode", { 0.0f, "Triode" } },
        { "Overdrive", { 0.0f, "" } },     { "Filter", { 0.0f, "" } },          { "Output Valve", { 0.8f, "8.0" } },
        { "Mix", { 1.0f, "100%" } },       { "Output", { 0.5f, "0.0 dB" } },    { "Gain Match", { 0.0f, "" } },
        { "Compare (Dry)", { 0.0f, "" } }, { "Quality", { 0.5f, "Standard" } }, { "Offline High", { 0.0f, "" } },
        { "A/B", { 0.0f, "A" } },          { "Delta", { 0.0f, "" } },
    };
    for (const auto& [name, expected] : defaults)
    {
        auto* param = byName (*plugin, name);
        ASSERT_NE (param, nullptr) << name << " is not visible to the host";
        EXPECT_NEAR (param->getDefaultValue(), expected.first, 1e-4f) << name;
        EXPECT_NEAR (param->getValue(), expected.first, 1e-4f) << name;
        if (expected.second.isNotEmpty() && isVst3 (GetParam())) // LV2 hosts format values themselves
            EXPECT_TRUE (param->getCurrentValueAsText().startsWith (expected.second))
                << name << ": " << param->getCurrentValueAsText();
    }

    EXPECT_EQ (plugin->getNumPrograms(), 22);
    if (isVst3 (GetParam()))
    {
        EXPECT_EQ (plugin->getProgramName (0), "Start: Default");
        EXPECT_EQ (plugin->getProgramName (8), "Bass: Growl");
        EXPECT_EQ (plugin->getProgramName (21), "FX: Destroyed");
    }
    for (auto* name : { "Start: Default", "Vocals: Warm Lead", "Bass: Growl", "Drums: Stutter Gate", "FX: Destroyed" })
        EXPECT_GE (programNamed (*plugin, name), 0) << name << " is offered to the host"; // LV2 presets are unordered

    settle (*plugin);
    EXPECT_GT (plugin->getLatencySamples(), 0);

    using Set = juce::AudioChannelSet;
    const auto supports = [&plugin] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return plugin->checkBusesLayoutSupported (layout);
    };
    EXPECT_TRUE (supports (Set::stereo(), Set::stereo()));
    EXPECT_FALSE (supports (Set::create5point1(), Set::create5point1()));
    if (juce::String (GetParam().name) == "VST3") // LV2 bundles fix their ports to the default layout
    {
        EXPECT_TRUE (supports (Set::mono(), Set::mono()));
        EXPECT_TRUE (supports (Set::mono(), Set::stereo()));
        EXPECT_FALSE (supports (Set::stereo(), Set::mono()));
    }
}

TEST_P (Hosted, ProgramChangesAndStateTravelBetweenInstances)
{
    auto a = load (GetParam()), b = load (GetParam());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const int fuzzWall = programNamed (*a, "Guitar: Fuzz Wall");
    ASSERT_GE (fuzzWall, 0);
    a->setCurrentProgram (fuzzWall);
    settle (*a);
    EXPECT_NEAR (byName (*a, "Output Valve")->getValue(), 0.9f, 1e-4f) << "the preset's output valve level";
    EXPECT_NEAR (byName (*a, "Drive")->getValue(), 0.8f, 1e-4f) << "the preset's drive";
    setByText (*a, "Bias", "2.5");
    setByText (*a, "Mix", "62.5");
    settle (*a);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    settle (*b);
    for (auto* name : { "Drive", "Bias", "Mode", "Overdrive", "Filter", "Output Valve", "Mix", "Output" })
        EXPECT_NEAR (byName (*b, name)->getValue(), byName (*a, name)->getValue(), 1e-5f) << name;
}

TEST_P (Hosted, SoundsTheSameAsTheProcessorInProcess)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    setByText (*plugin, "Drive", "6.5");
    setByText (*plugin, "Bias", "3.0");
    setByText (*plugin, "Mode", "Pentode");
    byName (*plugin, "Filter")->setValueNotifyingHost (1.0f);
    setByText (*plugin, "Mix", "80");

    settle (*plugin); // LV2 plug-ins receive the settings in their first run

    const auto in = testSignal();
    const auto hosted = renderHosted (*plugin, in);
    const auto reference = renderInProcess (in, { "drive=6.5", "bias=3", "mode=1", "filter=1", "mix=80" });
    ASSERT_EQ (reference.getNumSamples(), hosted.getNumSamples());

    // From the first sample: the framework's LV2 host makes the instance again in prepareToPlay,
    // with the settings in its control ports before activating it, and the plug-in starts
    // from the values its ports hold.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (hosted.getSample (c, i) - reference.getSample (c, i)));
    EXPECT_LT (worst, 1e-5f) << "largest difference between the hosted and the in-process output";
    EXPECT_GT (hosted.getMagnitude (0, 0, hosted.getNumSamples()), 0.1f) << "the hosted plug-in makes sound";
}

#if NORVA_COUNT_ALLOCATIONS
TEST_P (Hosted, ProcessingAllocatesNothingWhileTheHostMovesTheControls)
{
    // pluginval's allocation check, made deterministic: the same hosts, the controls moved
    // between blocks, every block counted (the framework's LV2 host as patched by
    // scripts/bootstrap, which queues a plug-in's events only for an open UI).
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (11);
    int allocations = 0;
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (c, i, random.nextFloat() * 1.2f - 0.6f);
            const CountAllocations counter;
            plugin->processBlock (block, midi);
            allocations += counter.count();
        }
    };

    play (20);
    const std::pair<const char*, const char*> moves[] = {
        { "Drive", "8.5" }, { "Mode", "Wild" },    { "Bias", "2.0" },     { "Overdrive", "On" },    { "Filter", "On" },
        { "Mix", "40.0" },  { "Quality", "High" }, { "Quality", "Live" }, { "Compare (Dry)", "On" }
    };
    for (const auto& [name, text] : moves)
    {
        setByText (*plugin, name, text);
        play (20);
    }
    plugin->releaseResources();
    EXPECT_EQ (allocations, 0) << "allocations while processing, " << GetParam().name;
}

/** What a plug-in tells its host as edits (on the message thread) while it records. */
struct EditsTold final : private juce::AudioProcessorParameter::Listener
{
    explicit EditsTold (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~EditsTold() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    // An edit is a value told inside a gesture (the host's own refresh of its values is none).
    void parameterValueChanged (int index, float value) override
    {
        if (recording && inGesture.count (index) > 0 && juce::MessageManager::existsAndIsCurrentThread())
            edits.emplace_back (plugin.getParameters()[index], value);
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
            inGesture.insert (index);
        else
            inGesture.erase (index);
    }

    juce::AudioPluginInstance& plugin;
    bool recording = true;
    std::set<int> inGesture;
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> edits;
};

TEST_P (Hosted, ASessionReopenedAsArdour8DoesKeepsItsEditsAndLocksOnlyToAnnounceThem)
{
    // Ardour 8 reopens a session by setting the saved program, then the saved state; then it
    // sends back the edits the plug-in told it of, and plays. No edit of the program the host
    // set may come back over the session's edits; no block allocates, and none but the one
    // announcing the restored values takes a lock beyond those the framework's client takes in
    // every block.
    auto a = load (GetParam()), b = load (GetParam());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    const int crunch = programNamed (*a, "Guitar: Crunch");
    a->setCurrentProgram (crunch);
    settle (*a);
    setByText (*a, "Drive", "2.0");
    setByText (*a, "Mix", "50");
    setByText (*a, "Output", "-6.0");
    settle (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);

    // One thread plays every block, as a host's audio thread (the framework's VST3 client tells
    // the host of a change by the thread it is made on): a few blocks before the reopen give the
    // locks the framework's own client takes in every block.
    b->setPlayConfigDetails (2, 2, rate, blockSize);
    b->prepareToPlay (rate, blockSize);
    constexpr int before = 5, after = 40;
    std::vector<int> locks (before + after), allocations (before + after);
    std::atomic<int> stage { 0 }; // 1: the blocks before played; 2: reopened; 3: all played
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            for (int i = 0; i < before + after; ++i)
            {
                if (i == before)
                {
                    stage = 1;
                    while (stage.load() != 2)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                if (i == 1) // a control the host moves before the reopen
                    byName (*b, "Bias")->setValueNotifyingHost (0.52f);
                block.clear();
                const CountAllocations allocationCounter;
                const CountLocks lockCounter;
                b->processBlock (block, midi);
                locks[(size_t) i] = lockCounter.count();
                allocations[(size_t) i] = allocationCounter.count();
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            stage = 3;
        });
    const auto serveUntil = [&] (int wanted)
    {
        while (stage.load() < wanted)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };
    serveUntil (1);
    EditsTold told (*b);
    b->setCurrentProgram (crunch);
    told.recording = false;
    b->setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [parameter, value] : told.edits) // what Ardour 8 sends back after the state
        parameter->setValueNotifyingHost (value);
    stage = 2;
    serveUntil (3);
    audio.join();
    b->releaseResources();

    for (auto* name : { "Drive", "Mix", "Output", "Mode", "Bias", "Output Valve" })
        EXPECT_EQ (byName (*b, name)->getCurrentValueAsText(), byName (*a, name)->getCurrentValueAsText())
            << name << " after the program, the state and 40 blocks";
    // Block 1 plays the host's automation, which takes the framework's listener locks (and, the
    // first time an audio thread changes a parameter, its client's thread-local storage is
    // allocated): the host's own path, not the plug-in's.
    const int ownLocks = locks[before - 1];
    for (size_t i = 0; i < locks.size(); ++i)
    {
        if (i == 1)
            continue;
        EXPECT_EQ (allocations[i], 0) << "allocations in block " << i << ", the reopen before block " << before;
        if ((int) i != before)
            EXPECT_EQ (locks[i], ownLocks) << "locks in block " << i << " (the client's own: " << ownLocks
                                           << "), the reopen before block " << before;
    }
}
#endif

TEST_P (Hosted, ResetForgetsTheAudioHeardBefore)
{
    // Hosts call reset() when the transport stops; what played before must not come back.
    // LV2 has no such call (a host deactivates and activates, which prepares anew).
    if (! isVst3 (GetParam()))
        GTEST_SKIP() << "LV2 has no reset";
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    setByText (*plugin, "Drive", "7.0");
    settle (*plugin);

    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (5);
    for (int b = 0; b < 50; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);
        plugin->processBlock (block, midi);
    }
    EXPECT_GT (block.getMagnitude (0, 0, blockSize), 0.1f) << "noise was playing";

    plugin->reset();
    block.clear();
    plugin->processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 0, blockSize), 0.0f) << "left, first block after reset";
    EXPECT_EQ (block.getMagnitude (1, 0, blockSize), 0.0f) << "right, first block after reset";
    plugin->releaseResources();
}

TEST_P (Hosted, ASessionRestoredWithItsProgramKeepsTheEditsMadeAfterIt)
{
    // A DAW reopening a session restores the plug-in's state and then sets the program
    // parameter it saved: the edits made after choosing the preset must survive that.
    auto a = load (GetParam()), b = load (GetParam());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    const int fuzzWall = programNamed (*a, "Guitar: Fuzz Wall");
    a->setCurrentProgram (fuzzWall);
    settle (*a);
    setByText (*a, "Drive", "2.0");
    setByText (*a, "Mix", "50");
    byName (*a, "Overdrive")->setValueNotifyingHost (0.0f);
    setByText (*a, "Output", "-6.0");
    settle (*a);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());
    if (isVst3 (GetParam()))
        b->setCurrentProgram (fuzzWall);
    settle (*b);
    for (auto* name : { "Drive", "Mix", "Overdrive", "Output", "Mode", "Output Valve" })
        EXPECT_NEAR (byName (*b, name)->getValue(), byName (*a, name)->getValue(), 1e-5f) << name;
    if (isVst3 (GetParam()))
        EXPECT_EQ (b->getCurrentProgram(), fuzzWall);
}

/** The plug-in's own state inside what the host saved (the VST3 host's component state, the LV2
    host's state string), as XML; null if it is not there. */
std::unique_ptr<juce::XmlElement> productStateIn (const juce::MemoryBlock& hostState)
{
    auto text = juce::String::fromUTF8 ((const char*) hostState.getData(), (int) hostState.getSize());
    if (const auto vst3 = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        text = vst3->toString(); // the VST3 host's own XML, in the framework's binary wrapping
    for (auto* marker : { "<IComponent>", "StateString> \"" })
    {
        const auto encoded =
            text.fromFirstOccurrenceOf (marker, false, false)
                .initialSectionContainingOnly ("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+");
        juce::MemoryBlock blob;
        if (encoded.isNotEmpty() && blob.fromBase64Encoding (encoded))
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
                return xml;
    }
    return nullptr;
}

double driveIn (const juce::XmlElement* element)
{
    auto* drive = element != nullptr ? element->getChildByAttribute ("id", "drive") : nullptr;
    return drive != nullptr ? drive->getDoubleAttribute ("value", -1.0) : -1.0;
}

TEST_P (Hosted, BothABSlotsTravelWithTheSession)
{
    // B plays with Drive 7.5; A waits with the default 3. Reopened, the instance must save both
    // again: had the inactive slot been lost, A would come back as a copy of B.
    auto a = load (GetParam()), b = load (GetParam());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    setByText (*a, "A/B", "B");
    settle (*a);
    setByText (*a, "Drive", "7.5");
    settle (*a);

    juce::MemoryBlock saved, savedAgain;
    a->getStateInformation (saved);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*b);
    EXPECT_NEAR (byName (*b, "A/B")->getValue(), 1.0f, 1e-5f) << "B plays";
    EXPECT_NEAR (byName (*b, "Drive")->getValue(), 0.75f, 1e-5f);

    b->getStateInformation (savedAgain);
    for (const auto* state : { &saved, &savedAgain })
    {
        const auto xml = productStateIn (*state);
        ASSERT_NE (xml, nullptr) << "the plug-in's state is in what the host saved";
        EXPECT_DOUBLE_EQ (driveIn (xml.get()), 7.5) << "B's drive, playing";
        EXPECT_DOUBLE_EQ (driveIn (xml->getChildByName ("OTHER_SLOT")), 3.0) << "A's drive, waiting";
    }
}

/** A session as a user leaves it: an edited factory preset in slot A, slot B playing its own
    settings, High quality, delta on. The session fixtures were saved from it. */
static void leaveAnEditedSession (juce::AudioPluginInstance& p)
{
    p.setCurrentProgram (programNamed (p, "Guitar: Crunch"));
    settle (p);
    setByText (p, "Drive", "7.25");
    setByText (p, "Mix", "80");
    setByText (p, "Quality", "High");
    settle (p);
    setByText (p, "A/B", "B");
    settle (p);
    setByText (p, "Drive", "2.5");
    setByText (p, "Mode", "Wild");
    setByText (p, "Delta", "On");
    settle (p);
}

/** What the plug-in holds, as its host sees it. An LV2 restored from a session saved before
    its parameters had control ports tells its values through the properties (named "... (old
    automation)"); the host keeps the ports it owns at their defaults. */
static juce::AudioProcessorParameter* toldByPlugin (juce::AudioPluginInstance& p, const juce::String& name)
{
    const bool lv2 = p.getPluginDescription().pluginFormatName == "LV2";
    return lv2 ? byName (p, name + " (old automation)") : byName (p, name);
}

static juce::File sessionFixture (const Format& f, const char* release)
{
    return juce::File (NORVA_FIXTURES_DIR)
        .getChildFile ("sessions")
        .getChildFile (juce::String (f.name).toLowerCase() + "-" + release + ".state");
}

/** A session saved by a release, reopened as a DAW reopens it (a VST3 host sends the program
    it saved again). */
static std::unique_ptr<juce::AudioPluginInstance> reopen (const Format& f, const char* release)
{
    juce::MemoryBlock saved;
    if (! sessionFixture (f, release).loadFileAsData (saved))
    {
        ADD_FAILURE() << "no " << f.name << " session saved by " << release;
        return nullptr;
    }
    auto reopened = load (f);
    if (reopened == nullptr)
        return nullptr;
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    if (isVst3 (f))
        reopened->setCurrentProgram (programNamed (*reopened, "Guitar: Crunch"));
    settle (*reopened);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the restored values reach the host
    return reopened;
}

static constexpr const char* parameterNames[] = { "Drive",      "Bias",          "Mode",    "Overdrive",
                                                  "Filter",     "Output Valve",  "Mix",     "Output",
                                                  "Gain Match", "Compare (Dry)", "Quality", "Offline High",
                                                  "A/B",        "Delta" };

TEST_P (Hosted, SessionsSavedByEarlierReleasesReopenWithTheirValuesAndSound)
{
    // What the framework's host saved from each release, as a DAW keeps it in its project. With
    // NORVA_WRITE_SESSION_FIXTURES=<release> the test saves this build's session under that name.
    if (const char* release = std::getenv ("NORVA_WRITE_SESSION_FIXTURES"))
    {
        auto a = load (GetParam());
        ASSERT_NE (a, nullptr);
        leaveAnEditedSession (*a);
        juce::MemoryBlock saved;
        a->getStateInformation (saved);
        ASSERT_TRUE (sessionFixture (GetParam(), release).replaceWithData (saved.getData(), saved.getSize()));
    }

    auto live = load (GetParam());
    ASSERT_NE (live, nullptr);
    leaveAnEditedSession (*live);
    for (auto* release : { "0.1.0" })
    {
        auto reopened = reopen (GetParam(), release);
        ASSERT_NE (reopened, nullptr);

        // The values: against the session left live, or for the LV2 (whose host's ports keep
        // values the plug-in has since changed itself, like the other slot's) against the
        // VST3's session saved by the same release from the same edits.
        const auto vst3Reopened = isVst3 (GetParam()) ? nullptr : reopen (formats()[0], release);
        auto* reference = isVst3 (GetParam()) ? live.get() : vst3Reopened.get();
        ASSERT_NE (reference, nullptr);
        if (vst3Reopened != nullptr)
            renderHosted (*vst3Reopened, testSignal()); // played as long as the LV2, below
        for (auto* name : parameterNames)
            EXPECT_NEAR (toldByPlugin (*reopened, name)->getValue(), byName (*reference, name)->getValue(), 1e-6f)
                << name << " of the session saved by " << release;
        const auto expected = renderHosted (*live, testSignal()), heard = renderHosted (*reopened, testSignal());
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (heard.getSample (c, i) - expected.getSample (c, i)));
        EXPECT_EQ (largest, 0.0f) << "largest difference from the session left live, saved by " << release;

        // Slot A chosen where the plug-in shows the slot (an LV2 host's port still shows the
        // default, A, so choosing A there would change nothing).
        toldByPlugin (*reopened, "A/B")->setValueNotifyingHost (0.0f);
        byName (*reference, "A/B")->setValueNotifyingHost (0.0f);
        for (int round = 0; round < 2; ++round) // the swap, then the block that announces its values
        {
            settle (*reopened);
            settle (*reference);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
        for (auto* name : { "Drive", "Mix", "Mode", "Quality" })
            EXPECT_NEAR (toldByPlugin (*reopened, name)->getValue(), byName (*reference, name)->getValue(), 1e-6f)
                << name << " in slot A of the session saved by " << release;
        setByText (*live, "A/B", "B"); // the session left live, as the next release's is compared with it
        settle (*live);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}

TEST (HostedVst3, HostileNumbersInASessionLeaveTheParametersAndTheSoundSane)
{
    const Format vst3 = formats()[0];
    const char* const hostile[] = { "nan",
                                    "-inf",
                                    "1e99999",
                                    "-3.E8888888888888888888885",
                                    "0x1p3",
                                    "",
                                    "-",
                                    "1e",
                                    "999999999999999999999999999999999999999999999999999999999999999999999999999999" };
    for (auto* text : hostile)
    {
        auto plugin = load (vst3);
        ASSERT_NE (plugin, nullptr);
        setByText (*plugin, "Drive", "4.0");
        settle (*plugin);
        const float driveBefore = byName (*plugin, "Drive")->getValue();

        // The session as the host keeps it: the plug-in's own blob inside the host's wrapper.
        const auto xml = juce::String ("<NORVASaturatorState><PARAM id=\"drive\" value=\"") + text
            + "\"/><PARAM id=\"output\" value=\"" + text + "\"/></NORVASaturatorState>";
        juce::MemoryBlock blob;
        {
            juce::MemoryOutputStream out (blob, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) xml.getNumBytesAsUTF8() + 1);
            out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
            out.writeByte (0);
        }
        juce::XmlElement session ("VST3PluginState");
        session.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (session, hostState);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        EXPECT_NEAR (byName (*plugin, "Drive")->getValue(), driveBefore, 1e-6f) << text;
        const auto out = renderHosted (*plugin, testSignal());
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (c, i));
        EXPECT_TRUE (finite) << text;
        EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f) << text;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::ValuesIn (formats()),
                          [] (const ::testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    // Only the bundles under test: the framework's LV2 host first loads its LV2 folders, where
    // scripts/build (~/.lv2) or the package (/usr/lib/lv2) may have put a copy with the same URI,
    // and lilv would keep that one. An empty home folder, which is also the whole LV2 path, keeps
    // installed copies out of sight.
    char home[] = "/tmp/norva-host-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
    {
        setenv ("HOME", home, 1);
        setenv ("LV2_PATH", home, 1);
    }

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
