/*
 * Drives a whole SatProcessor through its preset bank and its host program calls, then compares
 * raw parameter values, recorded host events and program change counts with what a load should
 * leave. A typical test first moves parameters with setParam, then loads through load() or
 * setCurrentProgram(), and reads the result back through the bank and raw(). HostRecorder and
 * ProgramChangeCounter watch from the host's side, so where they are created relative to a load
 * decides what they count. The last tests look at the factory table itself, then load presets from
 * it and render audio through them.
 */
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using fixtures::HostRecorder;
using fixtures::setParam;

namespace
{
/** Counts the program changes the processor reports to its host. */
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    // The listener interface declares both callbacks pure virtual, so this one has to exist
    // although parameter changes are not counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // A processor also reports other changes, such as latency, through this callback; only
        // those flagged as a program change add to the count.
        changes += details.programChanged ? 1 : 0;
    }
    int changes = 0;
};

// Reads the value in the parameter's own units, not the 0 to 1 range a host uses. The id must
// exist: the tree returns null for an unknown one, and the result is dereferenced at once.
float raw (SatProcessor& p, const char* id)
{
    return p.sessionState().parameterTree().getRawParameterValue (id)->load();
}
} // namespace

TEST (PresetBank, LoadResetsThenAppliesAndLeavesCompareAndGainMatchAlone)
{
    SatProcessor p;
    // The first six start away from the values expected after the load, so a parameter the load
    // forgot would show: mix, for one, goes from 12 to 100. The last two must still read 1
    // afterwards.
    for (auto [id, v] : { std::pair { "drive", 9.0f },
                          { "bias", 0.5f },
                          { "mode", 2.0f },
                          { "mix", 12.0f },
                          { "output", 6.0f },
                          { "filter", 1.0f },
                          { "compare", 1.0f },
                          { "gain_match", 1.0f } })
        setParam (p, id, v);

    p.sessionState().presetBank().load (1); // Vocals: Warm Lead — drive 3.5, bias 6.0
    EXPECT_FLOAT_EQ (raw (p, "drive"), 3.5f);
    EXPECT_FLOAT_EQ (raw (p, "bias"), 6.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 0.0f) << "reset to its default";
    EXPECT_FLOAT_EQ (raw (p, "mix"), 100.0f) << "reset to its default";
    EXPECT_FLOAT_EQ (raw (p, "output"), 0.0f) << "every preset returns the trim to its default";
    EXPECT_FLOAT_EQ (raw (p, "filter"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "compare"), 1.0f) << "presets never touch compare";
    EXPECT_FLOAT_EQ (raw (p, "gain_match"), 1.0f) << "presets never touch gain match";
    EXPECT_EQ (p.sessionState().presetBank().current(), 1);
    // The preset's full value set, defaults included, must equal what the parameters now hold;
    // isEdited() below has to agree with that.
    EXPECT_EQ (p.sessionState().presetBank().presetValues (1), p.sessionState().presetBank().values());
    EXPECT_FALSE (p.sessionState().presetBank().isEdited());
    EXPECT_EQ (p.sessionState().presetBank().values().size(), 8u)
        << "drive, bias, mode, overdrive, filter, out_level, mix, output";
}

TEST (PresetBank, OutOfRangeIndicesChangeNothing)
{
    SatProcessor p;
    p.sessionState().presetBank().load (5);
    // The edit makes the state differ from preset 5 as stored, so a bad index that fell through to
    // a reset or a reload would change the values.
    setParam (p, "drive", 9.9f);
    const auto values = p.sessionState().presetBank().values();
    // With 22 presets the valid indices are 0 to 21, which makes 22 the first one past the end.
    for (int index : { -1, -100, 22, 23, 1000 })
    {
        // Created anew for each index, after the load and the edit above, so the recorder starts
        // with no events of theirs.
        HostRecorder host (p);
        p.sessionState().presetBank().load (index);
        p.setCurrentProgram (index);
        EXPECT_TRUE (host.events.isEmpty()) << "index " << index;
        EXPECT_EQ (p.sessionState().presetBank().values(), values) << "index " << index;
        EXPECT_EQ (p.sessionState().presetBank().current(), 5) << "index " << index;
    }
}

TEST (PresetBank, EveryChangeIsACompleteHostGestureAndThePropertyComesLast)
{
    SatProcessor p;
    HostRecorder host (p);
    p.sessionState().presetBank().load (11); // Guitar: Fuzz Wall — mode 1, drive 8, overdrive 1, filter 1, out_level 9

    juce::StringArray expected;
    // The reset pass comes first and covers all eight parameters, even those the preset sets again
    // afterwards; drive therefore appears twice.
    for (auto* id : { "drive", "bias", "mode", "overdrive", "filter", "out_level", "mix", "output" })
        expected.addArray ({ juce::String (id) + " begin", juce::String (id) + " set", juce::String (id) + " end" });
    // The second pass follows the order of the preset's own value list, with mode ahead of drive.
    // Both passes make 8 + 5 gestures of three events, 39 in all.
    for (auto* id : { "mode", "drive", "overdrive", "filter", "out_level" })
        expected.addArray ({ juce::String (id) + " begin", juce::String (id) + " set", juce::String (id) + " end" });
    EXPECT_EQ (host.events, expected);
}

