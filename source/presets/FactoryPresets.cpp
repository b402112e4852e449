/*
 * Builds the fixed list of factory presets as plain data; nothing here touches a parameter. A
 * row's position is its identity: Bank loads, reports and restores a factory preset by its index
 * in the list it was given. Each row names just the parameters it changes, and Bank::apply returns
 * the other relevant ones to their defaults, so the empty Default row is a full reset.
 */
#include "presets/Presets.h"

#include "params/Parameters.h"

namespace presets
{

// Counting from 0, Telephone Fuzz is index 4; a row inserted above it would make a stored 4 mean
// Gritty Lead, while rows added at the end move nothing. Values are in each parameter's own units,
// and Bank converts them to the 0 to 1 scale. An id from keptParameterIds would have no effect in
// a row, because apply passes it over.
std::vector<Preset> factoryPresets()
{
    // One preset a line: the table reads as the list the bar shows.
    // clang-format off
    return {
        { "Start", "Default", {} },
        { "Vocals", "Warm Lead", { { ids::drive, 3.5f }, { ids::bias, 6.0f } } },
        { "Vocals", "Edge Of Breakup", { { ids::drive, 6.0f }, { ids::bias, 7.0f }, { ids::mix, 45.0f } } },
        { "Vocals", "Gritty Lead", { { ids::mode, 1.0f }, { ids::drive, 5.5f }, { ids::filter, 1.0f }, { ids::mix, 60.0f } } },
        { "Vocals", "Telephone Fuzz", { { ids::mode, 1.0f }, { ids::drive, 8.0f }, { ids::bias, 3.5f }, { ids::filter, 1.0f }, { ids::mix, 100.0f } } },
        { "BGV", "Soft Glue", { { ids::drive, 2.5f }, { ids::bias, 6.0f }, { ids::mix, 70.0f } } },
        { "BGV", "Dusty Stack", { { ids::drive, 4.5f }, { ids::bias, 7.5f }, { ids::filter, 1.0f }, { ids::mix, 55.0f } } },
        { "Bass", "Round Bass", { { ids::drive, 4.0f }, { ids::bias, 7.0f }, { ids::filter, 1.0f } } },
        { "Bass", "Growl", { { ids::mode, 1.0f }, { ids::drive, 6.5f }, { ids::bias, 6.0f }, { ids::mix, 50.0f } } },
        { "Bass", "Octave Fuzz", { { ids::mode, 2.0f }, { ids::drive, 6.0f }, { ids::bias, 6.0f }, { ids::mix, 40.0f } } },
        { "Guitar", "Crunch", { { ids::mode, 1.0f }, { ids::drive, 6.0f }, { ids::bias, 6.0f } } },
        { "Guitar", "Fuzz Wall", { { ids::mode, 1.0f }, { ids::drive, 8.0f }, { ids::overdrive, 1.0f }, { ids::filter, 1.0f }, { ids::outLevel, 9.0f } } },
        { "Guitar", "Acoustic Sheen", { { ids::drive, 2.0f }, { ids::bias, 6.5f }, { ids::mix, 60.0f } } },
        { "Drums", "Drum Bus Heat", { { ids::drive, 4.5f }, { ids::bias, 5.5f }, { ids::mix, 50.0f } } },
        { "Drums", "Smashed Room", { { ids::mode, 1.0f }, { ids::drive, 8.0f }, { ids::bias, 4.0f }, { ids::mix, 35.0f } } },
        { "Drums", "Kick Thump", { { ids::drive, 5.0f }, { ids::bias, 8.0f }, { ids::filter, 1.0f }, { ids::mix, 60.0f } } },
        { "Drums", "Stutter Gate", { { ids::mode, 2.0f }, { ids::drive, 5.0f }, { ids::bias, 1.5f } } },
        { "Keys", "Electric Piano Warmth", { { ids::drive, 4.0f }, { ids::bias, 6.5f }, { ids::filter, 1.0f } } },
        { "Keys", "Synth Grit", { { ids::mode, 1.0f }, { ids::drive, 5.0f }, { ids::bias, 5.0f }, { ids::mix, 70.0f } } },
        { "Mix Bus", "Gentle Glow", { { ids::drive, 1.5f }, { ids::bias, 6.0f } } },
        { "Mix Bus", "Warm Glue", { { ids::drive, 2.5f }, { ids::bias, 7.0f }, { ids::mix, 60.0f } } },
        { "FX", "Destroyed", { { ids::mode, 2.0f }, { ids::drive, 10.0f }, { ids::overdrive, 1.0f }, { ids::bias, 8.0f }, { ids::outLevel, 10.0f }, { ids::mix, 50.0f } } },
    };
    // clang-format on
}

} // namespace presets
