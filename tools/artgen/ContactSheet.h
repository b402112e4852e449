#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace artgen
{

/** A sheet for judging the artwork by eye: every image as it is and as the editor stretches,
    tiles and tints it, once on mid grey and once on a dark ground. Images are looked up by file
    name. */
juce::Image makeContactSheet (const std::map<juce::String, juce::Image>& art);

} // namespace artgen
