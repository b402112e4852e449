#pragma once

#include <juce_core/juce_core.h>

namespace common
{

/** The user's own folder for the product on Linux and other XDG systems:
    $XDG_CONFIG_HOME/NORVA Saturator, or ~/.config/NORVA Saturator when that is unset or not
    an absolute path. The settings file and the user's presets live in it. */
inline juce::File xdgConfigFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = xdg.startsWithChar ('/') ? juce::File (xdg) : juce::File ("~/.config");
    return base.getChildFile ("NORVA Saturator");
}

} // namespace common
