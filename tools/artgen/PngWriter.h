#pragma once

#include "Canvas.h"

namespace artgen
{

/** Encodes the canvas as an 8-bit, non-interlaced PNG: RGBA in straight alpha when the canvas has
    alpha, otherwise RGB. Unlike going through a premultiplied juce::Image, the colour of faint and
    fully transparent pixels is kept exactly as drawn. */
juce::MemoryBlock encodePng (const Canvas& canvas);

bool writePng (const Canvas& canvas, const juce::File& file);

} // namespace artgen
