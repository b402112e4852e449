/*
 * Builds the factory library as sparse rows, each with a category, a name and the settings that
 * differ from a plain reset or are worth spelling out. A row's position is the index that Bank
 * loads and records, so inserting or reordering rows changes which preset a saved index names.
 */
#include "presets/Preset.h"

#include "params/Parameters.h"

namespace presets
{

namespace
{
// Takes a table position instead of a typed ID, so a misspelt parameter does not compile. The
// value is in the parameter's own units and is not checked here: mode 1 is the second choice,
// filter 1 is on, mix 45 is 45 %.
Value with (params::Index parameter, float value) { return { params::idOf (parameter), value }; }
} // namespace

// What a row leaves out returns to its default on loading: "Warm Lead" names drive and bias, so
// mix goes to 100 and the output valve to 8, and the empty "Default" row resets whatever presets
// set. Use only parameters with the setByPresets role, since Bank skips others such as quality.
std::vector<Preset> factoryPresets()
{
    using namespace params;

    // One preset a line: the table reads as the list the bar shows.
    // clang-format off
    return {
        { "Start", "Default", {} },
        { "Vocals", "Warm Lead", { with (drive, 3.5f), with (bias, 6.0f) } },
        { "Vocals", "Edge Of Breakup", { with (drive, 6.0f), with (bias, 7.0f), with (mix, 45.0f) } },
        { "Vocals", "Gritty Lead", { with (mode, 1.0f), with (drive, 5.5f), with (filter, 1.0f), with (mix, 60.0f) } },
        { "Vocals", "Telephone Fuzz", { with (mode, 1.0f), with (drive, 8.0f), with (bias, 3.5f), with (filter, 1.0f), with (mix, 100.0f) } },
        { "BGV", "Soft Glue", { with (drive, 2.5f), with (bias, 6.0f), with (mix, 70.0f) } },
        { "BGV", "Dusty Stack", { with (drive, 4.5f), with (bias, 7.5f), with (filter, 1.0f), with (mix, 55.0f) } },
        { "Bass", "Round Bass", { with (drive, 4.0f), with (bias, 7.0f), with (filter, 1.0f) } },
        { "Bass", "Growl", { with (mode, 1.0f), with (drive, 6.5f), with (bias, 6.0f), with (mix, 50.0f) } },
        { "Bass", "Octave Fuzz", { with (mode, 2.0f), with (drive, 6.0f), with (bias, 6.0f), with (mix, 40.0f) } },
        { "Guitar", "Crunch", { with (mode, 1.0f), with (drive, 6.0f), with (bias, 6.0f) } },
        { "Guitar", "Fuzz Wall", { with (mode, 1.0f), with (drive, 8.0f), with (overdrive, 1.0f), with (filter, 1.0f), with (outLevel, 9.0f) } },
        { "Guitar", "Acoustic Sheen", { with (drive, 2.0f), with (bias, 6.5f), with (mix, 60.0f) } },
        { "Drums", "Drum Bus Heat", { with (drive, 4.5f), with (bias, 5.5f), with (mix, 50.0f) } },
        { "Drums", "Smashed Room", { with (mode, 1.0f), with (drive, 8.0f), with (bias, 4.0f), with (mix, 35.0f) } },
        { "Drums", "Kick Thump", { with (drive, 5.0f), with (bias, 8.0f), with (filter, 1.0f), with (mix, 60.0f) } },
        { "Drums", "Stutter Gate", { with (mode, 2.0f), with (drive, 5.0f), with (bias, 1.5f) } },
        { "Keys", "Electric Piano Warmth", { with (drive, 4.0f), with (bias, 6.5f), with (filter, 1.0f) } },
        { "Keys", "Synth Grit", { with (mode, 1.0f), with (drive, 5.0f), with (bias, 5.0f), with (mix, 70.0f) } },
        { "Mix Bus", "Gentle Glow", { with (drive, 1.5f), with (bias, 6.0f) } },
        { "Mix Bus", "Warm Glue", { with (drive, 2.5f), with (bias, 7.0f), with (mix, 60.0f) } },
        { "FX", "Destroyed", { with (mode, 2.0f), with (drive, 10.0f), with (overdrive, 1.0f), with (bias, 8.0f), with (outLevel, 10.0f), with (mix, 50.0f) } },
    };
    // clang-format on
}

} // namespace presets