TEST (PresetBank, EveryLoadReachesTheHostAndAHostRepeatingTheCurrentProgramKeepsTheEdits)
{
    SatProcessor p;
    ProgramChangeCounter counter;
    p.addListener (&counter);
    p.sessionState().presetBank().load (4);
    EXPECT_EQ (counter.changes, 1) << "a load is a program change for the host";

    HostRecorder host (p);
    p.sessionState().presetBank().load (4);
    EXPECT_EQ (counter.changes, 2) << "the bar's reload of the same preset too";
    // Preset 4 sets five values of its own on top of the eight resets, so the reload gives 3 * 13
    // = 39 events even though no value changes.
    EXPECT_EQ (host.events.size(), 3 * (8 + 5)) << "and every gesture is repeated";

    // A host restoring a session sets the program it saved: the current one must not be
    // reloaded over the restored edits.
    setParam (p, "drive", 1.25f);
    // Drops whatever the edit above recorded, so that the emptiness check judges setCurrentProgram
    // alone.
    host.events.clear();
    p.setCurrentProgram (4);
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_FLOAT_EQ (raw (p, "drive"), 1.25f);
    EXPECT_TRUE (p.sessionState().presetBank().isEdited());

    p.setCurrentProgram (5);
    // Two loads and this switch make three; setting the current program 4 again added nothing.
    EXPECT_EQ (counter.changes, 3);
    EXPECT_FALSE (p.sessionState().presetBank().isEdited());
    // The counter is destroyed before the processor, being declared after it, so it has to be
    // unregistered while both exist.
    p.removeListener (&counter);
}

TEST (ProgramInterface, AnswersForTheFactoryList)
{
    SatProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 22);
    // The host is given index 0 while the bank itself says -1, its value for no preset. Code that
    // needs to tell the two apart must ask the bank.
    EXPECT_EQ (p.getCurrentProgram(), 0) << "before any load";
    EXPECT_EQ (p.sessionState().presetBank().current(), -1);
    EXPECT_TRUE (p.sessionState().presetBank().presetValues (p.sessionState().presetBank().current()).empty());
    EXPECT_FALSE (p.sessionState().presetBank().isEdited()) << "no preset, nothing to differ from";
    EXPECT_EQ (p.getProgramName (0), "Start: Default");
    EXPECT_EQ (p.getProgramName (1), "Vocals: Warm Lead");
    EXPECT_EQ (p.getProgramName (21), "FX: Destroyed");
    EXPECT_EQ (p.getProgramName (22), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    p.setCurrentProgram (16);
    EXPECT_EQ (p.getCurrentProgram(), 16);
    p.changeProgramName (16, "Mine");
    EXPECT_EQ (p.getProgramName (16), "Drums: Stutter Gate") << "names are fixed";

    // A bank with no presets must answer index 0 like any other index out of range.
    presets::Bank empty (p.sessionState().parameterTree(), {});
    EXPECT_EQ (empty.current(), -1);
    EXPECT_EQ (empty.displayName (0), "");
}

TEST (FactoryPresets, TableInOrderWithContiguousCategories)
{
    const auto list = presets::factoryPresets();
    ASSERT_EQ (list.size(), 22u);

    juce::StringArray categories;
    for (const auto& preset : list)
    {
        // A new run starts when the category differs from the last one added. In Start, Vocals,
        // Start the third entry would open a run for a name already in the list, and so fail.
        if (categories.isEmpty() || categories[categories.size() - 1] != preset.category)
        {
            EXPECT_FALSE (categories.contains (preset.category)) << preset.category << " appears in two runs";
            categories.add (preset.category);
        }
        for (const auto& v : preset.values)
        {
            if (v.id == "mode")
            {
                // Mode 0 is the default that the reset restores, so a preset names the mode only
                // to choose 1 or 2.
                EXPECT_TRUE (juce::exactlyEqual (v.value, 1.0f) || juce::exactlyEqual (v.value, 2.0f)) << preset.name;
            }
            // The load itself returns output to its default and leaves the other two alone, so
            // none of the three belongs in the table.
            EXPECT_TRUE (v.id != "output" && v.id != "compare" && v.id != "gain_match") << preset.name;
        }
    }
    EXPECT_EQ (categories,
               juce::StringArray ({ "Start", "Vocals", "BGV", "Bass", "Guitar", "Drums", "Keys", "Mix Bus", "FX" }));
}

