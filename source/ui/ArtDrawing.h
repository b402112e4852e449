#pragma once

#include <juce_graphics/juce_graphics.h>

/** Drawing of the embedded art, which is made at twice the logical resolution. */
namespace art
{

/** Draws img into area as nine slices: corners keep their shape, a margin of m image pixels
    becomes m/2 units. The left and centre columns and the top and middle rows reach 0.75 units
    into their neighbours to hide hairline seams. Sets the context's opacity to 1. */
void nine (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area, int margin);

/** Fills area with img repeated at half scale, an image corner at origin. Leaves the image
    fill as the context's fill. */
void tile (juce::Graphics& g, const juce::Image& img, juce::Rectangle<float> area, juce::Point<float> origin);

/** An embedded image by its resource name (e.g. "bezel_png"), from the framework's cache. */
juce::Image image (const char* resourceName);

} // namespace art
