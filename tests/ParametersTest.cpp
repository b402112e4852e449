/*
 * Pins the parameter set that hosts and saved sessions depend on: order, ids, ranges, defaults,
 * texts and version hints, and how raw values become the engine's settings. Each test builds its
 * own SatProcessor, so no values carry over between tests. The tables hold values in the
 * parameters' own units, and the tests convert to and from the host's 0..1 scale where an API asks
 * for it. Changing a parameter on purpose means changing its row here too.
 */
#include "PluginProcessor.h"
#include "support/Printing.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter; the default is in the parameter's own units, not 0..1.
struct ParamCase
{
    const char* id;
    const char* name;
    float min, max, interval, def;
    const char* label;
    // Rows that leave this out expect version hint 1.
    int version = 1;
};

// The parameter belongs to p, so the reference is valid only as long as p is.
juce::RangedAudioParameter& param (SatProcessor& p, const char* id)
{
    auto* found = p.sessionState().parameterTree().getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}
} // namespace

TEST (Parameters, TheFirstReleasesTenThenTheLaterOnesInHostOrderWithRangesDefaultsAndLabels)
{
    // Row order is part of the test: row i is compared with the processor's parameter i, so
    // inserting or swapping parameters fails even when every id still exists.
    const ParamCase table[] = {
        { "drive", "Drive", 0.0f, 10.0f, 0.01f, 3.0f, "" },
        { "bias", "Bias", 0.0f, 10.0f, 0.01f, 5.0f, "" },
        { "mode", "Mode", 0.0f, 2.0f, 1.0f, 0.0f, "" },
        { "overdrive", "Overdrive", 0.0f, 1.0f, 1.0f, 0.0f, "" },
        { "filter", "Filter", 0.0f, 1.0f, 1.0f, 0.0f, "" },
        { "out_level", "Output Valve", 0.0f, 10.0f, 0.01f, 8.0f, "" },
        { "mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%" },
        { "output", "Output", -24.0f, 24.0f, 0.1f, 0.0f, "dB" },
        { "gain_match", "Gain Match", 0.0f, 1.0f, 1.0f, 0.0f, "" },
        { "compare", "Compare (Dry)", 0.0f, 1.0f, 1.0f, 0.0f, "" },
        // Added later: after the first ten, with a higher version hint, defaults that sound as before.
        { "quality", "Quality", 0.0f, 2.0f, 1.0f, 1.0f, "", 2 },
        { "offline_high", "Offline High", 0.0f, 1.0f, 1.0f, 0.0f, "", 2 },
        // The A/B slot and delta listening, with the next version hint.
        { "ab", "A/B", 0.0f, 1.0f, 1.0f, 0.0f, "", 3 },
        { "delta", "Delta", 0.0f, 1.0f, 1.0f, 0.0f, "", 3 },
    };

    SatProcessor p;
    const auto& all = p.getParameters();
    // Stops the test on a count mismatch, as the loop below indexes both lists by the table's
    // size.
    ASSERT_EQ (all.size(), (int) std::size (table));

    for (int i = 0; i < (int) std::size (table); ++i)
    {
        const auto& c = table[i];
        // The processor's list holds the base parameter type, which has no range or id; the cast
        // reaches both.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (ranged, nullptr);
        // Adds the id to any later failure in this pass, since most checks below don't name the
        // parameter.
        SCOPED_TRACE (c.id);
        EXPECT_EQ (ranged->getParameterID(), c.id) << "host order";
        EXPECT_EQ (ranged->getName (100), c.name);
        EXPECT_EQ (ranged->getLabel(), c.label);
        EXPECT_EQ (ranged->getVersionHint(), c.version);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min);
        EXPECT_FLOAT_EQ (range.end, c.max);
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        // A skew of 1 means a linear range, so equal knob travel gives equal value steps.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // getDefaultValue is on the 0..1 scale: out_level's 0.8 converts back to 8.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.def) << "default";
        // The raw value is already in the parameter's own units, so it is compared without
        // conversion.
        EXPECT_FLOAT_EQ (*p.sessionState().parameterTree().getRawParameterValue (c.id), c.def)
            << "starts at its default";
    }

    // A float parameter with the same range and step would pass the table above, so the concrete
    // types are checked separately.
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p.sessionState().parameterTree().getParameter ("mode")),
               nullptr);
    for (auto* id : { "overdrive", "filter", "gain_match", "compare" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p.sessionState().parameterTree().getParameter (id)),
                   nullptr)
            << id;
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Whole percentages drop their decimal ("45%") while output levels keep theirs ("0.0 dB"). A
    // bias of 6.55 must read 6.5, not 6.6, after its trip through the 0..1 scale.
    const Case table[] = {
        { "drive", 3.0f, "3.0" },         { "drive", 10.0f, "10.0" },
        { "bias", 6.55f, "6.5" },         { "out_level", 0.0f, "0.0" },
        { "mix", 100.0f, "100%" },        { "mix", 45.0f, "45%" },
        { "mix", 33.3f, "33.3%" },        { "mix", 0.0f, "0%" },
        { "output", 0.0f, "0.0 dB" },     { "output", -3.5f, "-3.5 dB" },
        { "output", -24.0f, "-24.0 dB" }, { "output", 24.0f, "24.0 dB" },
        { "mode", 0.0f, "Triode" },       { "mode", 1.0f, "Pentode" },
        { "mode", 2.0f, "Wild" },         { "quality", 0.0f, "Live" },
        { "quality", 1.0f, "Standard" },  { "quality", 2.0f, "High" },
    };

    SatProcessor p;
    for (const auto& c : table)
    {
        auto& prm = param (p, c.id);
        // The 5 is a maximum length, yet "-24.0 dB" and "Standard" are expected whole: the
        // formatters must not cut a text to fit.
        EXPECT_EQ (prm.getText (prm.convertTo0to1 (c.value), 5), c.text) << c.id << " at " << c.value;
    }

    // Typed text goes back through the framework's parsers, clamped and snapped to the range.
    EXPECT_FLOAT_EQ (param (p, "drive").convertFrom0to1 (param (p, "drive").getValueForText ("6.537")), 6.54f);
    // The unit may be typed too; -40 lies below the range and lands on its lower end.
    EXPECT_FLOAT_EQ (param (p, "output").convertFrom0to1 (param (p, "output").getValueForText ("-40 dB")), -24.0f);
    // A choice is parsed by its name, giving index 2.
    EXPECT_FLOAT_EQ (param (p, "mode").convertFrom0to1 (param (p, "mode").getValueForText ("Wild")), 2.0f);
}

