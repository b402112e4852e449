#include "presets/Presets.h"

namespace presets
{

std::vector<Preset> factoryPresets()
{
    return {
        { "Start", "Default", {} },
        { "Vocals", "Warm Lead", { { "drive", 3.5f }, { "bias", 6.0f } } },
        { "Vocals", "Edge Of Breakup", { { "drive", 6.0f }, { "bias", 7.0f }, { "mix", 45.0f } } },
        { "Vocals", "Gritty Lead", { { "mode", 1.0f }, { "drive", 5.5f }, { "filter", 1.0f }, { "mix", 60.0f } } },
        { "Vocals", "Telephone Fuzz", { { "mode", 1.0f }, { "drive", 8.0f }, { "bias", 3.5f }, { "filter", 1.0f }, { "mix", 100.0f } } },
        { "BGV", "Soft Glue", { { "drive", 2.5f }, { "bias", 6.0f }, { "mix", 70.0f } } },
        { "BGV", "Dusty Stack", { { "drive", 4.5f }, { "bias", 7.5f }, { "filter", 1.0f }, { "mix", 55.0f } } },
        { "Bass", "Round Bass", { { "drive", 4.0f }, { "bias", 7.0f }, { "filter", 1.0f } } },
        { "Bass", "Growl", { { "mode", 1.0f }, { "drive", 6.5f }, { "bias", 6.0f }, { "mix", 50.0f } } },
        { "Bass", "Octave Fuzz", { { "mode", 2.0f }, { "drive", 6.0f }, { "bias", 6.0f }, { "mix", 40.0f } } },
        { "Guitar", "Crunch", { { "mode", 1.0f }, { "drive", 6.0f }, { "bias", 6.0f } } },
        { "Guitar", "Fuzz Wall", { { "mode", 1.0f }, { "drive", 8.0f }, { "overdrive", 1.0f }, { "filter", 1.0f }, { "out_level", 9.0f } } },
        { "Guitar", "Acoustic Sheen", { { "drive", 2.0f }, { "bias", 6.5f }, { "mix", 60.0f } } },
        { "Drums", "Drum Bus Heat", { { "drive", 4.5f }, { "bias", 5.5f }, { "mix", 50.0f } } },
        { "Drums", "Smashed Room", { { "mode", 1.0f }, { "drive", 8.0f }, { "bias", 4.0f }, { "mix", 35.0f } } },
        { "Drums", "Kick Thump", { { "drive", 5.0f }, { "bias", 8.0f }, { "filter", 1.0f }, { "mix", 60.0f } } },
        { "Drums", "Stutter Gate", { { "mode", 2.0f }, { "drive", 5.0f }, { "bias", 1.5f } } },
        { "Keys", "Electric Piano Warmth", { { "drive", 4.0f }, { "bias", 6.5f }, { "filter", 1.0f } } },
        { "Keys", "Synth Grit", { { "mode", 1.0f }, { "drive", 5.0f }, { "bias", 5.0f }, { "mix", 70.0f } } },
        { "Mix Bus", "Gentle Glow", { { "drive", 1.5f }, { "bias", 6.0f } } },
        { "Mix Bus", "Warm Glue", { { "drive", 2.5f }, { "bias", 7.0f }, { "mix", 60.0f } } },
        { "FX", "Destroyed", { { "mode", 2.0f }, { "drive", 10.0f }, { "overdrive", 1.0f }, { "bias", 8.0f }, { "out_level", 10.0f }, { "mix", 50.0f } } },
    };
}

} // namespace presets