TEST (FactoryPresets, LoadEndToEnd)
{
    struct Expect
    {
        const char* id;
        float value;
    };
    struct Case
    {
        int index;
        const char* name;
        std::vector<Expect> values;
    };
    // Rows also list values the preset does not set, to catch leftovers. Destroyed leaves mix at
    // 50, and Stutter Gate right after it expects 100, which only the reset can bring back.
    const Case table[] = {
        { 0,
          "Default",
          { { "drive", 3.0f },
            { "bias", 5.0f },
            { "mode", 0.0f },
            { "overdrive", 0.0f },
            { "filter", 0.0f },
            { "out_level", 8.0f },
            { "mix", 100.0f },
            { "output", 0.0f } } },
        { 11,
          "Fuzz Wall",
          { { "mode", 1.0f },
            { "drive", 8.0f },
            { "overdrive", 1.0f },
            { "filter", 1.0f },
            { "out_level", 9.0f },
            { "bias", 5.0f },
            { "mix", 100.0f } } },
        { 21,
          "Destroyed",
          { { "mode", 2.0f },
            { "drive", 10.0f },
            { "overdrive", 1.0f },
            { "bias", 8.0f },
            { "out_level", 10.0f },
            { "mix", 50.0f },
            { "filter", 0.0f } } },
        { 16, "Stutter Gate", { { "mode", 2.0f }, { "drive", 5.0f }, { "bias", 1.5f }, { "mix", 100.0f } } },
        { 4,
          "Telephone Fuzz",
          { { "mode", 1.0f }, { "drive", 8.0f }, { "bias", 3.5f }, { "filter", 1.0f }, { "mix", 100.0f } } },
        { 8, "Growl", { { "mode", 1.0f }, { "drive", 6.5f }, { "bias", 6.0f }, { "mix", 50.0f } } },
    };

    SatProcessor p;
    for (const auto& c : table) // in sequence: each load must undo the one before
    {
        p.setCurrentProgram (c.index);
        EXPECT_EQ (p.sessionState().presetBank().presets()[(size_t) c.index].name, c.name);
        for (const auto& e : c.values)
            EXPECT_FLOAT_EQ (raw (p, e.id), e.value) << c.name << ": " << e.id;
    }
}

TEST (FactoryPresets, EveryPresetNamesRealParametersInRangeAndPlaysAtASaneLevel)
{
    // Pink-ish noise (white noise through a gentle one-pole) at -18 dBFS RMS, as a mix bus.
    const double rate = 48000.0;
    const int length = (int) rate;
    auto white = fixtures::noise (length, 1.0f, 7);
    std::vector<float> pink ((size_t) length);
    float state = 0.0f;
    // The filter's gain at DC is 0.03 / (1 - 0.97) = 1, and it falls towards high frequencies. The
    // chained assignment carries each output into the next step.
    for (size_t i = 0; i < pink.size(); ++i)
        pink[i] = state = 0.97f * state + 0.03f * white[i];
    // An RMS of 0.126 is -18 dBFS, as 20 * log10 (0.126) is about -18; dividing by the measured
    // RMS brings the noise there whatever the filter took away.
    const float scale = 0.126f / fixtures::rms (pink);
    for (auto& x : pink)
        x *= scale;
    const auto inputDb = 20.0 * std::log10 (fixtures::rms (pink));

    const auto list = presets::factoryPresets();
    for (int i = 0; i < (int) list.size(); ++i)
    {
        for (const auto& v : list[(size_t) i].values)
        {
            const auto* spec = params::find (v.id);
            // Has to end the test on null, because the next check dereferences the spec.
            ASSERT_NE (spec, nullptr) << list[(size_t) i].name << ": " << v.id;
            EXPECT_TRUE (params::isAcceptable (*spec, v.value))
                << list[(size_t) i].name << ": " << v.id << " = " << v.value;
        }

        // A fresh processor for each preset keeps audio state left by one render out of the next
        // measurement.
        auto p = fixtures::makeProcessor (rate, 512);
        p->setCurrentProgram (i);
        const auto out = fixtures::render (*p, { pink, pink }, 512);
        // The floor turns complete silence into -180 dB instead of minus infinity, so the failure
        // message shows a finite number.
        const auto outputDb = 20.0 * std::log10 (std::max (fixtures::rms (out[0], length / 4), 1e-9f));
        // With the input at about -18 dB, the two limits accept output between roughly -30 and -3
        // dB RMS.
        EXPECT_GT (outputDb, inputDb - 12.0) << list[(size_t) i].name << ": output RMS dB, not near silent";
        EXPECT_LT (outputDb, inputDb + 15.0) << list[(size_t) i].name << ": output RMS dB, not dangerously loud";
        EXPECT_LT (fixtures::peak (out[0]), 2.0f) << list[(size_t) i].name << ": peak";
    }
}