TEST (Parameters, CurrentParamsConvertsRawValues)
{
    SatProcessor p;
    // The engine's defaults and the parameters' defaults are set in different places; the exact
    // comparisons below keep them in step.
    const sat::Params defaults;
    const auto initial = p.currentParams();
    EXPECT_EQ (initial.drive, defaults.drive);
    EXPECT_EQ (initial.bias, defaults.bias);
    EXPECT_EQ (initial.mode, defaults.mode);
    EXPECT_EQ (initial.overdrive, defaults.overdrive);
    EXPECT_EQ (initial.filter, defaults.filter);
    EXPECT_EQ (initial.outLevel, defaults.outLevel);

    using sat::Mode;
    struct ModeCase
    {
        float raw;
        Mode mode;
    };
    // The fraction is dropped, not rounded: 1.99 is still Pentode. Values outside 0..2 go to the
    // nearest end, and NaN falls back to Triode.
    for (const auto c :
         { ModeCase { 2.7f, Mode::wild }, ModeCase { 1.99f, Mode::pentode }, ModeCase { -0.5f, Mode::triode },
           ModeCase { -3.0f, Mode::triode }, ModeCase { 7.0f, Mode::wild },
           ModeCase { std::numeric_limits<float>::quiet_NaN(), Mode::triode } })
    {
        // Writes the stored value directly, bypassing the range's snapping and clamping, which is
        // how values such as 7 or NaN get in.
        p.sessionState().parameterTree().getRawParameterValue ("mode")->store (c.raw);
        EXPECT_EQ (p.currentParams().mode, c.mode) << "raw mode " << c.raw;
    }

    struct SwitchCase
    {
        float raw;
        bool on;
    };
    // The threshold is strict: exactly 0.5 is off, and 0.5001 is on.
    for (const auto c : { SwitchCase { 0.5f, false }, SwitchCase { 0.5001f, true }, SwitchCase { 1.0f, true },
                          SwitchCase { 0.0f, false } })
    {
        p.sessionState().parameterTree().getRawParameterValue ("overdrive")->store (c.raw);
        p.sessionState().parameterTree().getRawParameterValue ("filter")->store (c.raw);
        EXPECT_EQ (p.currentParams().overdrive, c.on) << "raw switch " << c.raw;
        EXPECT_EQ (p.currentParams().filter, c.on) << "raw switch " << c.raw;
    }

    // Takes the route a host uses, on the 0..1 scale: 7.25 of 10 is sent as 0.725, and the next
    // currentParams call must already show it.
    param (p, "drive").setValueNotifyingHost (param (p, "drive").convertTo0to1 (7.25f));
    param (p, "out_level").setValueNotifyingHost (param (p, "out_level").convertTo0to1 (9.5f));
    EXPECT_FLOAT_EQ (p.currentParams().drive, 7.25f);
    EXPECT_FLOAT_EQ (p.currentParams().outLevel, 9.5f);
}
