// Coverage-guided fuzzing of session-state restore and of user preset files: whatever bytes a
// host hands over, the restore must not crash, must give every parameter a finite value in
// range, and a state it accepted must save and restore to the same settings; whatever a preset
// file holds, reading it must not crash, and a preset it accepts sets only values in range.

#include "PluginProcessor.h"
#include "presets/UserPresets.h"
#include "state/SessionFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
SatProcessor& processor()
{
    // Made once and never torn down: the fuzzer exits from wherever it likes.
    static auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new SatProcessor();
    juce::ignoreUnused (runtime);
    return *instance;
}

void check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "state fuzzing: %s\n", what);
    std::abort();
}

std::vector<float> values (SatProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

void checkPresetFile (SatProcessor& p, const std::uint8_t* data, std::size_t size)
{
    const auto parsed = presets::parsePresetBytes (data, size, "fuzz");
    if (! parsed.preset)
        return;
    for (const auto& v : parsed.preset->values)
    {
        const auto* spec = params::find (v.id);
        check (spec != nullptr && presets::setByPresets (v.id), "a preset sets a parameter presets do not set");
        check (params::isAcceptable (*spec, v.value), "a preset value left its range");
    }
    p.sessionState().presetBank().loadUser (*parsed.preset);
    for (auto* param : p.getParameters())
        check (std::isfinite (param->getValue()), "a preset made a parameter not a number");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();

    // The pure restore first: every value it hands over is a number in its parameter's range,
    // and what it restored saves and restores to the same session.
    static const auto current = p.sessionState().parameterTree().copyState();
    if (const auto restored = state::restore (data, (int) size, current))
    {
        for (const auto& spec : params::table())
        {
            const auto value = restored->tree.getChildWithProperty ("id", spec.id)["value"];
            check (value.isDouble() || value.isInt(), "a restored value is not a number");
            check (params::isAcceptable (spec, (double) value), "a restored value left its range");
        }
        // Parameters hold floats: a value the blob wrote with more digits comes back as the
        // same float, not necessarily the same double.
        const auto saved = state::save (*restored);
        const auto again = state::restore (saved.getData(), (int) saved.getSize(), current);
        check (again.has_value(), "a restored session saved as one that does not restore");
        for (const auto& spec : params::table())
        {
            const auto valueIn = [&spec] (const state::Contents& c)
            { return (float) (double) c.tree.getChildWithProperty ("id", spec.id)["value"]; };
            check (juce::exactlyEqual (valueIn (*again), valueIn (*restored)), "a restored value saved differently");
        }
        check (again->otherSlot.size() == restored->otherSlot.size() && again->presetIndex == restored->presetIndex
                   && again->userPreset == restored->userPreset,
               "a restored session's slot or preset saved differently");
    }

    // NORVA_FUZZ_FORMAT_ONLY=1: the session format alone (many times faster than through the
    // processor), for long runs.
    static const bool formatOnly = std::getenv ("NORVA_FUZZ_FORMAT_ONLY") != nullptr;
    if (formatOnly)
        return 0;

    checkPresetFile (p, data, size);

    p.setStateInformation (data, (int) size);

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "a parameter left its range");
    }
    const auto program = p.getCurrentProgram();
    check (program >= 0 && program < p.getNumPrograms(), "the host would get a program outside the list");
    juce::ignoreUnused (p.getProgramName (p.sessionState().presetBank().current()));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto before = values (p);
    const auto index = p.sessionState().presetBank().current();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto after = values (p);
    for (size_t i = 0; i < after.size(); ++i)
        if (! juce::exactlyEqual (after[i], before[i]))
            std::fprintf (
                stderr, "parameter %d: %g before, %g after\n%s\n", (int) i, (double) before[i], (double) after[i],
                juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                    .toRawUTF8());
    check (after == before, "saving and restoring changed a parameter");
    check (p.sessionState().presetBank().current() == index, "saving and restoring changed the preset index");
    return 0;
}
