#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's section colours. */
inline const juce::Colour kAccent { 0xffff6a3d }; // VALVE, drive, mode, presets, needle tip, harmonics curve
inline const juce::Colour kEven { 0xffffb45c };   // CURRENT and HARMONICS, bias, filter lamp, even harmonics
inline const juce::Colour kOdd { 0xffff5a4e };    // odd harmonics
inline const juce::Colour kOut { 0xffe7c48f };    // OUTPUT, output valve
